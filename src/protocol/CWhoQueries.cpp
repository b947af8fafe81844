#include "CWhoQueries.h"

void CWhoQueries::Reset()
{
    m_offered = false;
    m_joined.clear();
    m_asked.clear();
}

void CWhoQueries::Joined(const QString& channel)
{
    // A join the server repeats is still asked about once.
    m_joined.removeOne(Key(channel));
    Add(m_joined, channel);
}

bool CWhoQueries::NamesEnded(QStringView channel)
{
    return Take(m_joined, channel);
}

void CWhoQueries::Asked(const QString& channel)
{
    // Asked twice, the channel is answered twice.
    Add(m_asked, channel);
}

bool CWhoQueries::Answered(QStringView channel)
{
    return Take(m_asked, channel);
}

void CWhoQueries::Add(QStringList& list, const QString& channel) const
{
    if (list.size() >= kMaxWaiting)
        list.removeFirst();
    list.append(Key(channel));
}

bool CWhoQueries::Take(QStringList& list, QStringView channel) const
{
    return list.removeOne(Key(channel));
}
