/*
 * Fetches past chat lines from the server and shows them in the windows they belong to. Requests
 * start as a catch-up or as a call for older lines, and m_history decides whether there is a
 * command to send. Each line that comes back is matched to its request by a batch reference,
 * checked against the window and the ids already shown, then passed to the live message handlers
 * or turned into an event text. While one is handled, m_historyLine, m_lineMsgid and m_lineTime
 * describe it, and they are cleared before the next. Older lines are gathered aside and appear
 * once their request is answered or fails.
 */
#include "CServerLines.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ISession.h"
#include "TextCompare.h"

using namespace Qt::Literals::StringLiterals;

bool CServerLines::HistoryOffered() const
{
    return m_caps.IsAcknowledged(ECap::Batch) && (m_caps.IsAcknowledged(ECap::ChatHistory) ||
                                                  m_caps.IsAcknowledged(ECap::DraftChatHistory));
}

// Gives an invalid QDateTime when server-time was not acknowledged or the line carries no usable
// instant, so callers must test isValid().
QDateTime CServerLines::LineDateTime(const SServerLine& line) const
{
    if (!m_caps.IsAcknowledged(ECap::ServerTime))
        return {};
    const std::optional<qint64> instant = line.ServerInstant();
    return instant ? QDateTime::fromMSecsSinceEpoch(*instant, Qt::UTC) : QDateTime();
}

void CServerLines::LineAdded(const QString& window)
{
    // Either an id or a time is enough to mark a position; a line with neither is not recorded.
    if (!m_lineMsgid.isEmpty() || m_lineTime.isValid())
        m_history.Seen(window, m_lineMsgid, m_lineTime);
}

void CServerLines::QueryOpened(const QString& name)
{
    AskHistory(name);
}

void CServerLines::AskOlderLines(const QString& window)
{
    if (!HistoryOffered() || !IsChatWindow(window))
        return;
    if (const std::optional<QString> request = m_history.Older(window))
        m_session.SendLine(*request);
}

void CServerLines::AskHistory(const QString& window)
{
    if (!HistoryOffered() || !IsChatWindow(window))
        return;
    // No request from CatchUp means nothing is sent now.
    if (const std::optional<QString> request = m_history.CatchUp(window))
        m_session.SendLine(*request);
}

void CServerLines::SendQueuedHistory()
{
    while (const std::optional<QString> request = m_history.NextQueued())
        m_session.SendLine(*request);
}

void CServerLines::HistoryAnswered(const CChatHistory::SAnswer& answer)
{
    // Catch-up lines went straight into the window, so only an Older answer has gathered lines to
    // put above the rest.
    if (answer.ask == CChatHistory::EAsk::Older && !answer.window.isEmpty())
        m_session.ShowOlderLines(answer.window);
}

// At the end of the MOTD the open queries of a new connection are caught
// up, once.
void CServerLines::CatchUpQueries()
{
    // The capability test comes first, so TakeQueriesDue is not called while history is not
    // offered.
    if (!HistoryOffered() || !m_history.TakeQueriesDue())
        return;
    for (const ISession::SWindowInfo& window : m_session.ListWindows()) {
        if (window.kind == ChatWindowKind::Query)
            AskHistory(window.name);
    }
}

// FAIL CHATHISTORY INVALID_TARGET LATEST #a :Messages could not be retrieved
void CServerLines::OnHistoryFail(const SServerLine& line)
{
    // One line, and the request is over: nothing is asked again by itself.
    m_session.AddStatusLine(u"History not available: "_s + line.Trailing(), theSettings.PartColor);
    // mid(1) drops the leading CHATHISTORY, so the example above passes on INVALID_TARGET, LATEST,
    // #a and the message.
    if (const std::optional<CChatHistory::SAnswer> answer = m_history.Failed(line.params.mid(1)))
        HistoryAnswered(*answer);
    SendQueuedHistory();
}

