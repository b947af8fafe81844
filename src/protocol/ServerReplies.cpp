#include "CServerLines.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ISession.h"
#include "TextCompare.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Later than this the local calendar has no four-digit year.
constexpr std::int64_t kLastSecondOfYear9999 = 253402300799;

void ReadISupportWord(const QString& word, ISession& session)
{
    if (word.startsWith(u"CHANTYPES="_s))
        session.SetChannelTypes(word.mid(word.indexOf(u'=') + 1));
    if (word.startsWith(u"PREFIX="_s)) {
        const qsizetype close = word.indexOf(u')');
        const QString symbols = close < 0 ? word : word.mid(close + 1);
        // indexOf gives -1 without "(", so the letters then start at the word's start.
        const QString letters = word.mid(word.indexOf(u'(') + 1, symbols.size());
        session.SetPrefixes(symbols, letters);
    }
    if (word.startsWith(u"CASEMAPPING="_s))
        session.SetCaseMapping(CaseMappingFromToken(QStringView(word).mid(word.indexOf(u'=') + 1)));
}

} // namespace

// :srv 001 me :Welcome to the network me!u@host
void CServerLines::OnWelcome(const SServerLine& line)
{
    m_session.SetOwnNick(line.target);
    m_session.Welcomed();
    if (theSettings.RejoinOnConnect) {
        for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
            if (window.kind == ChatWindowKind::Channel)
                m_session.SendLine(u"JOIN "_s + window.name);
        }
    }
    m_session.AddStatusLine(line.Param(0), theSettings.ForegroundColor);
    m_session.RunConnectEvents();
    if (theSettings.CheckForUpdates)
        m_session.QuietUpdateCheck();
}

// :srv 004 me irc.srv ircd-1.0 iow ovb
void CServerLines::OnMyInfo(const SServerLine& line)
{
    m_session.AddStatusLine(line.ParamText(), theSettings.ForegroundColor);
}

// :srv 005 me CHANTYPES=#& PREFIX=(ov)@+ NETWORK=Example :are supported by this server
void CServerLines::OnISupport(const SServerLine& line)
{
    m_session.AddStatusLine(line.ParamText(), theSettings.ForegroundColor);
    // The text that says these are supported comes last, after " :".
    for (const QString& word :
         line.params.first(line.ParamCount() - (line.lastIsTrailing ? 1 : 0))) {
        ReadISupportWord(word, m_session);
        if (word == u"MONITOR"_s || word.startsWith(u"MONITOR="_s))
            m_monitor.Offered(QStringView(word).mid(8));
        if (word == u"WHOX"_s || word.startsWith(u"WHOX="_s))
            m_whoQueries.Offered();
        if (word.startsWith(u"CHATHISTORY="_s) || word.startsWith(u"draft/CHATHISTORY="_s))
            m_history.SetServerLimit(word.section(u'=', 1).toInt());
        if (word == u"BOUNCER_NETID"_s || word.startsWith(u"BOUNCER_NETID="_s))
            m_bouncer.SetServerBound();
    }
}

// :srv 252 me 3 :operator(s) online
void CServerLines::OnWordAndTrailing(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u' ' + line.Param(1), theSettings.ForegroundColor);
}

// :srv 301 me bob :gone fishing
void CServerLines::OnAway(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u" is away: "_s + line.Param(1),
                            theSettings.ForegroundColor);
}

// :srv 303 me :alice bob
void CServerLines::OnIson(const SServerLine& line)
{
    m_session.KeepAliveAnswered();
    const QStringList online = line.Param(0).split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < m_session.NotifyCount(); ++i) {
        const QString name = m_session.NotifyName(i);
        // The server tells about these itself, and they were not asked about.
        if (m_monitor.IsWatched(name))
            continue;
        bool found = false;
        for (const QString& word : online)
            found = found || TextEqualsNoCase(word, name);
        const bool wasOnline = m_session.IsNotifyOnline(i);
        if (found && !wasOnline) {
            m_session.SetNotifyOnline(i, true);
            m_session.AddStatusLine(FormatNotifyOnText(name), theSettings.NoticeColor);
        } else if (!found && wasOnline) {
            m_session.SetNotifyOnline(i, false);
            m_session.AddStatusLine(FormatNotifyOffText(name), theSettings.NoticeColor);
        }
    }
}

// :srv 311 me bob b host.example * :Bob Real (314 alike for WHOWAS)
void CServerLines::OnWhoisUser(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u" is "_s + line.Param(1) + u'@' + line.Param(2) +
                                u" - "_s + line.Param(4),
                            theSettings.ForegroundColor);
}

// :srv 312 me bob irc.example.org :The server
void CServerLines::OnWhoisServer(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u" is using "_s + line.Param(1) + u" - "_s +
                                line.Param(2),
                            theSettings.ForegroundColor);
}

// :srv 317 me bob 3661 1230000000 :seconds idle, signon time
void CServerLines::OnWhoisIdle(const SServerLine& line)
{
    bool isNumber = false;
    std::int64_t seconds = line.Param(1).toLongLong(&isNumber);
    if (!isNumber)
        seconds = 0;
    m_session.AddStatusLine(line.Param(0) + u" is idle since "_s + FormatIdleDuration(seconds) +
                                u" - Signed on at "_s + line.Param(2),
                            theSettings.ForegroundColor);
}

