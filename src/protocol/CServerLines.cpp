#include "CServerLines.h"

#include "CSettings.h"
#include "ISession.h"
#include "LocalClock.h"

#include <QDateTime>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// A numeric row's number, read as the line's number is: from its first three characters.
constexpr int NumberOf(QStringView name)
{
    return (name[0].unicode() - u'0') * 100 + (name[1].unicode() - u'0') * 10 +
           (name[2].unicode() - u'0');
}

constexpr bool IsNumericName(QStringView name)
{
    return !name.isEmpty() && name[0] >= u'0' && name[0] <= u'9';
}

} // namespace

const CServerLines::SHandler& CServerLines::FindHandler(const SServerLine& line)
{
    // One row per command or numeric reply: the parameters its handler needs
    // (each it reads that the protocol does not make optional; a numeric's
    // target not counted) and the wire form. Numerics are matched by number,
    // names exactly and case-sensitively.
    // clang-format off
    static constexpr std::array kServerCommands{
        SHandler{u"001",      1, &CServerLines::OnWelcome},         // :s 001 me :Welcome to IRC
        SHandler{u"004",      4, &CServerLines::OnMyInfo},          // :s 004 me s ircd-1 iow ov
        SHandler{u"005",      1, &CServerLines::OnISupport},        // :s 005 me PREFIX=(ov)@+ :ok
        SHandler{u"042",      2, &CServerLines::OnWordAndTrailing}, // :s 042 me 0AB1CD :your ID
        SHandler{u"252",      2, &CServerLines::OnWordAndTrailing}, // :s 252 me 3 :operators online
        SHandler{u"253",      2, &CServerLines::OnWordAndTrailing}, // :s 253 me 1 :unknown connections
        SHandler{u"254",      2, &CServerLines::OnWordAndTrailing}, // :s 254 me 12 :channels formed
        SHandler{u"301",      2, &CServerLines::OnAway},            // :s 301 me bob :gone fishing
        SHandler{u"303",      1, &CServerLines::OnIson},            // :s 303 me :alice bob
        SHandler{u"311",      5, &CServerLines::OnWhoisUser},       // :s 311 me bob b host * :Bob B
        SHandler{u"312",      3, &CServerLines::OnWhoisServer},     // :s 312 me bob irc.s :Info
        SHandler{u"314",      5, &CServerLines::OnWhoisUser},       // :s 314 me bob b host * :Bob B
        SHandler{u"317",      3, &CServerLines::OnWhoisIdle},       // :s 317 me bob 61 1230000000 :idle
        SHandler{u"315",      1, &CServerLines::OnEndOfWho},        // :s 315 me #a :End of WHO
        SHandler{u"319",      2, &CServerLines::OnWhoisChannels},   // :s 319 me bob :@#a +#b
        SHandler{u"332",      2, &CServerLines::OnTopic},           // :s 332 me #a :the topic
        SHandler{u"333",      3, &CServerLines::OnTopicSetBy},      // :s 333 me #a alice 1230000000
        SHandler{u"353",      3, &CServerLines::OnNames},           // :s 353 me = #a :@op +v nick
        SHandler{u"354",      4, &CServerLines::OnWhoxReply},       // :s 354 me 152 bob G bobacct
        SHandler{u"366",      1, &CServerLines::OnEndOfNames},      // :s 366 me #a :End of NAMES
        SHandler{u"376",      1, &CServerLines::OnEndOfMotd},       // :s 376 me :End of MOTD
        SHandler{u"422",      1, &CServerLines::OnEndOfMotd},       // :s 422 me :MOTD missing
        SHandler{u"433",      2, &CServerLines::OnNickInUse},       // :s 433 * me :Nickname in use
        SHandler{u"730",      1, &CServerLines::OnMonitorOnline},   // :s 730 me :bob!b@h,alice!a@h
        SHandler{u"731",      1, &CServerLines::OnMonitorOffline},  // :s 731 me :bob,alice
        SHandler{u"734",      2, &CServerLines::OnMonitorFull},     // :s 734 me 100 bob :List is full
        SHandler{u"900",      2, &CServerLines::OnLoggedIn},        // :s 900 me me!u@h acct :Logged in
        SHandler{u"901",      0, &CServerLines::OnLoggedOut},       // :s 901 me me!u@h :Logged out
        SHandler{u"902",      1, &CServerLines::OnSaslEnd},         // :s 902 me :You must use a nick
        SHandler{u"903",      1, &CServerLines::OnSaslEnd},         // :s 903 me :SASL successful
        SHandler{u"904",      1, &CServerLines::OnSaslEnd},         // :s 904 me :SASL failed
        SHandler{u"905",      1, &CServerLines::OnSaslEnd},         // :s 905 me :SASL message too long
        SHandler{u"906",      1, &CServerLines::OnSaslEnd},         // :s 906 me :SASL aborted
        SHandler{u"907",      1, &CServerLines::OnSaslEnd},         // :s 907 me :Already authenticated
        SHandler{u"908",      2, &CServerLines::OnSaslEnd},         // :s 908 me PLAIN :are available
        SHandler{u"JOIN",     1, &CServerLines::OnJoin},            // :bob!b@h JOIN :#a
        SHandler{u"PART",     1, &CServerLines::OnPart},            // :bob!b@h PART #a :bye
        SHandler{u"KICK",     2, &CServerLines::OnKick},            // :op!o@h KICK #a bob :behave
        SHandler{u"QUIT",     0, &CServerLines::OnQuit},            // :bob!b@h QUIT :Ping timeout
        SHandler{u"NICK",     1, &CServerLines::OnNick},            // :bob!b@h NICK :robert
        SHandler{u"MODE",     2, &CServerLines::OnMode},            // :op!o@h MODE #a +ov al bob
        SHandler{u"TOPIC",    2, &CServerLines::OnTopicChange},     // :bob!b@h TOPIC #a :new topic
        SHandler{u"INVITE",   2, &CServerLines::OnInvite},          // :bob!b@h INVITE me #a
        SHandler{u"AWAY",     0, &CServerLines::OnAwayNotify},      // :bob!b@h AWAY :gone fishing
        SHandler{u"ACCOUNT",  1, &CServerLines::OnAccount},         // :bob!b@h ACCOUNT bobacct
        SHandler{u"CHGHOST",  2, &CServerLines::OnChgHost},         // :bob!b@h CHGHOST b2 new.host
        SHandler{u"SETNAME",  1, &CServerLines::OnSetName},         // :bob!b@h SETNAME :Bob B
        SHandler{u"BATCH",    1, &CServerLines::OnBatch},           // BATCH +x netsplit irc.a irc.b
        SHandler{u"MARKREAD", 2, &CServerLines::OnMarkRead},        // MARKREAD #a timestamp=2026-...Z
        SHandler{u"FAIL",     3, &CServerLines::OnFail},            // FAIL CHATHISTORY X LATEST #a :no
        SHandler{u"PRIVMSG",  2, &CServerLines::OnPrivmsg},         // :bob!b@h PRIVMSG #a :hello
        SHandler{u"NOTICE",   2, &CServerLines::OnNotice},          // :s NOTICE me :*** Looking up
        SHandler{u"ERROR",    1, &CServerLines::OnError},           // ERROR :Closing Link: me
        SHandler{u"PING",     1, &CServerLines::OnPing},            // PING :irc.example.org
        SHandler{u"PONG",     0, &CServerLines::OnPong},            // :s PONG s :tarvo
        SHandler{u"CAP",      3, &CServerLines::OnCap},             // :s CAP * LS :multi-prefix
        SHandler{u"AUTHENTICATE", 1, &CServerLines::OnAuthenticate}, // AUTHENTICATE +
        SHandler{u"BOUNCER",  3, &CServerLines::OnBouncer},         // BOUNCER NETWORK 7 name=x
    };
    // clang-format on
    // What no row names: :s 372 me :- MOTD, :s WALLOPS :hi
    static constexpr SHandler kOtherNumeric{u"", 0, &CServerLines::OnOtherNumeric};
    static constexpr SHandler kUnknownCommand{u"", 0, &CServerLines::OnUnknownCommand};

    if (line.IsNumeric()) {
        const std::optional<int> number = line.Number();
        for (const SHandler& row : kServerCommands) {
            if (number && IsNumericName(row.name) && NumberOf(row.name) == *number)
                return row;
        }
        return kOtherNumeric;
    }
    for (const SHandler& row : kServerCommands) {
        if (row.name == line.command)
            return row;
    }
    return kUnknownCommand;
}