// For a query window bob, a line from bob to me matches by its source and one from me to bob by
// its target. WindowNameOf cuts both to 49 units, as window names are, so long nicks still match.
bool CServerLines::BelongsTo(const SServerLine& line, const QString& window) const
{
    const QString target = line.Param(0);
    if (IsChannelName(window)) {
        // A quit or a nick change names no channel: the server put it here.
        return line.command == u"QUIT" || line.command == u"NICK" ||
               TextEqualsNoCase(WindowNameOf(target), window);
    }
    // A query's lines are those between its user and the user.
    return !IsChannelName(target) && (TextEqualsNoCase(WindowNameOf(line.source.Nick()), window) ||
                                      TextEqualsNoCase(WindowNameOf(target), window));
}

void CServerLines::HandleHistoryLine(const SServerLine& line, const QString& ref)
{
    const std::optional<CChatHistory::SLineOf> of = m_history.TakeLine(ref);
    if (!of || !IsChatWindow(of->window) || !BelongsTo(line, of->window))
        return;
    const std::optional<QString> msgid = line.Tag(u"msgid");
    // A line without a msgid cannot be recognised as a repeat and is shown.
    if (msgid && m_history.WasShown(of->window, *msgid))
        return;
    m_lineMsgid = msgid.value_or(QString());
    m_lineTime = LineDateTime(line);
    // Must be set before the handlers run: IsMention and OnCtcp read it, so that old lines raise
    // no mention and old CTCP requests get no answer.
    m_historyLine = of;
    const bool older = of->ask == CChatHistory::EAsk::Older;
    // From here until the nullopt call below, lines added to this window are kept aside. The
    // handlers between just call AddWindowLine, so no return may be put in between.
    if (older)
        m_session.GatherOlderLines(of->window);
    if (line.command == u"PRIVMSG") {
        OnPrivmsg(line);
    } else if (line.command == u"NOTICE" && !IsChannelName(line.Param(0))) {
        // A private notice of the past belongs to its query, not to Status.
        m_session.AddWindowLine(of->window,
                                u'-' + line.source.GetSourceName() + u"- "_s + line.Param(1),
                                theSettings.NoticeColor);
    } else if (line.command == u"NOTICE") {
        OnNotice(line);
    } else {
        ShowHistoryEvent(line, of->window);
    }
    if (older)
        m_session.GatherOlderLines(std::nullopt);
    // Recorded even when nothing was displayed, as for a TAGMSG, and before the id and time are
    // cleared.
    m_history.Seen(of->window, m_lineMsgid, m_lineTime);
    m_historyLine.reset();
    m_lineMsgid.clear();
    m_lineTime = QDateTime();
}

void CServerLines::ShowHistoryEvent(const SServerLine& line, const QString& window)
{
    const QString& nick = line.source.Nick();
    const QString userHost = line.source.GetUserHost();
    const QString& command = line.command;
    const QStringList& params = line.params;
    QString text;
    // Stays in use for KICK, NICK, MODE and TOPIC, which set no colour of their own.
    std::int32_t colour = theSettings.ModeColor;
    if (command == u"JOIN") {
        text = FormatJoinText(nick, userHost, params.value(0));
        colour = theSettings.JoinColor;
    } else if (command == u"PART") {
        // value() gives an empty string for a missing parameter, so a PART without a message is
        // fine here.
        text = FormatPartText(nick, userHost, params.value(0), params.value(1));
        colour = theSettings.PartColor;
    } else if (command == u"QUIT") {
        text = FormatQuitText(nick, userHost, params.value(0));
        colour = theSettings.PartColor;
    } else if (command == u"KICK") {
        text = FormatKickText(nick, params.value(1), params.value(2));
    } else if (command == u"NICK") {
        text = FormatNickText(nick, params.value(0));
    } else if (command == u"MODE") {
        // The first parameter is the target: MODE #a +o bob leaves "+o bob".
        text = FormatModeText(line.source.GetSourceName(), params.mid(1).join(u' '));
    } else if (command == u"TOPIC") {
        text = FormatTopicChangeText(nick, params.value(1));
    } else {
        // Anything else of the past (TAGMSG, numerics) has nothing to show.
        return;
    }
    m_session.AddWindowLine(window, text, colour);
}
