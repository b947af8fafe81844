#include "CMainFrame.h"

#include "CAboutDlg.h"
#include "CAnnouncer.h"
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CFindBar.h"
#include "CInputLine.h"
#include "CLogSearchDlg.h"
#include "COptionsSheet.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "CUpdateCheck.h"
#include "KeyboardNavigation.h"
#include "Log.h"
#include "SettingsFile.h"
#include "Theme.h"
#include "WebAddress.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where the window was when Tarvo last ended, kept on a visible screen.
QRect StartGeometry()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* home = QGuiApplication::screenAt(QCursor::pos());
    if (!home)
        home = QGuiApplication::primaryScreen();
    const QRect saved = KeptWindowRect(theSettings.WindowLeft, theSettings.WindowTop,
                                       theSettings.WindowWidth, theSettings.WindowHeight);
    return RestoredWindowGeometry(saved, screens, home ? home->availableGeometry() : QRect());
}

// The sessions name the action in English, as their tests read it.
QString ConnectActionText(const QString& label)
{
    if (label == u"Disconnect")
        return QCoreApplication::translate("CMainFrame", "Disconnect");
    if (label == u"Connect")
        return QCoreApplication::translate("CMainFrame", "Connect");
    return label;
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent, CTrayIcon::Availability trayAvailable) : QWidget(parent)
{
    setWindowTitle(u"Tarvo"_s);

    // The session starts here; its start-up loads the settings, so the
    // input line below is placed with the loaded NicklistWidth.
    m_container = new CClientContainer(this);
    CSessionList& sessions = m_container->Sessions();
    QWidget* menuBar = CreateMenuBar();
    connect(&sessions, &CSessionList::ConnectLabelChanged, m_connectAction,
            [this](const QString& label) { m_connectAction->setText(ConnectActionText(label)); });
    connect(&sessions, &CSessionList::LagChanged, m_lagLabel, &QLabel::setText);
    sessions.SetPrompt(&m_prompt);
    m_created = m_container->Create();
    // After the start-up, which has loaded the settings.
    m_theme = new CAppTheme(this);
    m_tray = new CTrayIcon(
        *this, sessions, [this] { OnExit(); }, std::move(trayAvailable));
    connect(m_container, &CClientContainer::ActivityChanged, m_tray, &CTrayIcon::Refresh);
    connect(m_container, &CClientContainer::SettingsChanged, this,
            &CMainFrame::ApplyDesktopSettings);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_container, 1);
    m_findBar = new CFindBar([this] { return ShownTextWindow(); }, this);
    layout->addWidget(m_findBar);
    layout->addWidget(menuBar);
    connect(&sessions, &CSessionList::ShownWindowChanged, m_findBar, &CFindBar::FindNewest);

    m_inputLine = new CInputLine(this);
    m_inputLine->SetSessions(&sessions);
    m_container->SetInputLine(m_inputLine);
    PlaceInputLine();
    AddKeyboardNavigation(*this);
    new CAnnouncer(sessions, this);
    // /set lays the client area out again without resizing this window.
    m_container->installEventFilter(this);
    connect(m_findBar, &CFindBar::Closed, m_inputLine, [this] { m_inputLine->setFocus(); });

    setGeometry(StartGeometry());
}

CMainFrame::~CMainFrame()
{
    delete m_tray;
    if (m_container)
        m_container->Sessions().disconnect(m_findBar);
    delete m_container;
}

QWidget* CMainFrame::CreateMenuBar()
{
    m_menu = new QMenu(this);
    connect(m_menu->addAction(tr("&About")), &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(m_menu->addAction(tr("&Options")), &QAction::triggered, this, &CMainFrame::OnOptions);
    m_findAction = m_menu->addAction(tr("&Find"));
    m_findAction->setShortcut(QKeySequence::Find);
    // Also while the menu is closed, from wherever the focus is.
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, this, &CMainFrame::OnFind);
    m_findInLogsAction = m_menu->addAction(tr("Find in &Logs..."));
    m_findInLogsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_findInLogsAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_findInLogsAction);
    connect(m_findInLogsAction, &QAction::triggered, this, &CMainFrame::OnFindInLogs);
    connect(m_menu->addAction(tr("&Check for Updates")), &QAction::triggered, this,
            &CMainFrame::OnCheckForUpdates);
    connect(m_menu->addAction(tr("&Visit homepage")), &QAction::triggered, this,
            &CMainFrame::OnVisitHomepage);
    m_menu->addSeparator();
    m_connectAction = m_menu->addAction(tr("&Connect"));
    connect(m_connectAction, &QAction::triggered, this, &CMainFrame::OnConnect);
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("E&xit")), &QAction::triggered, this, &CMainFrame::OnExit);

    auto* menuButton = new QPushButton(tr("&Menu"));
    menuButton->setMenu(m_menu);
    m_nextButton = new QPushButton(tr("&Next chan"));
    connect(m_nextButton, &QPushButton::clicked, this, &CMainFrame::OnNextChan);
    m_lagLabel = new QLabel;
    m_lagLabel->setAlignment(Qt::AlignCenter);
    // Only as wide as its text, so the buttons keep the row.
    m_lagLabel->setContentsMargins(4, 0, 4, 0);

    auto* menuBar = new QWidget(this);
    auto* layout = new QHBoxLayout(menuBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QPushButton* button : {menuButton, m_nextButton}) {
        // Typing stays in the input line whatever button was pressed.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button, 1);
    }
    layout->insertWidget(1, m_lagLabel);
    return menuBar;
}

