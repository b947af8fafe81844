#include "CServerLines.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ISession.h"
#include "TextCompare.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An account name as kept: "*" says the user is not logged in.
QString AccountOf(const QString& word)
{
    return word == u"*" ? QString() : CMemberStates::Bounded(word);
}

} // namespace

ECaseMapping CServerLines::CaseMappingOf(const ISession& session)
{
    return session.CaseMapping();
}

bool CServerLines::IsInSharedChannel(const QString& nick) const
{
    for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
        if (window.kind == ChatWindowKind::Channel && m_session.HasMember(window.name, nick))
            return true;
    }
    return false;
}

SMemberState* CServerLines::MemberState(const QString& nick)
{
    if (SMemberState* known = m_members.Find(nick))
        return known;
    // Only members: a server naming anyone else keeps nothing here.
    if (nick.isEmpty() || !IsInSharedChannel(nick))
        return nullptr;
    return &m_members.Add(nick.left(CMemberStates::kMaxText));
}

void CServerLines::MemberLeft(const QString& nick)
{
    if (m_members.Find(nick) && !IsInSharedChannel(nick))
        m_members.Forget(nick);
}

void CServerLines::ForgetAbsentMembers()
{
    if (m_members.Count() > 0)
        m_members.KeepOnly([this](const QString& nick) { return IsInSharedChannel(nick); });
}

// :bob!b@host AWAY :gone fishing, and AWAY alone when bob is back
void CServerLines::OnAwayNotify(const SServerLine& line)
{
    if (!m_caps.IsAcknowledged(ECap::AwayNotify)) {
        OnUnknownCommand(line);
        return;
    }
    SetMemberAway(line.source.Nick(), !line.Param(0).isEmpty());
}

void CServerLines::SetMemberAway(const QString& nick, bool away)
{
    SMemberState* state = MemberState(nick);
    if (!state || state->away == away)
        return;
    state->away = away;
    m_session.MemberStateChanged(nick);
}

// :bob!b@host ACCOUNT bobacct, ACCOUNT * when bob logged out
void CServerLines::OnAccount(const SServerLine& line)
{
    if (!m_caps.IsAcknowledged(ECap::AccountNotify)) {
        OnUnknownCommand(line);
        return;
    }
    if (SameNick(line.source.Nick(), m_session.OwnNick(), m_session.CaseMapping()))
        m_ownAccount = AccountOf(line.Param(0));
    if (SMemberState* state = MemberState(line.source.Nick()))
        state->account = AccountOf(line.Param(0));
}

// @account=bobacct :bob!b@host PRIVMSG #a :hello
void CServerLines::NoteAccountTag(const SServerLine& line)
{
    const std::optional<QString> account = line.Tag(u"account");
    if (!account || line.source.User().isEmpty())
        return;
    SMemberState* state = m_members.Find(line.source.Nick());
    if (state && state->account == *account)
        return;
    if (!state)
        state = MemberState(line.source.Nick());
    if (state)
        state->account = AccountOf(*account);
}

// :bob!old@host CHGHOST newuser new.host
void CServerLines::OnChgHost(const SServerLine& line)
{
    if (!m_caps.IsAcknowledged(ECap::ChgHost)) {
        OnUnknownCommand(line);
        return;
    }
    const QString& nick = line.source.Nick();
    const QString userHost = line.Param(0) + u'@' + line.Param(1);
    // One line where bob is seen, never a quit and a join: the member
    // stays as it is, modes and all.
    const QString text = FormatHostChangeText(nick, userHost);
    for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
        const bool shown = window.kind == ChatWindowKind::Channel
                               ? m_session.HasMember(window.name, nick)
                               : window.kind == ChatWindowKind::Query &&
                                     TextEqualsNoCase(window.name, WindowNameOf(nick));
        if (shown)
            m_session.AddWindowLine(window.name, text, theSettings.ModeColor);
    }
    if (SMemberState* state = MemberState(nick))
        state->userHost = CMemberStates::Bounded(userHost);
}

// :bob!b@host SETNAME :Bob B
void CServerLines::OnSetName(const SServerLine& line)
{
    if (!m_caps.IsAcknowledged(ECap::SetName)) {
        OnUnknownCommand(line);
        return;
    }
    // Kept, with no line: a new real name is no event of the conversation.
    if (SMemberState* state = MemberState(line.source.Nick()))
        state->realName = CMemberStates::Bounded(line.Param(0));
}

void CServerLines::AskWhoIsAway(const QString& channel)
{
    // One WHO a join, never one a names list: a typed NAMES asks nothing.
    m_session.SendLine(u"WHO "_s + channel + u" %tnfa,"_s + CWhoQueries::kToken.toString());
    m_whoQueries.Asked(channel);
}

// :srv 354 me 152 bob G bobacct, "H" when here and "0" when not logged in.
// Other tokens answer a WHO the user typed and are shown.
void CServerLines::OnWhoxReply(const SServerLine& line)
{
    if (line.Param(0) != CWhoQueries::kToken || !m_whoQueries.IsWaitingForReplies()) {
        OnOtherNumeric(line);
        return;
    }
    const QString nick = line.Param(1);
    const QString account = line.Param(3);
    SetMemberAway(nick, line.Param(2).contains(u'G'));
    if (SMemberState* state = MemberState(nick))
        state->account = account == u"0" ? QString() : CMemberStates::Bounded(account);
}

// :srv 315 me #a :End of /WHO list.
void CServerLines::OnEndOfWho(const SServerLine& line)
{
    if (!m_whoQueries.Answered(line.Param(0)))
        OnOtherNumeric(line);
}
