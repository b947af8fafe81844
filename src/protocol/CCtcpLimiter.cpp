/*
 * Keeps the last send times in a ring and refuses an answer while the oldest is under kWindow old.
 */
#include "CCtcpLimiter.h"

CCtcpLimiter::CCtcpLimiter(Clock clock) : m_clock(std::move(clock)) {}

bool CCtcpLimiter::TakeAnswer()
{
    const TimePoint now = m_clock();
    if (m_count == kMaxAnswers && now - m_sent[m_next] < kWindow)
        return false;
    m_sent[m_next] = now;
    m_next = (m_next + 1) % kMaxAnswers;
    if (m_count < kMaxAnswers)
        ++m_count;
    return true;
}
