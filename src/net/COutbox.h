#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

// Lines waiting for the socket. Servers drop a client that sends too much at
// once ("Excess Flood"), so ordinary lines are paced: a short burst, then one
// line per interval. Urgent lines (PONG, QUIT, registration) never wait behind
// them, but count toward the pace as the server counts them. Each kind keeps
// its order. Not thread-safe: the link guards it.
class COutbox
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kBurst = 5;
    static constexpr std::chrono::milliseconds kInterval{2000};

    void SetPacing(int burst, std::chrono::milliseconds interval);

    void Push(QByteArray bytes, bool urgent);
    // The next line that may go at now, if any.
    std::optional<QByteArray> Take(Clock::time_point now);
    // How long until Take has a line; nothing when no line waits.
    std::optional<Clock::duration> Wait(Clock::time_point now) const;

    bool HasUrgent() const { return !m_urgent.empty(); }
    bool IsEmpty() const { return m_urgent.empty() && m_paced.empty(); }
    void Clear();

    // Lines that must never wait: the answer to a server's PING, QUIT, and
    // the lines of registration.
    static bool IsUrgent(const QString& line);

private:
    void Count(Clock::time_point now);

    std::deque<QByteArray> m_urgent;
    std::deque<QByteArray> m_paced;
    int m_burst = kBurst;
    Clock::duration m_interval = kInterval;
    // When the server's flood counter would be back at zero.
    Clock::time_point m_free{};
};
