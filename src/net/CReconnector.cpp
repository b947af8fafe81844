/*
 * Owns the one-shot timer that calls m_connect and the channels to be joined again.
 * ConnectionEnded takes the next wait from m_policy and starts the timer, and does so again if
 * that attempt fails. Welcomed hands the channels over and leaves none behind.
 */
#include "CReconnector.h"

#include "SecondsText.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

CReconnector::CReconnector(std::function<void()> connect, std::function<void(const QString&)> say,
                           Clock clock)
    : m_connect(std::move(connect)), m_say(std::move(say)), m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_connect(); });
}

QStringList CReconnector::Welcomed()
{
    // Within a run the wait is kept here; ConnectionEnded resets it if the connection lasted
    // m_settledAfter.
    if (!m_inRun)
        m_policy.Reset();
    m_inRun = true;
    m_userEnded = false;
    m_welcomedAt = m_clock();
    m_lost = false;
    return std::exchange(m_channels, {});
}

void CReconnector::Cancel()
{
    m_timer.stop();
    m_inRun = false;
    m_userEnded = false;
    m_policy.Reset();
    m_welcomedAt.reset();
    m_channels.clear();
    m_lost = false;
}

bool CReconnector::ConnectionEnded(bool enabled, const QStringList& channels)
{
    if (!enabled || !m_inRun || m_userEnded) {
        Cancel();
        return false;
    }
    if (m_welcomedAt && m_clock() - *m_welcomedAt >= m_settledAfter)
        m_policy.Reset();
    // Otherwise a later failed attempt would be measured from this old welcome and could reset the
    // growing wait.
    m_welcomedAt.reset();
    // A failed attempt has no channels of its own: the loss's stay.
    if (!m_lost)
        m_channels = channels;
    m_lost = true;
    const CReconnectPolicy::Wait wait = m_policy.Next();
    m_say(AnnouncementFor(wait));
    m_timer.start(wait);
    return true;
}

QString CReconnector::AnnouncementFor(CReconnectPolicy::Wait wait)
{
    return u"Reconnecting in "_s + SecondsText(wait) + u"..."_s;
}
