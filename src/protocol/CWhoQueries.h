#pragma once

#include "Mentions.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The WHO the program asks after its own join where the server offers WHOX
// and tells when members go away: who was away already when the user came.
// Per connection. A server may answer with anything or not at all, so the
// channels waited on are bounded and the oldest go first.
class CWhoQueries
{
public:
    // Tells the program's own replies (354) from those of a WHO the user typed.
    static constexpr QStringView kToken = u"152";
    // Far above the channels one rejoin asks about before the first answer.
    static constexpr qsizetype kMaxWaiting = 256;
    // Beyond any real channel name; a longer one is told apart by this much.
    static constexpr qsizetype kMaxNameLength = 200;

    explicit CWhoQueries(std::function<ECaseMapping()> caseMapping)
        : m_caseMapping(std::move(caseMapping))
    {
    }

    // A new connection: no WHOX known, nothing waited on.
    void Reset();
    void Offered() { m_offered = true; }
    bool IsOffered() const { return m_offered; }

    // The user joined the channel; it is asked about once its names ended.
    void Joined(const QString& channel);
    // Whether these names were those of a join, which then waits no more.
    bool NamesEnded(QStringView channel);
    // The WHO of the channel went out.
    void Asked(const QString& channel);
    bool IsWaitingForReplies() const { return !m_asked.isEmpty(); }
    // Whether the end of a WHO list (315) ends one the program asked.
    bool Answered(QStringView channel);

private:
    QString Key(QStringView channel) const
    {
        return FoldedNick(channel.left(kMaxNameLength), m_caseMapping());
    }
    void Add(QStringList& list, const QString& channel) const;
    bool Take(QStringList& list, QStringView channel) const;

    std::function<ECaseMapping()> m_caseMapping;
    bool m_offered = false;
    // Folded names, the oldest first.
    QStringList m_joined;
    QStringList m_asked;
};
