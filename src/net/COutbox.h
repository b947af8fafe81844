#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>

// Lines waiting for the socket. Servers drop a client that sends too much at
// once ("Excess Flood"), so lines are paced: a short burst, then one line per
// interval, in the order they were sent. The few that may not wait (the
// answer to a server's PING, the keep-alive probe, the registration) go ahead
// and count toward the pace as the server counts them, yet never so far that
// the paced lines lose their turn: those still go one per interval however
// many go ahead, and the counter never holds more than one burst. Without a
// pace every line goes in the order it was sent, those included.
// Not thread-safe: the link guards it.
class COutbox
{
public:
    using Clock = std::chrono::steady_clock;

    enum class EKind {
        Paced,
        Ahead,
        // The keep-alive: ahead, and never queued twice.
        Probe,
        // Paced, but the lines before it give way once it has waited kQuitWait.
        Quit,
    };

    struct SLine {
        QByteArray bytes;
        // The line as its echo shows it, secrets masked: what a report of a
        // line that never went out says.
        QString shown;
        EKind kind = EKind::Paced;
    };

    static constexpr int kBurst = 5;
    static constexpr std::chrono::milliseconds kInterval{2000};
    // A little under the two seconds a disconnect waits for the queue, so a
    // QUIT sent just before one (at exit) is on the wire before it gives up.
    static constexpr std::chrono::milliseconds kQuitWait{1750};

    // An interval of zero: no pacing at all, and nothing goes ahead. Set
    // before the first Push.
    void SetPacing(int burst, std::chrono::milliseconds interval);

    // False for a probe while another one still waits: it is not queued.
    bool Push(SLine line, Clock::time_point now);
    // The next line that may go at now, if any. The lines before a QUIT
    // that waited long enough are thrown away here, kept for TakeDropped.
    std::optional<SLine> Take(Clock::time_point now);
    // How long until Take has a line; nothing when no line waits.
    std::optional<Clock::duration> Wait(Clock::time_point now) const;

    bool IsEmpty() const { return m_ahead.empty() && m_paced.empty(); }
    bool HasDropped() const { return !m_dropped.isEmpty(); }
    // What Take threw away, as shown, since the last call. The keep-alive
    // probe is never among them: nobody sent it, so it is no line lost.
    QStringList TakeDropped();
    // Every line that will not go now: the dropped ones and all still
    // queued, in order, but for the probe. The box is left empty.
    QStringList TakeUnsent();

    // Where text goes: only PONG, and until the welcome the lines of
    // registration and capability talk, go ahead of the queue.
    static EKind KindOf(const QString& line, bool welcomed);

private:
    void Count(Clock::time_point now);
    Clock::time_point PacedAllowed() const;

    std::deque<SLine> m_ahead;
    std::deque<SLine> m_paced;
    // When each QUIT in m_paced goes whatever waits before it, in order.
    std::deque<Clock::time_point> m_quitsDue;
    QStringList m_dropped;
    bool m_probeQueued = false;
    int m_burst = kBurst;
    Clock::duration m_interval = kInterval;
    // When the server's flood counter would be back at zero.
    Clock::time_point m_free{};
    // Lines ahead hold the next paced one back one interval from this at most.
    Clock::time_point m_lastPaced = Clock::time_point::min();
};
