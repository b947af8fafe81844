#include "CServerLines.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ISession.h"
#include "TextCompare.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Mode letters outside the prefix modes that take a parameter word.
bool TakesParameter(QChar letter)
{
    return letter == u'b' || letter == u'e' || letter == u'k' || letter == u'l';
}

// The nick is turned into a window name first and the two are compared without regard to case.
bool IsQueryOf(const ISession::SWindowInfo& window, const QString& nick)
{
    return window.kind == ChatWindowKind::Query &&
           TextEqualsNoCase(window.name, WindowNameOf(nick));
}

} // namespace

// :bob!b@host JOIN :#a (also JOIN #a); with extended-join
// :bob!b@host JOIN #a bobacct :Bob B, "*" for no account
void CServerLines::OnJoin(const SServerLine& line)
{
    const QString channel = line.Param(0);
    const bool extended = m_caps.IsAcknowledged(ECap::ExtendedJoin) && line.ParamCount() >= 3;
    const std::optional<ChatWindowKind> kind = m_session.FindWindowKind(channel);
    if (line.source.Nick() == m_session.OwnNick()) {
        // The names replies that follow fill the member list.
        if (!kind)
            m_session.OpenWindow(ChatWindowKind::Channel, channel);
        // Caught up from what the window held before this join, its log
        // included: the line of the rejoin is no part of it.
        if (HistoryOffered())
            m_history.Joined(channel);
        if (kind)
            m_session.AddWindowLine(channel, u"Rejoined channel."_s, theSettings.JoinColor);
        if (m_whoQueries.IsOffered() && m_caps.IsAcknowledged(ECap::AwayNotify))
            m_whoQueries.Joined(channel);
        m_session.RunJoinEvents(channel);
        return;
    }
    if (kind != ChatWindowKind::Channel)
        return;
    const QString& nick = line.source.Nick();
    const QString account = extended && line.Param(1) != u"*" ? line.Param(1) : QString();
    const std::optional<QString> batch = line.Tag(u"batch");
    if (m_batches.KindOf(batch) == CBatches::EKind::Netjoin) {
        m_batches.Fold(*batch, channel, nick);
    } else {
        QString text = FormatJoinText(nick, line.source.GetUserHost(), channel);
        if (extended)
            text += FormatJoinDetails(account, line.Param(2));
        m_session.AddWindowLine(channel, text, theSettings.JoinColor);
    }
    // A server that repeats a join must not list the member twice.
    if (!m_session.HasMember(channel, nick))
        m_session.AddMember(channel, nick);
    if (!extended)
        return;
    if (SMemberState* state = MemberState(nick)) {
        state->account = CMemberStates::Bounded(account);
        state->realName = CMemberStates::Bounded(line.Param(2));
        state->userHost = CMemberStates::Bounded(line.source.GetUserHost());
    }
}

// :bob!b@host PART #a :bye
void CServerLines::OnPart(const SServerLine& line)
{
    const QString channel = line.Param(0);
    const bool isChannel = m_session.FindWindowKind(channel) == ChatWindowKind::Channel;
    if (line.source.Nick() == m_session.OwnNick()) {
        // Only a channel window: Status and Debug are never closed.
        if (isChannel)
            m_session.CloseWindow(channel);
        ForgetAbsentMembers();
        return;
    }
    if (!isChannel)
        return;
    const QString& nick = line.source.Nick();
    m_session.AddWindowLine(channel,
                            FormatPartText(nick, line.source.GetUserHost(), channel, line.Param(1)),
                            theSettings.PartColor);
    m_session.RemoveMember(channel, nick);
    MemberLeft(nick);
}

// :op!o@host KICK #a bob :behave
void CServerLines::OnKick(const SServerLine& line)
{
    const QString channel = line.Param(0);
    if (m_session.FindWindowKind(channel) != ChatWindowKind::Channel)
        return;
    const QString victim = line.Param(1);
    m_session.AddWindowLine(channel, FormatKickText(line.source.Nick(), victim, line.Param(2)),
                            theSettings.ModeColor);
    m_session.RemoveMember(channel, victim);
    if (victim == m_session.OwnNick()) {
        m_session.CloseWindow(channel);
        ForgetAbsentMembers();
    } else {
        MemberLeft(victim);
    }
}