void CServerLines::Handle(const QString& line)
{
    // An empty message is ignored, so a flood of them costs nothing.
    if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' '; }))
        return;
    const SServerLine parsed = SServerLine::Parse(line);
    QString echo;
    echo.reserve(line.size() + 5);
    // A SCRAM message with its salt and the server's proof would let a
    // reader of Debug or its log try passwords: only "+" is shown.
    const bool secret = parsed.command == u"AUTHENTICATE" && parsed.Param(0) != u"+";
    echo.append(u"[<<] ").append(secret ? u"AUTHENTICATE ****"_s : line);
    m_session.AddDebugLine(echo, theSettings.ForegroundColor);
    // Debug's echo above keeps the time the line arrived; the line itself
    // takes the server's time when it gives one.
    std::optional<CLineTimeScope> lineTime;
    if (m_caps.IsAcknowledged(ECap::ServerTime) || m_caps.IsAcknowledged(ECap::ServerTimeIso)) {
        if (const std::optional<qint64> instant = parsed.ServerInstant()) {
            lineTime.emplace(QDateTime::fromMSecsSinceEpoch(*instant).time(), instant);
            m_readMarkers.ServerTimeSeen(*instant);
        }
    }
    const SHandler& row = FindHandler(parsed);
    // A line too short for its handler is shown as one nothing handles.
    if (parsed.ParamCount() < row.minParams) {
        if (parsed.IsNumeric())
            OnOtherNumeric(parsed);
        else
            OnUnknownCommand(parsed);
        m_session.ClearShownActivity();
        return;
    }
    if (m_caps.IsAcknowledged(ECap::LabeledResponse) && ShowRefusalWhereTyped(parsed)) {
        m_session.ClearShownActivity();
        return;
    }
    // History is told apart only where it was asked for.
    if (const std::optional<QString> batch = parsed.Tag(u"batch");
        batch && parsed.command != u"BATCH" && HistoryOffered() &&
        m_batches.KindOf(batch) == CBatches::EKind::ChatHistory) {
        HandleHistoryLine(parsed, *batch);
        m_session.ClearShownActivity();
        return;
    }
    // What the window a line goes to holds newest, for the next request.
    if (HistoryOffered()) {
        m_lineMsgid = parsed.Tag(u"msgid").value_or(QString());
        m_lineTime = LineDateTime(parsed);
    }
    (this->*row.handler)(parsed);
    m_lineMsgid.clear();
    m_lineTime = QDateTime();
    // After the handler: a join has made the member, a part or quit has
    // taken it away.
    if (m_caps.IsAcknowledged(ECap::AccountTag))
        NoteAccountTag(parsed);
    m_session.ClearShownActivity();
}

