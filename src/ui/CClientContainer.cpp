/*
 * Lays the channel bar along the bottom of the client area and stretches the chat windows over the
 * rest, one above another. The session list calls back through the ISessionView overrides to have
 * windows made, the title set or the layout redone. Create must run once the container exists, and
 * the destructor shuts the sessions down while the bar and windows are still alive.
 */
#include "CClientContainer.h"

#include "CChannelWindow.h"
#include "CMainFrame.h"
#include "CNickList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "FormatRuns.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QResizeEvent>

CClientContainer::CClientContainer(QWidget* parent)
    : QWidget(parent), m_sessions(*this), m_channelBar(m_sessions, this)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

CClientContainer::~CClientContainer()
{
    m_sessions.OnDestroy();
}

bool CClientContainer::Create()
{
    PlaceChannelBar();
    return m_sessions.OnCreate();
}

void CClientContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceChannelBar();
    PlaceChatWindows();
}

void CClientContainer::PlaceChannelBar()
{
    // The strip's height depends on the container's height, and window placement uses the same
    // expression, so both must change together. With a height of 600 and a strip of 20, the bar
    // starts at y 580 and the windows fill rows 0 to 579.
    const int barHeight = CChannelBar::StripHeight(height());
    m_channelBar.setGeometry(0, height() - barHeight, width(), barHeight);
}

void CClientContainer::PlaceChatWindows()
{
    const int windowHeight = height() - CChannelBar::StripHeight(height());
    for (CChatWindow* window : m_sessions.Windows())
        window->setGeometry(0, 0, width(), windowHeight);
}

std::unique_ptr<CChatWindow>
CClientContainer::CreateChatWindow(ChatWindowKind kind, const QString& name, CSession* session)
{
    // A further network logs into its own folder.
    const QString logFolder = session ? session->LogFolderName() : QString();
    std::unique_ptr<CChatWindow> window;
    // A channel asked for without a session falls through to a plain text window, since the
    // callbacks below capture the session pointer and use it later.
    if (kind == ChatWindowKind::Channel && session) {
        auto channel = std::make_unique<CChannelWindow>(
            name, this, [session] { return session->PrefixSymbols(); }, logFolder);
        channel->SetMemberActions(
            [session](const QString& nick) {
                session->CreateChatWindow(ChatWindowKind::Query, nick);
            },
            [session](const QString& line) { session->SendLine(line); });
        channel->SetMemberStates(
            [session](const QString& nick) { return session->MemberStates().Find(nick); });
        window = std::move(channel);
    } else {
        window = std::make_unique<CTextWindow>(kind, name, this, logFolder);
    }
    // The session list does not own this window yet, so PlaceChatWindows cannot be relied on to
    // size it.
    window->setGeometry(0, 0, width(), height() - CChannelBar::StripHeight(height()));
    // A channel window shows its backlog itself, before its first line.
    if (kind == ChatWindowKind::Query)
        static_cast<CTextWindow*>(window.get())->ShowBacklog();
    // Below its siblings, so the input line stays on top of every chat window.
    window->lower();
    return window;
}

bool CClientContainer::IsProgramActive() const
{
    // False also while a separate dialog of the program is active, or when none of its windows is.
    return QApplication::activeWindow() == window();
}

bool CClientContainer::InputHoldsText() const
{
    return m_inputLine && !m_inputLine->text().isEmpty();
}

void CClientContainer::RepaintBar()
{
    m_channelBar.update();
    Q_EMIT ActivityChanged();
}

void CClientContainer::SetMainWindowTitle(const QString& title)
{
    window()->setWindowTitle(title);
}

void CClientContainer::LayOutAgain()
{
    // A resize to the same size: each window places its parts anew from
    // the settings, then the container places the bar and the windows.
    for (CChatWindow* chatWindow : m_sessions.Windows()) {
        // Setting an unchanged geometry would send no resize event, so one is delivered directly;
        // sendEvent returns after handling, so a local event suffices.
        QResizeEvent resize(chatWindow->size(), chatWindow->size());
        QCoreApplication::sendEvent(chatWindow, &resize);
    }
    QResizeEvent resize(size(), size());
    QCoreApplication::sendEvent(this, &resize);
    Q_EMIT SettingsChanged();
}

QString CClientContainer::ShownText(const QString& text) const
{
    return FormatRuns(text).text;
}

void CClientContainer::QuietUpdateCheck()
{
    ::QuietUpdateCheck(this);
}
