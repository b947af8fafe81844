#pragma once

#include "CBatches.h"
#include "CBouncerNetworks.h"
#include "CCapNegotiation.h"
#include "CChatHistory.h"
#include "CCtcpLimiter.h"
#include "CLabels.h"
#include "CMemberStates.h"
#include "CMonitor.h"
#include "CReadMarkers.h"
#include "CWhoQueries.h"
#include "SServerLine.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

class ISession;

// Takes one server line apart and hands it to the handler of its command or
// numeric reply; every line ends with the same closing step. The handlers
// are spread over CServerLines.cpp (dispatch, ERROR, PING, PONG),
// ServerReplies.cpp (numerics), ChannelEvents.cpp (JOIN to INVITE),
// MemberEvents.cpp (what the server tells of members: AWAY, ACCOUNT, CHGHOST,
// SETNAME, the account tag, the own WHO after a join), Messages.cpp
// (PRIVMSG, NOTICE, CTCP) and History.cpp (the server's history).
class CServerLines
{
public:
    explicit CServerLines(
        ISession& session,
        CCtcpLimiter::Clock clock = [] { return std::chrono::steady_clock::now(); })
        : m_session(session), m_caps(session), m_ctcpAnswers(std::move(clock)),
          m_members([&session] { return CaseMappingOf(session); }), m_monitor(session),
          m_whoQueries([&session] { return CaseMappingOf(session); }),
          m_readMarkers([&session] { return CaseMappingOf(session); }),
          m_history([&session] { return CaseMappingOf(session); })
    {
    }

    void Handle(const QString& line);

    // What this connection agreed on with the server.
    CCapNegotiation& Caps() { return m_caps; }
    const CCapNegotiation& Caps() const { return m_caps; }
    // What the server told of the members of the channel windows.
    CMemberStates& Members() { return m_members; }
    const CMemberStates& Members() const { return m_members; }
    // Forgets the members no channel window holds any more.
    void ForgetAbsentMembers();
    // The notify list as the server watches it.
    CMonitor& Monitor() { return m_monitor; }
    const CMonitor& Monitor() const { return m_monitor; }
    const CBatches& Batches() const { return m_batches; }
    // The user's lines sent with a label, awaiting the server's answer.
    CLabels& Labels() { return m_labels; }
    CReadMarkers& ReadMarkers() { return m_readMarkers; }
    const CReadMarkers& ReadMarkers() const { return m_readMarkers; }
    // The networks of the bouncer this session is connected to, if any.
    CBouncerNetworks& Bouncer() { return m_bouncer; }
    // The connection is over: a batch it left open shows what it folded,
    // and nothing of it is kept for the next one.
    void ConnectionEnded();

    // What the server's history was asked for, per window.
    CChatHistory& History() { return m_history; }
    const CChatHistory& History() const { return m_history; }
    bool HistoryOffered() const;
    // The session added a line to that window while a server line was handled.
    void LineAdded(const QString& window);
    // The user opened a query window: what it missed is asked for.
    void QueryOpened(const QString& name);
    // The user scrolled to the top of that window.
    void AskOlderLines(const QString& window);

    using Handler = void (CServerLines::*)(const SServerLine&);
    struct SHandler {
        QStringView name;
        // Fewer parameters, and the line is shown as one without a handler.
        int minParams;
        Handler handler;
    };

private:
    static const SHandler& FindHandler(const SServerLine& line);
    static ECaseMapping CaseMappingOf(const ISession& session);

    void OnOtherNumeric(const SServerLine& line);
    void OnUnknownCommand(const SServerLine& line);
    void OnError(const SServerLine& line);
    void OnPing(const SServerLine& line);
    void OnPong(const SServerLine& line);
    void OnCap(const SServerLine& line);
    void OnAuthenticate(const SServerLine& line);
    void OnSaslEnd(const SServerLine& line);

    void OnWelcome(const SServerLine& line);
    void OnMyInfo(const SServerLine& line);
    void OnISupport(const SServerLine& line);
    void OnWordAndTrailing(const SServerLine& line);
    void OnAway(const SServerLine& line);
    void OnIson(const SServerLine& line);
    void OnWhoisUser(const SServerLine& line);
    void OnWhoisServer(const SServerLine& line);
    void OnWhoisIdle(const SServerLine& line);
    void OnWhoisChannels(const SServerLine& line);
    void OnTopic(const SServerLine& line);
    void OnTopicSetBy(const SServerLine& line);
    void OnNames(const SServerLine& line);
    void OnEndOfNames(const SServerLine& line);
    void OnNickInUse(const SServerLine& line);
    void OnEndOfWho(const SServerLine& line);
    void OnWhoxReply(const SServerLine& line);
    void OnMonitorOnline(const SServerLine& line);
    void OnMonitorOffline(const SServerLine& line);
    void OnMonitorFull(const SServerLine& line);
    void OnEndOfMotd(const SServerLine& line);
    void OnLoggedIn(const SServerLine& line);
    void OnLoggedOut(const SServerLine& line);
    void OnFail(const SServerLine& line);
    void OnHistoryFail(const SServerLine& line);
    void CatchUpQueries();

