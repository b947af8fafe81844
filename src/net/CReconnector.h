#pragma once

#include "CReconnectPolicy.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// Decides whether a lost connection is made again, and when. A run of
// attempts starts with a welcome from the server; while it lasts, every end
// of the connection that the user did not ask for schedules the next
// attempt with a growing wait. The wait starts over only after a connection
// stayed registered for a while, so a server that welcomes and closes at
// once is not hammered. A connection that never got a welcome in the run
// (a failed first connect) is left alone, as is one the user ended.
class CReconnector : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How long a connection stays registered before a loss waits the base again.
    static constexpr std::chrono::milliseconds kSettled{60000};

    // connect starts an attempt; say puts a line in Status.
    CReconnector(
        std::function<void()> connect, std::function<void(const QString&)> say,
        Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The server welcomed us: the run starts, or goes on.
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
    void SetSettledAfter(std::chrono::milliseconds time) { m_settledAfter = time; }

    // "Reconnecting in 5 seconds..."
    static QString AnnouncementFor(CReconnectPolicy::Wait wait);

private:
    std::function<void()> m_connect;
    std::function<void(const QString&)> m_say;
    CReconnectPolicy m_policy;
    QTimer m_timer;
    Clock m_clock;
    std::chrono::milliseconds m_settledAfter = kSettled;
    // The current connection's welcome, until it ends.
    std::optional<std::chrono::steady_clock::time_point> m_welcomedAt;
    bool m_inRun = false;
    bool m_userEnded = false;
    QStringList m_channels;
    bool m_lost = false;
};
