#pragma once

#include "CMessageBoxPrompt.h"
#include "CTrayIcon.h"
#include "CUpdateCheck.h"

#include <QPointer>
#include <QWidget>

class CAppTheme;
class CClientContainer;
class CFindBar;
class CLogSearchDlg;
class CTextWindow;
class CInputLine;
class QAction;
class QLabel;
class QMenu;
class QPushButton;

// The one top-level window: the client area with the chat windows and the
// channel bar, the input line over its top edge, and below it a bar with
// the two soft buttons "Menu" and "Next chan".
class CMainFrame : public QWidget
{
    Q_OBJECT

public:
    // trayAvailable: whether the desktop has a tray for TrayIcon.
    explicit CMainFrame(QWidget* parent = nullptr,
                        CTrayIcon::Availability trayAvailable = CTrayIcon::DesktopHasTray);
    ~CMainFrame() override;

    // False when the session could not start; the program then ends.
    bool IsCreated() const { return m_created; }

    // Null after ShutDown.
    CClientContainer* ClientContainer() const { return m_container; }
    CInputLine* InputLine() const { return m_inputLine; }
    QMenu* PopupMenu() const { return m_menu; }
    QAction* ConnectAction() const { return m_connectAction; }
    // "&Find" on the menu and Ctrl+F: the find bar over the shown window.
    QAction* FindAction() const { return m_findAction; }
    CFindBar* FindBar() const { return m_findBar; }
    // "Find in &Logs..." and Ctrl+Shift+F: the search over every log.
    QAction* FindInLogsAction() const { return m_findInLogsAction; }
    CLogSearchDlg* LogSearchDialog() const;
    QPushButton* NextChanButton() const { return m_nextButton; }
    // Between the two buttons: the session's lag, empty while not connected.
    QLabel* LagLabel() const { return m_lagLabel; }
    // Asks the user in message boxes over this window.
    IPrompt& Prompt() { return m_prompt; }
    // Null after ShutDown.
    CTrayIcon* Tray() const { return m_tray; }
    CAppTheme* Theme() const { return m_theme; }

    // Asks the update server for a newer version. quiet: only a newer
    // version is told, as after registering; otherwise every outcome is.
    // Nothing starts while a check runs, nor a second quiet check.
    void CheckForUpdates(bool quiet);
    // The check that runs now; null when none does.
    CUpdateCheck* RunningUpdateCheck() const { return m_updateCheck; }

    // The end of the program: the window's place kept in Tarvo.ini, the
    // session (QUIT, Disconnect, every chat window's log closed), then this
    // window. Run outside any event handler, so no code of the session is
    // still on the stack.
    void ShutDown();

public Q_SLOTS:
    void OnAbout();
    void OnOptions();
    void OnFind();
    void OnFindInLogs();
    void OnCheckForUpdates();
    void OnVisitHomepage();
    void OnConnect();
    void OnNextChan();
    // "E&xit": closes open menus and dialogs and asks for the end of the
    // event loop; the program then calls ShutDown.
    void OnExit();
    // A later start of the program asked for this window.
    void BringToFront();

Q_SIGNALS:
    void ExitRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateMenuBar();
    void PlaceInputLine();
    void CloseMenusAndDialogs();
    // The window's place and the member list's width, for the next start.
    void SaveWindowState();
    CTextWindow* ShownTextWindow() const;
    // Theme and TrayIcon may have changed.
    void ApplyDesktopSettings();

    // Outlives the session, which asks its certificate question through it.
    CMessageBoxPrompt m_prompt{this};
    CClientContainer* m_container = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_connectAction = nullptr;
    QAction* m_findAction = nullptr;
    CFindBar* m_findBar = nullptr;
    QAction* m_findInLogsAction = nullptr;
    QPointer<CLogSearchDlg> m_logSearch;
    QPushButton* m_nextButton = nullptr;
    QLabel* m_lagLabel = nullptr;
    CInputLine* m_inputLine = nullptr;
    CAppTheme* m_theme = nullptr;
    // Goes before the sessions it reads.
    CTrayIcon* m_tray = nullptr;
    bool m_created = false;
    QPointer<CUpdateCheck> m_updateCheck;
    bool m_quietCheckDone = false;
};

// The check after registering with a server (CheckForUpdates on), over the
// main window that holds owner. Messages appear only for a newer version.
void QuietUpdateCheck(QWidget* owner);
