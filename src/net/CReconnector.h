#pragma once

#include "CReconnectPolicy.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Decides whether a lost connection is made again, and when. A run of
// attempts starts with a welcome from the server; while it lasts, every end
// of the connection that the user did not ask for schedules the next
// attempt with a growing wait. A connection that never got a welcome in the
// run (a failed first connect) is left alone, as is one the user ended.
class CReconnector : public QObject
{
    Q_OBJECT

public:
    // connect starts an attempt; say puts a line in Status.
    CReconnector(std::function<void()> connect, std::function<void(const QString&)> say);

    // The server welcomed us: the run starts, or goes on with its first wait.
    // The channels to join again after a loss, once.
    QStringList Welcomed();
    // The user asked for the end (QUIT sent, a certificate refused): the
    // connection's end is not to be undone.
    void UserEnded() { m_userEnded = true; }
    // The user acts on the connection (connect, disconnect, change server,
    // exit): the run ends and a pending attempt is dropped.
    void Cancel();
    // The connection ended without Cancel. With enabled (AutoReconnect), in
    // a run and not ended by the user, an attempt is scheduled, announced
    // in Status, and true is returned. channels are those joined at the
    // loss; those of the first loss in a run are kept until the welcome.
    bool ConnectionEnded(bool enabled, const QStringList& channels);

    bool IsPending() const { return m_timer.isActive(); }
    // Whether the current connection belongs to a run (a loss reconnects).
    bool InRun() const { return m_inRun; }
    CReconnectPolicy& Policy() { return m_policy; }

    // "Reconnecting in 5 seconds..."
    static QString AnnouncementFor(CReconnectPolicy::Wait wait);

private:
    std::function<void()> m_connect;
    std::function<void(const QString&)> m_say;
    CReconnectPolicy m_policy;
    QTimer m_timer;
    bool m_inRun = false;
    bool m_userEnded = false;
    QStringList m_channels;
    bool m_lost = false;
};
