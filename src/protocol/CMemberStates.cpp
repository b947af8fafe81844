/*
 * Looks up, adds, renames and prunes member states under their folded nick, keeping the nick as
 * spelled beside each state.
 */
#include "CMemberStates.h"

const SMemberState* CMemberStates::Find(QStringView nick) const
{
    const auto found = m_states.constFind(Key(nick));
    return found == m_states.cend() ? nullptr : &found->state;
}

SMemberState* CMemberStates::Find(QStringView nick)
{
    const auto found = m_states.find(Key(nick));
    return found == m_states.end() ? nullptr : &found->state;
}

SMemberState& CMemberStates::Add(const QString& nick)
{
    SEntry& entry = m_states[Key(nick)];
    // An existing entry keeps its state but takes this spelling, which KeepOnly hands to isMember.
    entry.nick = nick;
    return entry.state;
}

void CMemberStates::Forget(QStringView nick)
{
    m_states.remove(Key(nick));
}

void CMemberStates::Rename(QStringView oldNick, const QString& newNick)
{
    const auto found = m_states.find(Key(oldNick));
    if (found == m_states.end())
        return;
    // Taken out before the erase, so a rename that changes only case, with equal keys, keeps the
    // state.
    SMemberState state = std::move(found->state);
    m_states.erase(found);
    Add(newNick) = std::move(state);
}

void CMemberStates::KeepOnly(const std::function<bool(const QString& nick)>& isMember)
{
    m_states.removeIf([&](const auto& entry) { return !isMember(entry.value().nick); });
}