// :srv 319 me bob :@#a +#b
void CServerLines::OnWhoisChannels(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u" is on "_s + line.Param(1),
                            theSettings.ForegroundColor);
}

// :srv 332 me #a :the topic
void CServerLines::OnTopic(const SServerLine& line)
{
    const QString channel = line.Param(0);
    if (m_session.FindWindowKind(channel) == ChatWindowKind::Channel)
        m_session.AddWindowLine(channel, FormatTopicText(line.Param(1)), theSettings.ModeColor);
}

// :srv 333 me #a alice 1230000000
void CServerLines::OnTopicSetBy(const SServerLine& line)
{
    const QString channel = line.Param(0);
    if (m_session.FindWindowKind(channel) != ChatWindowKind::Channel)
        return;
    bool isNumber = false;
    const qulonglong seconds = line.Param(2).toULongLong(&isNumber);
    const std::int64_t time =
        isNumber && seconds <= kLastSecondOfYear9999 ? static_cast<std::int64_t>(seconds) : 0;
    m_session.AddWindowLine(channel, FormatTopicSetByText(line.Param(1), FormatLocalTime(time)),
                            theSettings.ModeColor);
}

// :srv 353 me = #a :@op +voice nick
void CServerLines::OnNames(const SServerLine& line)
{
    const QString channel = line.Param(1);
    if (m_session.FindWindowKind(channel) == ChatWindowKind::Channel)
        m_session.AppendNames(channel, line.Param(2));
}

// :srv 366 me #a :End of /NAMES list.
void CServerLines::OnEndOfNames(const SServerLine& line)
{
    const QString channel = line.Param(0);
    if (m_session.FindWindowKind(channel) != ChatWindowKind::Channel)
        return;
    m_session.CommitNames(channel);
    // A new list may leave out members no part or quit took away.
    ForgetAbsentMembers();
    if (m_whoQueries.NamesEnded(channel))
        AskWhoIsAway(channel);
    if (m_history.NamesEnded(channel))
        AskHistory(channel);
}

// :srv 433 * tarvouser :Nickname is already in use
void CServerLines::OnNickInUse(const SServerLine& line)
{
    m_session.AddStatusLine(line.Param(0) + u" - "_s + line.Param(1), theSettings.ForegroundColor);
    const int tried = m_session.NickFallbackCount();
    if (tried > 8)
        return;
    // Nick1 comes first even when it was the nick refused.
    const QString nick = m_session.NetworkSettings().Nick(tried + 1);
    m_session.SetNickFallbackCount(tried + 1);
    m_session.SendLine(u"NICK "_s + nick);
    m_session.AddStatusLine(u"Changing nick to "_s + nick, theSettings.ForegroundColor);
}

// :srv 730 me :bob!b@host,alice!a@host
void CServerLines::OnMonitorOnline(const SServerLine& line)
{
    if (m_monitor.InUse())
        m_monitor.Online(line);
    else
        OnOtherNumeric(line);
}

// :srv 731 me :bob,alice
void CServerLines::OnMonitorOffline(const SServerLine& line)
{
    if (m_monitor.InUse())
        m_monitor.Offline(line);
    else
        OnOtherNumeric(line);
}

// :srv 734 me 100 bob,alice :Monitor list is full.
void CServerLines::OnMonitorFull(const SServerLine& line)
{
    // The names refused stay on ISON, which the user never notices.
    if (m_monitor.InUse())
        m_monitor.ListFull(line);
    else
        OnOtherNumeric(line);
}

// MARKREAD #a timestamp=2026-12-16T10:00:00.000Z: read that far on some
// device of the account, this one included. "*" says nothing is read yet.
void CServerLines::OnMarkRead(const SServerLine& line)
{
    if (!m_caps.IsAcknowledged(ECap::ReadMarker)) {
        OnUnknownCommand(line);
        return;
    }
    const QString window = line.Param(0);
    const std::optional<qint64> instant = CReadMarkers::ParseTimestamp(line.Param(1));
    // Only windows the user has: the server cannot make the table grow.
    if (!instant || window.isEmpty() || !m_session.FindWindowKind(window))
        return;
    if (m_readMarkers.Received(window, *instant))
        m_session.ReadElsewhere(window, *instant);
}

// :srv 376 me :End of MOTD command (422 when there is none).
void CServerLines::OnEndOfMotd(const SServerLine& line)
{
    OnOtherNumeric(line);
    CatchUpQueries();
    ListBouncerNetworks();
}

// FAIL BOUNCER INVALID_NETID BIND 7 :Invalid network ID
void CServerLines::OnFail(const SServerLine& line)
{
    if (line.Param(0) == u"CHATHISTORY" && HistoryOffered()) {
        OnHistoryFail(line);
        return;
    }
    m_session.AddStatusLine(
        u"%1 failed (%2): %3"_s.arg(line.Param(0), line.Param(1), line.Trailing()),
        theSettings.PartColor);
}

// :srv 900 me me!u@host mine :You are now logged in as mine
void CServerLines::OnLoggedIn(const SServerLine& line)
{
    // After the target: the mask, the account, the text.
    m_ownAccount = CMemberStates::Bounded(line.Param(1));
    OnOtherNumeric(line);
}

// :srv 901 me me!u@host :You are now logged out
void CServerLines::OnLoggedOut(const SServerLine& line)
{
    m_ownAccount.clear();
    OnOtherNumeric(line);
}