void CMainFrame::OnAbout()
{
    auto* box = new CAboutDlg(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CMainFrame::OnOptions()
{
    // Every opening reads the settings afresh into new pages.
    auto* sheet = new COptionsSheet(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Added networks start, removed ones end, changed ones take their new
    // keys at their next connect.
    connect(sheet, &COptionsSheet::SettingsApplied, this, &CMainFrame::ApplyDesktopSettings);
    connect(sheet, &COptionsSheet::NetworksChanged, this, [this] {
        if (m_container)
            m_container->Sessions().ReloadNetworks();
    });
    sheet->open();
}

void CMainFrame::ApplyDesktopSettings()
{
    if (m_theme)
        m_theme->Apply();
    if (m_tray)
        m_tray->ApplySetting();
}

void CMainFrame::OnFind()
{
    m_findBar->Open();
}

void CMainFrame::OnFindInLogs()
{
    // One at a time: asked again, the open one comes to the front.
    if (!m_logSearch) {
        m_logSearch = new CLogSearchDlg(
            [this] {
                // Asked at each search: the first network's name is its server,
                // which the Options may have changed.
                const QString first =
                    m_container ? m_container->Sessions().First().NetworkName() : QString();
                return SLogsPlace{LogFolder(), first};
            },
            this);
    }
    m_logSearch->show();
    m_logSearch->raise();
    m_logSearch->activateWindow();
    m_logSearch->TextField()->setFocus();
    m_logSearch->TextField()->selectAll();
}

CLogSearchDlg* CMainFrame::LogSearchDialog() const
{
    return m_logSearch;
}

CTextWindow* CMainFrame::ShownTextWindow() const
{
    if (!m_container)
        return nullptr;
    CChatWindow* shown = m_container->Sessions().ShownWindow();
    if (auto* channel = qobject_cast<CChannelWindow*>(shown))
        return channel->TextView();
    return qobject_cast<CTextWindow*>(shown);
}

void CMainFrame::OnCheckForUpdates()
{
    CheckForUpdates(false);
}

void CMainFrame::CheckForUpdates(bool quiet)
{
    // A burst of welcome lines must not start a burst of checks (and of
    // message boxes): one at a time, and the quiet one once a run.
    if (m_updateCheck || (quiet && m_quietCheckDone))
        return;
    m_quietCheckDone = m_quietCheckDone || quiet;
    m_updateCheck =
        UpdateCheck(this, quiet, m_prompt, [](const QUrl& url) { OpenWebAddress(url); });
}

void QuietUpdateCheck(QWidget* owner)
{
    if (auto* frame = qobject_cast<CMainFrame*>(owner ? owner->window() : nullptr))
        frame->CheckForUpdates(true);
}

void CMainFrame::OnVisitHomepage()
{
    OpenWebAddress(QUrl(kHomepageUrl.toString()));
}

void CMainFrame::OnConnect()
{
    if (!m_container)
        return;
    m_container->Sessions().ToggleConnection();
}

void CMainFrame::OnNextChan()
{
    if (m_container)
        m_container->Sessions().ShowNextWindow();
}

void CMainFrame::OnExit()
{
    // A menu or dialog may run its own event loop from inside the session's
    // code; closing it lets that code finish before the session goes.
    CloseMenusAndDialogs();
    Q_EMIT ExitRequested();
}

void CMainFrame::ShutDown()
{
    SaveWindowState();
    delete m_tray;
    m_tray = nullptr;
    if (m_container)
        m_container->Sessions().disconnect(m_findBar);
    delete m_container;
    m_container = nullptr;
    close();
}

void CMainFrame::SaveWindowState()
{
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    theSettings.WindowLeft = normal.x();
    theSettings.WindowTop = normal.y();
    theSettings.WindowWidth = normal.width();
    theSettings.WindowHeight = normal.height();
    // Only into a Tarvo.ini that exists: a cancelled first start leaves
    // none. The rest of the file may have been edited since it was loaded.
    SaveSettingKeysTo(
        theSettings, SettingsFilePath(),
        {u"WindowLeft"_s, u"WindowTop"_s, u"WindowWidth"_s, u"WindowHeight"_s, u"NicklistWidth"_s});
}

void CMainFrame::CloseMenusAndDialogs()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == this || !window->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else if (window->isModal() || window->windowType() == Qt::Popup)
            window->close();
    }
}

void CMainFrame::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceInputLine();
}

void CMainFrame::PlaceInputLine()
{
    // Over the top edge of the chat windows, leaving the strip of the
    // member list free.
    const int listWidth = CChannelWindow::MemberListWidthFor(this->width());
    const int width = std::max(0, this->width() - listWidth - 17);
    m_inputLine->setGeometry(2, 2, width, 20);
    m_inputLine->raise();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        PlaceInputLine();
    return QWidget::eventFilter(watched, event);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_inputLine->setFocus(Qt::ActiveWindowFocusReason);
        if (m_container)
            m_container->Sessions().ProgramActivated();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_container && m_tray && m_tray->IsInUse()) {
        // Tarvo stays connected in the tray.
        event->ignore();
        m_tray->HideWindow();
        return;
    }
    if (m_container) {
        // Closed from outside (the window manager): end as Exit does.
        event->ignore();
        OnExit();
        return;
    }
    event->accept();
}
