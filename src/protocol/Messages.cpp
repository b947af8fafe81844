#include "CServerLines.h"

#include "CSettings.h"
#include "CTokenizer.h"
#include "EventTexts.h"
#include "ISession.h"
#include "Mentions.h"
#include "VersionString.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QChar kCtcpMark = u'\x01';

} // namespace

bool CServerLines::IsChannelName(const QString& name) const
{
    return !name.isEmpty() && m_session.ChannelTypes().contains(name.front());
}

bool CServerLines::IsMention(const QString& window, bool inChannel, const QString& sender,
                             const QString& text) const
{
    // Nothing to show for a line the user is reading, and no need to look
    // through every line of a flood the user is watching. Nor for history:
    // it was news when it was said.
    if (m_historyLine || m_session.IsWatched(window))
        return false;
    const QString& own = m_session.OwnNick();
    const ECaseMapping mapping = m_session.CaseMapping();
    // Our own lines echoed back are never for us.
    if (SameNick(sender, own, mapping))
        return false;
    // A query holds only what was sent to the user alone.
    return !inChannel || MentionsNick(text, own, mapping);
}

bool CServerLines::IsChatWindow(const QString& name) const
{
    const std::optional<ChatWindowKind> kind = m_session.FindWindowKind(name);
    return kind == ChatWindowKind::Channel || kind == ChatWindowKind::Query;
}

bool CServerLines::IsOwnEcho(const SServerLine& line) const
{
    const ECaseMapping mapping = m_session.CaseMapping();
    if (!(m_caps.IsAcknowledged(ECap::EchoMessage) || m_caps.IsAcknowledged(ECap::SelfMessage)) ||
        !SameNick(line.source.Nick(), m_session.OwnNick(), mapping))
        return false;
    // A line of the past may come from someone who held the nick then.
    const std::optional<QString> account = line.Tag(u"account");
    return !account || m_ownAccount.isEmpty() || SameNick(*account, m_ownAccount, mapping);
}

bool CServerLines::IsNickTarget(const QString& target) const
{
    return !target.isEmpty() && !IsChannelName(target) && target.front() != u'$' &&
           !m_session.PrefixSymbols().contains(target.front());
}

// :me!u@host PRIVMSG #a :hi, the server's echo of what the user said, or
// what the user said from another client of a bouncer: shown now, once, in
// the channel or the query window of its target.
void CServerLines::OnOwnMessage(const SServerLine& line)
{
    const QString target = line.Param(0);
    const QString trailing = line.Param(1);
    const QString& own = m_session.OwnNick();
    QString text = FormatMessageText(own, trailing);
    std::int32_t colour = theSettings.ForegroundColor;
    if (trailing.startsWith(kCtcpMark)) {
        // Of the own CTCP lines only an action is shown; the others are never answered.
        const QString body = trailing.size() < 2 ? QString() : trailing.mid(1, trailing.size() - 2);
        if (CTokenizer(body).GetToken(u' ', 0) != u"ACTION"_s)
            return;
        text = FormatActionText(own, body.mid(7));
        colour = theSettings.ActionColor;
    }
    std::optional<ChatWindowKind> kind = m_session.FindWindowKind(target);
    // A /msg typed here has never opened or filled a window (it may hold a
    // password), but without the echo the line was another client's, which
    // chose to say it: its query window opens as for a line from that nick.
    if (!kind && !m_caps.IsAcknowledged(ECap::EchoMessage) && IsNickTarget(target)) {
        m_session.OpenWindow(ChatWindowKind::Query, target);
        kind = m_session.FindWindowKind(target);
    }
    if (kind == ChatWindowKind::Channel || kind == ChatWindowKind::Query)
        m_session.AddOwnWindowLine(target, text, colour);
}