// :bob!b@host QUIT :Ping timeout
void CServerLines::OnQuit(const SServerLine& line)
{
    const QString& nick = line.source.Nick();
    if (nick == m_session.OwnNick())
        return;
    // Inside a netsplit each window gets one line for all who left, at its end.
    const std::optional<QString> batch = line.Tag(u"batch");
    const bool folded = m_batches.KindOf(batch) == CBatches::EKind::Netsplit;
    const QString text =
        folded ? QString() : FormatQuitText(nick, line.source.GetUserHost(), line.Param(0));
    const auto show = [&](const QString& window) {
        if (folded)
            m_batches.Fold(*batch, window, nick);
        else
            m_session.AddWindowLine(window, text, theSettings.PartColor);
    };
    for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
        if (window.kind == ChatWindowKind::Channel && m_session.HasMember(window.name, nick)) {
            show(window.name);
            m_session.RemoveMember(window.name, nick);
        } else if (IsQueryOf(window, nick)) {
            show(window.name);
        }
    }
    m_members.Forget(nick);
}

// :bob!b@host NICK :robert (also NICK robert)
void CServerLines::OnNick(const SServerLine& line)
{
    const QString oldNick = line.source.Nick();
    const QString newNick = line.Param(0);
    const QString text = FormatNickText(oldNick, newNick);
    for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
        if (window.kind == ChatWindowKind::Channel && m_session.HasMember(window.name, oldNick)) {
            m_session.AddWindowLine(window.name, text, theSettings.ModeColor);
            RenameMember(window.name, oldNick, newNick);
        } else if (IsQueryOf(window, oldNick)) {
            m_session.AddWindowLine(window.name, text, theSettings.ModeColor);
            m_session.RenameWindow(window.name, newNick);
        }
    }
    m_members.Rename(oldNick, newNick.left(CMemberStates::kMaxText));
    if (oldNick == m_session.OwnNick())
        m_session.SetOwnNick(newNick);
}

// The member leaves and comes back under the new nick, at the end of the
// member list, keeping its prefix modes.
void CServerLines::RenameMember(const QString& channel, const QString& oldNick,
                                const QString& newNick)
{
    // The modes have to be read before the member is removed, since the new entry starts without
    // them. No value means that the nick is not in this channel, and then nothing is added.
    const std::optional<std::uint32_t> modes = m_session.MemberModes(channel, oldNick);
    if (!modes)
        return;
    m_session.RemoveMember(channel, oldNick);
    m_session.AddMember(channel, newNick);
    if (m_session.SetMemberModes(channel, newNick, *modes))
        m_session.RebuildMemberList(channel);
}

// :op!o@host MODE #a +ov alice bob, :me MODE me :+i
void CServerLines::OnMode(const SServerLine& line)
{
    const QString target = line.Param(0);
    const QStringList modes = line.params.mid(1);
    const std::optional<ChatWindowKind> kind = m_session.FindWindowKind(target);
    if (!kind) {
        m_session.AddStatusLine(FormatModeText(line.source.Nick(), modes.join(u' ')),
                                theSettings.ModeColor);
        return;
    }
    if (*kind != ChatWindowKind::Channel)
        return;
    m_session.AddWindowLine(target, FormatModeText(line.source.GetSourceName(), modes.join(u' ')),
                            theSettings.ModeColor);
    ApplyPrefixModes(target, modes);
}

// "+ov alice bob": o and v are prefix modes for the words in turn; b, e, k
// and l use up a word whatever their sign.
void CServerLines::ApplyPrefixModes(const QString& channel, const QStringList& modes)
{
    const QString letters = m_session.PrefixLetters();
    bool plus = true;
    qsizetype next = 1;
    for (const QChar letter : modes.value(0)) {
        if (letter == u'+')
            plus = true;
        else if (letter == u'-')
            plus = false;
        if (TakesParameter(letter))
            ++next;
        const qsizetype bit = letters.indexOf(letter);
        if (bit < 0)
            continue;
        const QString member = modes.value(next++);
        if (const std::optional<std::uint32_t> mask = m_session.MemberModes(channel, member)) {
            const std::uint32_t flag = bit < 32 ? 1u << bit : 0u;
            m_session.SetMemberModes(channel, member, plus ? (*mask | flag) : (*mask & ~flag));
        }
        m_session.RebuildMemberList(channel);
    }
}

