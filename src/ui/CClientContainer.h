#pragma once

#include "CChannelBar.h"
#include "CSessionList.h"
#include "ISessionView.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

// The main window's client area: the channel bar along its bottom and,
// above it, the chat windows of every network. It makes the windows the
// sessions ask for and tells them what only the window knows.
class CClientContainer : public QWidget, private ISessionView
{
    Q_OBJECT

public:
    explicit CClientContainer(QWidget* parent);
    // Shuts the sessions down: QUIT, Disconnect, and every chat window
    // closes its log as the sessions are destroyed with this container.
    ~CClientContainer() override;

    // The sessions' start-up. Connect to the list's signals before this.
    bool Create();

    CSessionList& Sessions() { return m_sessions; }
    CChannelBar& ChannelBar() { return m_channelBar; }

Q_SIGNALS:
    // A window's activity may have changed.
    void ActivityChanged();
    // /set changed a setting.
    void SettingsChanged();

public:
    // The line the user types into: while it holds text, a window that a
    // server line opens stays behind the shown one.
    void SetInputLine(QLineEdit* input) { m_inputLine = input; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceChannelBar();
    void PlaceChatWindows();

    std::unique_ptr<CChatWindow> CreateChatWindow(ChatWindowKind kind, const QString& name,
                                                  CSession* session) override;
    bool IsProgramActive() const override;
    bool InputHoldsText() const override;
    void RepaintBar() override;
    void SetMainWindowTitle(const QString& title) override;
    void LayOutAgain() override;
    QString ShownText(const QString& text) const override;
    void QuietUpdateCheck() override;

    // Members, not children made with new: the sessions own the chat
    // windows, which are this container's children, and must go before
    // QWidget's destructor deletes whatever children are left. The bar
    // draws the sessions' windows, so it goes first.
    CSessionList m_sessions;
    CChannelBar m_channelBar;
    QPointer<QLineEdit> m_inputLine;
};