void CServerLines::ConnectionEnded()
{
    for (const CBatches::SFolded& folded : m_batches.CloseAll())
        ShowFolded(folded);
    m_monitor.Reset();
    m_labels.Clear();
    m_whoQueries.Reset();
    m_readMarkers.ConnectionEnded();
    // The next connection tells its own login, if any.
    m_ownAccount.clear();
    // An answer cut short still shows what came of it.
    for (const CChatHistory::SAnswer& answer : m_history.Reset())
        HistoryAnswered(answer);
    m_bouncer.ConnectionEnded();
    m_caps.ConnectionEnded();
}

bool CServerLines::ShowRefusalWhereTyped(const SServerLine& line)
{
    const std::optional<QString> label = line.Tag(u"label");
    if (!label)
        return false;
    // Whatever answers a label settles it: the echo, an ACK, or a refusal.
    const std::optional<QString> window = m_labels.Take(*label);
    if (line.command == u"ACK")
        return true;
    const std::optional<int> number = line.IsNumeric() ? line.Number() : std::nullopt;
    if (!window || !number || *number < 400 || !IsChatWindow(*window))
        return false;
    m_session.AddWindowLine(*window, line.Trailing(), theSettings.PartColor);
    return true;
}

// :srv 372 me :- message of the day
void CServerLines::OnOtherNumeric(const SServerLine& line)
{
    m_session.AddStatusLine(line.Trailing(), theSettings.ForegroundColor);
}

// :srv WALLOPS :hello
void CServerLines::OnUnknownCommand(const SServerLine& line)
{
    m_session.AddStatusLine(u"Unknown command from server: "_s + line.command,
                            theSettings.PartColor);
}

// ERROR :Closing Link: me (Killed)
void CServerLines::OnError(const SServerLine& line)
{
    m_session.AddStatusLine(u"ERROR: "_s + line.Param(0), theSettings.PartColor);
}

// PING :irc.example.org -> PONG irc.example.org
void CServerLines::OnPing(const SServerLine& line)
{
    // Bare where it can be, as servers expect; a token that is no single
    // word goes back whole.
    const QString token = line.Param(0);
    const bool oneWord = !token.isEmpty() && !token.contains(u' ') && !token.startsWith(u':');
    m_session.SendLine((oneWord ? u"PONG "_s : u"PONG :"_s) + token);
}

// :srv PONG srv :tarvo
void CServerLines::OnPong(const SServerLine&)
{
    m_session.KeepAliveAnswered();
}

// :srv CAP * ACK :multi-prefix
void CServerLines::OnCap(const SServerLine& line)
{
    m_caps.Handle(line);
}

// AUTHENTICATE +
void CServerLines::OnAuthenticate(const SServerLine& line)
{
    m_caps.HandleAuthenticate(line);
}

// :srv 904 me :SASL authentication failed
void CServerLines::OnSaslEnd(const SServerLine& line)
{
    // Shown as any numeric; registration goes on whatever the outcome.
    OnOtherNumeric(line);
    m_caps.HandleSaslEnd(line.command == u"903");
}