// :bob!b@host TOPIC #a :new topic
void CServerLines::OnTopicChange(const SServerLine& line)
{
    const QString channel = line.Param(0);
    if (m_session.FindWindowKind(channel) == ChatWindowKind::Channel)
        m_session.AddWindowLine(channel, FormatTopicChangeText(line.source.Nick(), line.Param(1)),
                                theSettings.ModeColor);
}

// :bob!b@host INVITE me #a; with invite-notify also :bob!b@host INVITE carol #a
void CServerLines::OnInvite(const SServerLine& line)
{
    if (m_caps.IsAcknowledged(ECap::InviteNotify)) {
        const QString invited = line.Param(0);
        if (!SameNick(invited, m_session.OwnNick(), m_session.CaseMapping())) {
            // Told to the channel's members; nowhere else to show it.
            const QString channel = line.Param(1);
            if (m_session.FindWindowKind(channel) == ChatWindowKind::Channel)
                m_session.AddWindowLine(
                    channel, FormatMemberInviteText(line.source.Nick(), invited, channel),
                    theSettings.ModeColor);
            return;
        }
    }
    m_session.AddStatusLine(FormatInviteText(line.source.Nick(), line.Param(1)),
                            theSettings.ModeColor);
}

// BATCH +x netsplit irc.a irc.b ... BATCH -x
void CServerLines::OnBatch(const SServerLine& line)
{
    // Only a server that was asked for batches has any.
    if (!m_caps.IsAcknowledged(ECap::Batch)) {
        OnUnknownCommand(line);
        return;
    }
    const QStringList& params = line.params;
    const QString reference = params.value(0);
    if (reference.startsWith(u'+')) {
        if (params.value(1) == u"soju.im/bouncer-networks"_s && HearsBouncerNetworks())
            m_bouncer.StartListing(reference.mid(1));
        for (const CBatches::SFolded& folded :
             m_batches.Open(reference.mid(1), params.value(1), params.value(2), params.value(3)))
            ShowFolded(folded);
        // An answer whose batch the server left open and the new one pushed out ends here.
        for (const CChatHistory::SAnswer& answer :
             m_history.EndClosedBatches([this](const QString& ref) {
                 return m_batches.KindOf(ref) == CBatches::EKind::ChatHistory;
             }))
            HistoryAnswered(answer);
        if (m_batches.KindOf(reference.mid(1)) == CBatches::EKind::ChatHistory)
            m_history.BatchOpened(reference.mid(1), params.value(2));
        SendQueuedHistory();
    } else if (reference.startsWith(u'-')) {
        if (m_batches.KindOf(reference.mid(1)) == CBatches::EKind::ChatHistory) {
            if (const std::optional<CChatHistory::SAnswer> answer =
                    m_history.BatchClosed(reference.mid(1)))
                HistoryAnswered(*answer);
        }
        if (m_bouncer.IsListing(reference.mid(1))) {
            for (const SBouncerChange& removed : m_bouncer.EndListing())
                BouncerNetworkChanged(removed);
        }
        if (const std::optional<CBatches::SFolded> folded = m_batches.Close(reference.mid(1)))
            ShowFolded(*folded);
        SendQueuedHistory();
    }
}

void CServerLines::ShowFolded(const CBatches::SFolded& folded)
{
    // The same fold serves both kinds; this one flag picks the wording and the colour. A window's
    // count can be larger than its list of nicks, which the text then marks.
    const bool split = folded.kind == CBatches::EKind::Netsplit;
    for (const CBatches::SWindowFold& window : folded.windows) {
        const QString text =
            split ? FormatNetsplitText(folded.from, folded.to, window.count, window.nicks)
                  : FormatNetjoinText(folded.from, folded.to, window.count, window.nicks);
        m_session.AddWindowLine(window.window, text,
                                split ? theSettings.PartColor : theSettings.JoinColor);
    }
}
