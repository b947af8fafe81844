#include "COutbox.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

void COutbox::SetPacing(int burst, std::chrono::milliseconds interval)
{
    m_burst = std::max(1, burst);
    m_interval = std::max(std::chrono::milliseconds(0), interval);
}

void COutbox::Push(QByteArray bytes, bool urgent)
{
    (urgent ? m_urgent : m_paced).push_back(std::move(bytes));
}

std::optional<QByteArray> COutbox::Take(Clock::time_point now)
{
    std::deque<QByteArray>* from = nullptr;
    if (!m_urgent.empty())
        from = &m_urgent;
    else if (!m_paced.empty() && Wait(now) == Clock::duration::zero())
        from = &m_paced;
    if (!from)
        return std::nullopt;
    QByteArray bytes = std::move(from->front());
    from->pop_front();
    Count(now);
    return bytes;
}

std::optional<COutbox::Clock::duration> COutbox::Wait(Clock::time_point now) const
{
    if (!m_urgent.empty())
        return Clock::duration::zero();
    if (m_paced.empty())
        return std::nullopt;
    // A line may go while the counter stays below a whole burst.
    const Clock::time_point allowed = m_free - m_interval * m_burst + m_interval;
    return std::max(Clock::duration::zero(), allowed - now);
}

void COutbox::Clear()
{
    m_urgent.clear();
    m_paced.clear();
}

void COutbox::Count(Clock::time_point now)
{
    m_free = std::max(m_free, now) + m_interval;
}

bool COutbox::IsUrgent(const QString& line)
{
    static const std::array<QString, 7> kUrgent = {
        u"PONG"_s, u"QUIT"_s, u"PASS"_s, u"NICK"_s, u"USER"_s, u"CAP"_s, u"AUTHENTICATE"_s};
    const qsizetype space = line.indexOf(u' ');
    const QStringView verb = QStringView(line).left(space < 0 ? line.size() : space);
    return std::any_of(kUrgent.begin(), kUrgent.end(), [&](const QString& urgent) {
        return verb.compare(urgent, Qt::CaseInsensitive) == 0;
    });
}
