#pragma once

#include "Mentions.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// What the server told of one user the user shares a channel with.
struct SMemberState {
    bool away = false;
    // None until the server tells; empty when the user is not logged in.
    std::optional<QString> account;
    QString realName;
    QString userHost;
};

// The states of a network's channel members, by nick folded as the server
// folds it. Its owner puts in only users who are members of a channel window
// and takes them out when no channel holds them, so it never outgrows the
// member lists.
class CMemberStates
{
public:
    // Far above any real account, real name or user@host.
    static constexpr qsizetype kMaxText = 512;

    explicit CMemberStates(std::function<ECaseMapping()> caseMapping)
        : m_caseMapping(std::move(caseMapping))
    {
    }

    void Clear() { m_states.clear(); }
    const SMemberState* Find(QStringView nick) const;
    SMemberState* Find(QStringView nick);
    // The member's state, made empty when it has none yet.
    SMemberState& Add(const QString& nick);
    void Forget(QStringView nick);
    // The state goes with the member to its new nick.
    void Rename(QStringView oldNick, const QString& newNick);
    // Forgets every member isMember says no to.
    void KeepOnly(const std::function<bool(const QString& nick)>& isMember);
    qsizetype Count() const { return m_states.size(); }

    // A text from the server as kept: at most kMaxText units.
    static QString Bounded(const QString& text) { return text.left(kMaxText); }

private:
    struct SEntry {
        QString nick;
        SMemberState state;
    };

    QString Key(QStringView nick) const { return FoldedNick(nick, m_caseMapping()); }

    std::function<ECaseMapping()> m_caseMapping;
    QHash<QString, SEntry> m_states;
};