// :bob!b@host PRIVMSG #a :hello, :bob!b@host PRIVMSG me :hi there
void CServerLines::OnPrivmsg(const SServerLine& line)
{
    if (IsOwnEcho(line)) {
        OnOwnMessage(line);
        return;
    }
    const QString trailing = line.Param(1);
    if (trailing.startsWith(kCtcpMark)) {
        OnCtcp(line);
        return;
    }
    const QString target = line.Param(0);
    const QString& nick = line.source.Nick();
    const QString text = FormatMessageText(nick, trailing);
    if (const std::optional<ChatWindowKind> kind = m_session.FindWindowKind(target)) {
        // Status and Debug never take a message.
        if (kind == ChatWindowKind::Channel || kind == ChatWindowKind::Query) {
            m_session.AddWindowLine(target, text, theSettings.ForegroundColor);
            if (IsMention(target, kind == ChatWindowKind::Channel, nick, trailing))
                m_session.Mentioned(target, nick, trailing);
        }
        return;
    }
    // A private message: to the sender's window, whatever its kind.
    if (!m_session.FindWindowKind(nick))
        m_session.OpenWindow(ChatWindowKind::Query, nick);
    m_session.AddWindowLine(nick, text, theSettings.ForegroundColor);
    if (IsMention(nick, m_session.FindWindowKind(nick) == ChatWindowKind::Channel, nick, trailing))
        m_session.Mentioned(nick, nick, trailing);
}

// :bob!b@host PRIVMSG #a :\x01ACTION waves\x01
void CServerLines::OnCtcp(const SServerLine& line)
{
    const QString trailing = line.Param(1);
    // The last character goes whatever it is, so a request without its
    // closing mark loses a real one.
    const QString body = trailing.size() < 2 ? QString() : trailing.mid(1, trailing.size() - 2);
    const CTokenizer request(body);
    const QString verb = request.GetToken(u' ', 0);
    const QString& nick = line.source.Nick();
    // A request of the past is neither answered nor shown.
    if (m_historyLine && verb != u"ACTION"_s)
        return;

    if (verb == u"ACTION"_s) {
        const QString target = line.Param(0);
        const QString window = IsChannelName(target) ? target : nick;
        // An action never opens a query window.
        const std::optional<ChatWindowKind> kind = m_session.FindWindowKind(window);
        if (kind == ChatWindowKind::Channel || kind == ChatWindowKind::Query) {
            const QString action = body.mid(7);
            m_session.AddWindowLine(window, FormatActionText(nick, action),
                                    theSettings.ActionColor);
            if (IsMention(window, kind == ChatWindowKind::Channel, nick, action))
                m_session.Mentioned(window, nick, action);
        }
    } else if (body == u"VERSION"_s) {
        // Only the bare request: the answer begins with VERSION as well, and
        // two clients would answer each other's answers without end.
        if (m_ctcpAnswers.TakeAnswer())
            m_session.SendLine(u"PRIVMSG "_s + nick + u" :"_s + kCtcpMark + u"VERSION Tarvo:"_s +
                               VersionString() + u":PocketPC"_s + kCtcpMark);
    } else if (verb == u"PING"_s) {
        if (m_ctcpAnswers.TakeAnswer())
            m_session.SendLine(u"NOTICE "_s + nick + u" :"_s + kCtcpMark + u"PING "_s +
                               request.GetToken(u' ', 1) + kCtcpMark);
        m_session.AddStatusLine(u'[' + nick + u" PING]"_s, theSettings.ActionColor);
    } else {
        m_session.AddStatusLine(u'[' + nick + u' ' + verb + u"] "_s + request.GetRest(u' '),
                                theSettings.ActionColor);
    }
}

// :irc.srv NOTICE * :*** Looking up your hostname, :bob!b@host NOTICE #a :hi all
void CServerLines::OnNotice(const SServerLine& line)
{
    const QString target = line.Param(0);
    const QString text = line.Param(1);
    const QString source = line.source.GetSourceName();
    const bool own = IsOwnEcho(line);
    // The echo of a CTCP answer the program sent by itself.
    if (own && text.startsWith(kCtcpMark))
        return;
    if (target == m_session.OwnNick()) {
        m_session.AddStatusLine(source.isEmpty() ? text : u'-' + source + u"- "_s + text,
                                theSettings.NoticeColor);
        return;
    }
    const QString shown = u'-' + source + u" -> "_s + target + u"- "_s + text;
    if (!m_session.FindWindowKind(target))
        m_session.AddStatusLine(shown, theSettings.NoticeColor);
    else if (IsChatWindow(target) && own)
        m_session.AddOwnWindowLine(target, shown, theSettings.NoticeColor);
    else if (IsChatWindow(target))
        m_session.AddWindowLine(target, shown, theSettings.NoticeColor);
}
