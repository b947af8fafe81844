#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CSessionList;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// What waits in the windows the user is not looking at. Event lines alone
// (joins, parts) count for nothing: a busy channel would always light it.
enum class ETrayState { Quiet, NewMessages, Mention };

// Over every window but Debug, and the shown one unless the main window is
// hidden in the tray.
ETrayState WaitingState(const CSessionList& sessions);

// The icon in the system tray while TrayIcon is on and the desktop has a
// tray: it tells what waits, a click hides or shows the main window, and its
// menu's Exit ends the program as the main menu's does. Without a tray
// nothing of it shows and closing the window ends the program.
class CTrayIcon : public QObject
{
    Q_OBJECT

public:
    using Availability = std::function<bool()>;

    CTrayIcon(QWidget& window, CSessionList& sessions, std::function<void()> exit,
              Availability available = DesktopHasTray);
    ~CTrayIcon() override;

    static bool DesktopHasTray();

    // TrayIcon on and a tray to put the icon in: closing the window hides it.
    bool IsInUse() const { return m_inUse && m_available(); }
    // TrayIcon may have changed.
    void ApplySetting();
    // The windows' activity may have changed.
    void Refresh();

    ETrayState State() const { return m_state; }
    QString ToolTip() const;
    static QIcon IconFor(ETrayState state);
    // The real icon; none while not in use or where Qt finds no tray.
    QSystemTrayIcon* Icon() const { return m_icon.get(); }
    QMenu* Menu() const { return m_menu.get(); }
    QAction* ShowAction() const { return m_showAction; }
    QAction* ExitAction() const { return m_exitAction; }

    // What a click on the icon does.
    void ToggleWindow();
    void HideWindow();
    void ShowWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateMenu();

    QWidget& m_window;
    CSessionList& m_sessions;
    std::function<void()> m_exit;
    Availability m_available;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_showAction = nullptr;
    QAction* m_exitAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    ETrayState m_state = ETrayState::Quiet;
    bool m_inUse = false;
};
