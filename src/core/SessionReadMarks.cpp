/*
 * Collects the windows the user has looked at and reports them to the server in one delayed batch,
 * while the connection has the read-marker capability. Marks set elsewhere go the other way, to
 * the window and the bar.
 */
#include "CSession.h"

#include "CSessionList.h"
#include "ISessionView.h"

#include <QTimer>

#include <utility>

void CSession::WindowSeen(const QString& window)
{
    if (!IsConnected() || !Caps().IsAcknowledged(ECap::ReadMarker))
        return;
    const std::optional<ChatWindowKind> kind = FindWindowKind(window);
    if (kind != ChatWindowKind::Channel && kind != ChatWindowKind::Query)
        return;
    if (m_readMarksDue.contains(window, Qt::CaseInsensitive))
        return;
    m_readMarksDue.append(window);
    // Only the first name starts the timer; later ones join its batch.
    if (m_readMarksDue.size() == 1)
        QTimer::singleShot(m_readMarkDelay, this, &CSession::SendReadMarks);
}

void CSession::SendReadMarks()
{
    // Emptied even when the connection is gone, so that the next window seen starts a timer again.
    const QStringList due = std::exchange(m_readMarksDue, {});
    if (!IsConnected() || !Caps().IsAcknowledged(ECap::ReadMarker))
        return;
    for (const QString& window : due) {
        // A window closed meanwhile has nothing to mark.
        if (!FindChatWindow(window))
            continue;
        if (const std::optional<QString> line = m_serverLines.ReadMarkers().Seen(window))
            SendLine(*line);
    }
}

void CSession::ReadElsewhere(const QString& window, qint64 instant)
{
    CChatWindow* found = FindChatWindow(window);
    if (!found)
        return;
    found->ReadElsewhere(instant);
    m_list.View().RepaintBar();
}
