/*
 * Holds outgoing lines in two queues and decides by the clock which may leave next. Push sorts a
 * line into m_ahead or m_paced, and Take empties m_ahead first, then releases m_paced as
 * PacedAllowed permits. Both routes go through Count, so they share one flood counter, m_free. The
 * caller passes in the time, takes until nothing comes back, then sleeps for what Wait returns.
 */
#include "COutbox.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

void COutbox::SetPacing(int burst, std::chrono::milliseconds interval)
{
    // At least one, so PacedAllowed never multiplies the interval by a negative number.
    m_burst = std::max(1, burst);
    m_interval = std::max(std::chrono::milliseconds(0), interval);
}

bool COutbox::Push(SLine line, Clock::time_point now)
{
    if (line.kind == EKind::Probe) {
        if (m_probeQueued)
            return false;
        m_probeQueued = true;
    }
    // One entry per QUIT in m_paced, in the same order; Take relies on this pairing.
    if (line.kind == EKind::Quit)
        m_quitsDue.push_back(now + kQuitWait);
    // Without a pace no line waits, so none need go ahead: each keeps its place.
    const bool ahead = (line.kind == EKind::Ahead || line.kind == EKind::Probe) &&
                       m_interval != Clock::duration::zero();
    (ahead ? m_ahead : m_paced).push_back(std::move(line));
    return true;
}

std::optional<COutbox::SLine> COutbox::Take(Clock::time_point now)
{
    if (!m_ahead.empty()) {
        SLine line = std::move(m_ahead.front());
        m_ahead.pop_front();
        if (line.kind == EKind::Probe)
            m_probeQueued = false;
        Count(now);
        return line;
    }
    if (m_paced.empty())
        return std::nullopt;
    // With a full burst sent at 0 ms and three lines plus a QUIT pushed then, the pace allows
    // nothing before 2000 ms. At 1750 ms the QUIT falls due, the three lines are dropped and it
    // goes. The loop needs no empty check, since a due entry means a QUIT is queued.
    if (!m_quitsDue.empty() && m_quitsDue.front() <= now) {
        while (m_paced.front().kind != EKind::Quit) {
            if (m_paced.front().kind == EKind::Probe)
                m_probeQueued = false;
            else
                m_dropped << m_paced.front().shown;
            m_paced.pop_front();
        }
    } else if (now < PacedAllowed()) {
        return std::nullopt;
    }
    SLine line = std::move(m_paced.front());
    m_paced.pop_front();
    if (line.kind == EKind::Quit)
        m_quitsDue.pop_front();
    else if (line.kind == EKind::Probe)
        m_probeQueued = false;
    // Set for paced lines only; lines from m_ahead move just the counter.
    m_lastPaced = now;
    Count(now);
    return line;
}

std::optional<COutbox::Clock::duration> COutbox::Wait(Clock::time_point now) const
{
    if (!m_ahead.empty())
        return Clock::duration::zero();
    if (m_paced.empty())
        return std::nullopt;
    Clock::time_point at = PacedAllowed();
    if (!m_quitsDue.empty())
        at = std::min(at, m_quitsDue.front());
    // Long allowed: at - now would overflow.
    return at <= now ? Clock::duration::zero() : at - now;
}

QStringList COutbox::TakeDropped()
{
    return std::exchange(m_dropped, {});
}

QStringList COutbox::TakeUnsent()
{
    QStringList unsent = TakeDropped();
    for (const std::deque<SLine>* queue : {&m_ahead, &m_paced}) {
        for (const SLine& line : *queue) {
            if (line.kind != EKind::Probe)
                unsent << line.shown;
        }
    }
    m_ahead.clear();
    m_paced.clear();
    m_quitsDue.clear();
    m_probeQueued = false;
    return unsent;
}

void COutbox::Count(Clock::time_point now)
{
    // With burst 5 and interval 2 s, five lines at 0 s bring m_free to 10 s, so PacedAllowed gives
    // 2 s for the sixth.
    m_free = std::min(std::max(m_free, now) + m_interval, now + m_interval * m_burst);
}

COutbox::Clock::time_point COutbox::PacedAllowed() const
{
    // A line may go while the counter stays below a whole burst, and lines
    // that went ahead delay it by one interval at most.
    return std::min(m_free - m_interval * (m_burst - 1), m_lastPaced + m_interval);
}

COutbox::EKind COutbox::KindOf(const QString& line, bool welcomed)
{
    // A bouncer's BIND belongs to registration: it must go before CAP END.
    static const std::array<QString, 6> kRegistration = {
        u"CAP"_s, u"PASS"_s, u"NICK"_s, u"USER"_s, u"AUTHENTICATE"_s, u"BOUNCER"_s};
    // The whole first word must match, so a line starting with a blank has an empty verb and is
    // paced.
    const qsizetype space = line.indexOf(u' ');
    const QStringView verb = QStringView(line).left(space < 0 ? line.size() : space);
    const auto is = [&](const QString& name) {
        return verb.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(u"PONG"_s))
        return EKind::Ahead;
    if (is(u"QUIT"_s))
        return EKind::Quit;
    if (!welcomed && std::any_of(kRegistration.begin(), kRegistration.end(), is))
        return EKind::Ahead;
    return EKind::Paced;
}
