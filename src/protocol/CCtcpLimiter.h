#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>

// Answers to CTCP requests go out at most kMaxAnswers in any kWindow, so a
// burst of requests cannot make the server drop us for flooding. The clock
// is given, so tests can move time on.
class CCtcpLimiter
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::size_t kMaxAnswers = 3;
    static constexpr std::chrono::seconds kWindow{10};

    explicit CCtcpLimiter(Clock clock);

    // True when one more answer may go now; it is then counted.
    bool TakeAnswer();

private:
    Clock m_clock;
    // The times of the last answers, oldest at m_next once the ring is full.
    std::array<TimePoint, kMaxAnswers> m_sent{};
    std::size_t m_next = 0;
    std::size_t m_count = 0;
};
