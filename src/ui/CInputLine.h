#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QStringList>

class QMenu;

// The one line the user types messages and commands into, whichever chat
// window is shown. Enter hands the line to the session; Up and Down walk
// the lines entered before; Tab completes channel names and members; a
// paste of several lines runs each line as if it had been typed.
class CSessionList;

class CInputLine : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kMaxHistory = 21;

    explicit CInputLine(QWidget* parent);
    ~CInputLine() override;

    // Where entered lines go: the network of the shown window. None drops them.
    void SetSessions(CSessionList* sessions) { m_sessions = sessions; }

    // How long after the last key the cursor stops blinking (10 s).
    void SetCursorRest(int ms);

    // Oldest first; the index is where Up and Down are, the entry count
    // after a line was entered.
    const QStringList& History() const { return m_history; }
    int HistoryIndex() const { return m_historyIndex; }

    // The word before the caret becomes the first channel, window or
    // member whose name begins with it, ignoring case.
    void CompleteWord();
    void OnCut();
    void OnCopy();
    void OnPaste();

    // "&Cut", "C&opy", "&Paste", acting on the selection as it is now;
    // owned by this line.
    QMenu* BuildContextMenu();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<CSessionList> m_sessions;

    struct SSelection {
        int start = 0;
        int end = 0;
    };

    SSelection Selection() const;
    void EnterLine(bool asPlainText);
    void HistoryUp();
    void HistoryDown();
    void AddToHistory(const QString& line);
    QString CompletionOf(const QString& word) const;
    void ShowContextMenu(const QPoint& globalPos);

    void WakeCursor();

    static constexpr int kBlinkRestMs = 10000;
    QTimer m_blinkRest;
    QStringList m_history;
    int m_historyIndex = 0;
    // A press that becomes tap-and-hold must not move the caret.
    SSelection m_selectionBeforePress;
    int m_cursorBeforePress = 0;
};
