/*
 * Ties the main window's visibility to a system tray icon and colours that icon by what waits in
 * the session list. The hidden flag lives in the session list, and the window, the menu text and
 * the waiting state follow from it, so HideWindow and ShowWindow change the flag first and then
 * call UpdateMenu and Refresh. ApplySetting decides whether the tray is in use, and with it
 * whether closing the last window quits the application. Refresh does nothing while the tray is
 * not in use.
 */
#include "CTrayIcon.h"

#include "AppIcon.h"
#include "CSessionList.h"
#include "CSettings.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>

ETrayState WaitingState(const CSessionList& sessions)
{
    // A mention returns at once because nothing outranks it, while new messages are only noted and
    // the search goes on: activities 2, then kMentionActivity, give Mention.
    ETrayState state = ETrayState::Quiet;
    for (const CChatWindow* window : sessions.Windows()) {
        if (window == sessions.DebugWindow() ||
            (window == sessions.ShownWindow() && !sessions.IsHiddenInTray()))
            continue;
        if (window->Activity() >= CChatWindow::kMentionActivity)
            return ETrayState::Mention;
        if (window->Activity() >= 2)
            state = ETrayState::NewMessages;
    }
    return state;
}

CTrayIcon::CTrayIcon(QWidget& window, CSessionList& sessions, std::function<void()> exit,
                     Availability available)
    : m_window(window), m_sessions(sessions), m_exit(std::move(exit)),
      m_available(std::move(available)), m_menu(std::make_unique<QMenu>())
{
    // The text stays empty until UpdateMenu below sets it from the hidden flag.
    m_showAction = m_menu->addAction(QString());
    connect(m_showAction, &QAction::triggered, this, &CTrayIcon::ToggleWindow);
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(tr("E&xit"));
    connect(m_exitAction, &QAction::triggered, this, [this] { m_exit(); });
    UpdateMenu();
    // However the window comes back (the tray, a second start), it is in sight.
    m_window.installEventFilter(this);
    ApplySetting();
}

CTrayIcon::~CTrayIcon()
{
    // The quit setting belongs to the whole application, so it must not stay off once there is no
    // tray icon to exit from.
    m_window.removeEventFilter(this);
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

bool CTrayIcon::DesktopHasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIcon::ApplySetting()
{
    // The availability check can be replaced by the caller, but the real icon below also needs
    // DesktopHasTray, so m_inUse can be true with m_icon still null.
    m_inUse = theSettings.TrayIcon != 0 && m_available();
    // Only Exit ends the program while it lives in the tray: not a dialog
    // closed while the window is hidden.
    QGuiApplication::setQuitOnLastWindowClosed(!m_inUse);
    if (!m_inUse) {
        m_icon.reset();
        // Never a program left running that the user cannot reach.
        if (m_sessions.IsHiddenInTray())
            ShowWindow();
        return;
    }
    // An icon that exists is kept, so repeated calls don't connect its signal twice.
    if (!m_icon && DesktopHasTray()) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        ToggleWindow();
                });
        // m_state may be stale here, as Refresh skips its work while the tray is not in use; the
        // Refresh at the end puts it right.
        m_icon->setIcon(IconFor(m_state));
        m_icon->setToolTip(ToolTip());
        m_icon->show();
    }
    Refresh();
}

void CTrayIcon::Refresh()
{
    if (!m_inUse)
        return;
    const ETrayState state = WaitingState(m_sessions);
    // Redraws only on a change, so frequent calls stay cheap.
    if (state == m_state)
        return;
    m_state = state;
    if (m_icon) {
        m_icon->setIcon(IconFor(m_state));
        m_icon->setToolTip(ToolTip());
    }
}

QString CTrayIcon::ToolTip() const
{
    switch (m_state) {
    case ETrayState::NewMessages:
        return tr("Tarvo: new messages");
    case ETrayState::Mention:
        return tr("Tarvo: you were mentioned");
    case ETrayState::Quiet:
        break;
    }
    return tr("Tarvo");
}

QIcon CTrayIcon::IconFor(ETrayState state)
{
    const QIcon base = TarvoIcon();
    if (state == ETrayState::Quiet)
        return base;
    // A dot in the lower right corner, ringed so it shows on any panel.
    const QColor fill = state == ETrayState::Mention ? QColor(220, 30, 60) : QColor(40, 120, 230);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(QSize(size, size));
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal diameter = size * 0.5;
        // The ring is at least one pixel: 1 at size 16, 2 at size 32. The pen straddles the
        // outline, so the ellipse shrinks by half a ring on each side; at 32 the 16 pixel square
        // from 16 to 32 becomes 17 to 31, and the ring's outer edge stays inside the pixmap.
        const qreal ring = std::max(1.0, size / 16.0);
        painter.setPen(QPen(Qt::white, ring));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(size - diameter, size - diameter, diameter, diameter)
                                .adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void CTrayIcon::ToggleWindow()
{
    // Qt counts a minimized window as visible, so it is tested separately: a click brings it back
    // rather than hiding it.
    if (m_window.isVisible() && !m_window.isMinimized())
        HideWindow();
    else
        ShowWindow();
}

void CTrayIcon::HideWindow()
{
    m_sessions.SetHiddenInTray(true);
    m_window.hide();
    UpdateMenu();
    Refresh();
}

void CTrayIcon::ShowWindow()
{
    // Cleared before the window is shown, so the event filter finds nothing to do and the menu and
    // icon are updated once, below.
    m_sessions.SetHiddenInTray(false);
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
    UpdateMenu();
    Refresh();
}

void CTrayIcon::UpdateMenu()
{
    m_showAction->setText(m_sessions.IsHiddenInTray() ? tr("&Show Tarvo") : tr("&Hide Tarvo"));
}

bool CTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // The flag is still set here only if something other than ShowWindow showed the window. The
    // event itself is passed on, not consumed.
    if (watched == &m_window && event->type() == QEvent::Show && m_sessions.IsHiddenInTray()) {
        m_sessions.SetHiddenInTray(false);
        UpdateMenu();
        Refresh();
    }
    return QObject::eventFilter(watched, event);
}