    void OnJoin(const SServerLine& line);
    void OnPart(const SServerLine& line);
    void OnKick(const SServerLine& line);
    void OnQuit(const SServerLine& line);
    void OnNick(const SServerLine& line);
    void OnMode(const SServerLine& line);
    void OnTopicChange(const SServerLine& line);
    void OnInvite(const SServerLine& line);
    void OnAwayNotify(const SServerLine& line);
    void SetMemberAway(const QString& nick, bool away);
    void OnAccount(const SServerLine& line);
    void OnChgHost(const SServerLine& line);
    void OnSetName(const SServerLine& line);
    void OnMarkRead(const SServerLine& line);
    // The own join's names ended: who is away there, where the server tells.
    void AskWhoIsAway(const QString& channel);
    // The account tag a member's line came with.
    void NoteAccountTag(const SServerLine& line);
    // The state of a member of some channel window, made when new; none for
    // anyone else.
    SMemberState* MemberState(const QString& nick);
    bool IsInSharedChannel(const QString& nick) const;
    // The member left a channel: its state goes when no channel holds it.
    void MemberLeft(const QString& nick);
    void OnBatch(const SServerLine& line);
    // A line of a chathistory batch: shown in the window asked about, once.
    void HandleHistoryLine(const SServerLine& line, const QString& ref);
    bool BelongsTo(const SServerLine& line, const QString& window) const;
    // JOIN to TOPIC as history shows them: text alone, no member changes.
    void ShowHistoryEvent(const SServerLine& line, const QString& window);
    void AskHistory(const QString& window);
    void SendQueuedHistory();
    void HistoryAnswered(const CChatHistory::SAnswer& answer);
    // The line's "time" tag in UTC; invalid without one or without server-time.
    QDateTime LineDateTime(const SServerLine& line) const;
    // The server's refusal of a labelled line, shown where it was typed.
    bool ShowRefusalWhereTyped(const SServerLine& line);
    void ShowFolded(const CBatches::SFolded& folded);
    // The mode string and its parameters, as MODE #a +ov alice bob gives them.
    void ApplyPrefixModes(const QString& channel, const QStringList& modes);
    void RenameMember(const QString& channel, const QString& oldNick, const QString& newNick);

    // BouncerEvents.cpp: a bouncer's networks.
    void OnBouncer(const SServerLine& line);
    void ListBouncerNetworks();
    // This connection hears of the bouncer's networks.
    bool HearsBouncerNetworks() const;
    void BouncerNetworkChanged(const SBouncerChange& change);

    void OnPrivmsg(const SServerLine& line);
    void OnCtcp(const SServerLine& line);
    void OnNotice(const SServerLine& line);
    // The server's echo of the user's own message, or the user's message from
    // another client of a bouncer: from the own nick, and from the own
    // account where the line and the login both tell one.
    bool IsOwnEcho(const SServerLine& line) const;
    // A nick, not a channel with or without a member prefix, nor a mask.
    bool IsNickTarget(const QString& target) const;
    void OnOwnMessage(const SServerLine& line);
    bool IsChannelName(const QString& name) const;
    // Whether a message from sender, just added to a channel's or a query's
    // window, is for the user.
    bool IsMention(const QString& window, bool inChannel, const QString& sender,
                   const QString& text) const;
    bool IsChatWindow(const QString& name) const;

    ISession& m_session;
    CCapNegotiation m_caps;
    CCtcpLimiter m_ctcpAnswers;
    CMemberStates m_members;
    CMonitor m_monitor;
    CWhoQueries m_whoQueries;
    CBatches m_batches;
    CLabels m_labels;
    CReadMarkers m_readMarkers;
    CChatHistory m_history;
    // The line being handled: its msgid and server time, and where it goes
    // when it is history.
    QString m_lineMsgid;
    QDateTime m_lineTime;
    std::optional<CChatHistory::SLineOf> m_historyLine;
    // The account the user is logged in to on this connection, as the
    // server told it; empty while unknown.
    QString m_ownAccount;
    CBouncerNetworks m_bouncer;
};
