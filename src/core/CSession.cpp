/*
 * Runs one IRC network from connect to quit: it starts the link, hands received lines to
 * m_serverLines and puts the resulting text into the chat windows it owns. Lines enter through
 * LinesReceived, wait in m_received and are handled one by one in HandleServerLine, whose
 * m_serverLineDepth tells server-driven work from the user's. Outgoing text goes through SendLine,
 * keep-alive probes through m_link.SendProbe. OnCreate has to succeed first, because it makes
 * m_status, which many methods use unchecked. m_list gives access to what the networks share: the
 * view, the Debug window, the shown window and the secure-connection policies.
 */
#include "CSession.h"

#include "CSessionList.h"
#include "ControlCharacters.h"
#include "CTokenizer.h"
#include "IPrompt.h"
#include "ISessionView.h"
#include "LocalClock.h"
#include "Log.h"
#include "NetworkFiles.h"
#include "ProgramFolder.h"
#include "SettingKeyTable.h"
#include "TextCompare.h"
#include "VersionString.h"

#include <QDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

CSession::CSession(CSessionList& list, const QString& name, std::unique_ptr<CSettings> settings)
    : m_list(list), m_name(name), m_settings(std::move(settings))
{
    // Signal to signal: a new text of the meter leaves as this session's own LagChanged, so
    // listeners need not know m_lag.
    connect(&m_lag, &CLagMeter::TextChanged, this, &CSession::LagChanged);
}

CSession::~CSession()
{
    // Does nothing when the session was already ended. Otherwise the QUIT goes out here, while the
    // link and the other members it needs are still alive.
    OnDestroy();
    // The chat windows go while the session they belong to still exists.
    m_windows.RemoveAll();
}

bool CSession::OnCreate()
{
    // A bouncer's network never runs a script a further network of its
    // name left behind.
    if (IsFirst())
        m_eventScript.LoadEventScript();
    else if (IsBouncerNetwork())
        m_eventScript.LoadEventScript(BouncerEventsPath(BouncerEntryName(), m_bouncerNetId));
    else
        m_eventScript.LoadEventScript(NetworkEventsPath(m_name));
    m_status = CreateChatWindow(ChatWindowKind::System, IsFirst() ? u"Status"_s : m_name);
    if (!m_status)
        return false;
    if (IsBouncerNetwork())
        m_status->AddLine(u"Bouncer network %1: events script networks/%2_events.ini, logs in "
                          u"%3/%2/"_s.arg(WithoutControls(m_bouncerNetId), LogFolderName(),
                                          theSettings.LogDirectory),
                          theSettings.ModeColor);
    // The nick and the server traits set here are starting values; the setters replace them later.
    // Letters and symbols pair by position: o with @, v with +.
    m_ownNick = NetworkSettings().Nick1;
    m_prefixLetters = u"ov"_s;
    m_prefixSymbols = u"@+"_s;
    m_channelTypes = u"#"_s;
    m_caseMapping = ECaseMapping::Rfc1459;
    if (IsFirst()) {
        m_status->AddLine(u"*** Welcome to Tarvo, version "_s + VersionString() + u" ***"_s,
                          theSettings.ModeColor);
        m_status->AddLine(u"*** Feel free to report bugs!"_s, theSettings.ModeColor);
    }
    FillNotifyList();
    return true;
}

void CSession::FillNotifyList()
{
    const CTokenizer names(theSettings.NotifyList);
    // One more name than delimiters, hence the <= below: two spaces make three tokens. Doubled
    // spaces give empty tokens, which are skipped.
    const int count = names.CountDelimiters(u' ');
    for (int n = 0; n <= count; ++n) {
        const QString nick = names.GetToken(u' ', n).trimmed();
        if (nick.isEmpty())
            continue;
        auto entry = std::make_unique<SNotifyEntry>();
        entry->nick = nick.left(SNotifyEntry::kMaxNickLength);
        m_notifyList.Add(std::move(entry));
    }
}

void CSession::SendQuit()
{
    if (m_quitSent)
        return;
    // Set before sending, so the QUIT cannot go out twice, whether SendQuit is called alone first
    // or again through OnDestroy.
    m_quitSent = true;
    SendLine(u"QUIT :"_s + NetworkSettings().QuitMessage);
}

void CSession::OnDestroy(FlushTime flushBy)
{
    if (m_destroyed)
        return;
    // Set first: from here on CreateChatWindow refuses, so nothing that runs during the shutdown
    // can open a window. The QUIT is queued before Disconnect, which gives the queue until flushBy
    // to empty.
    m_destroyed = true;
    SendQuit();
    Disconnect(flushBy);
}

QString CSession::NetworkName() const
{
    return IsFirst() ? NetworkSettings().Server : m_name;
}

void CSession::ReplaceSettings(std::unique_ptr<CSettings> settings)
{
    // The first network has to keep m_settings empty, as that is what makes NetworkSettings()
    // return theSettings. For the others the old object is destroyed here, so no reference taken
    // from NetworkSettings() may be held across this call.
    if (!IsFirst() && settings)
        m_settings = std::move(settings);
}

QString CSession::BouncerEntryName() const
{
    return m_bouncerParent ? m_bouncerParent->FileName() : QString();
}

QString CSession::LogFolderName() const
{
    if (IsBouncerNetwork())
        return BouncerNetworkFolder(BouncerEntryName(), m_bouncerNetId);
    return m_name;
}

// Returns null when the session has ended, when a window of that name exists or when the view
// makes none. The result is borrowed: m_windows owns the window until CloseChatWindow or the
// destructor removes it.
CChatWindow* CSession::CreateChatWindow(ChatWindowKind kind, const QString& name)
{
    // An ended session's command or line may still run: it opens nothing.
    if (m_destroyed || FindChatWindow(name))
        return nullptr;
    std::unique_ptr<CChatWindow> owned = m_list.View().CreateChatWindow(kind, name, this);
    if (!owned)
        return nullptr;
    // Taken before the move into m_windows, which leaves owned empty.
    CChatWindow* window = owned.get();
    window->SetSession(this);
    // The name is read when the signal comes, so a renamed window asks under its present name. The
    // window is the sender, so the captured pointer cannot outlive the connection.
    connect(window, &CChatWindow::OlderLinesWanted, this,
            [this, window] { AskOlderLines(window->Name()); });
    m_windows.Add(std::move(owned));
    // Status, the one system window, sorts first.
    if (theSettings.SortButtons)
        m_windows.Sort(&CSession::CompareChatWindows);
    // Told only after the sort, when the window already has its place in m_windows.
    m_list.WindowAdded(window, NewWindowTakesTheScreen());
    // History starts after what the log showed, and older lines come from
    // before it. The log keeps whole seconds: its newest second is had.
    const auto [oldest, newest] = window->LoggedSpan();
    // With a newest logged line at 12:00:05 the seed is 12:00:05.999, which covers that whole
    // second. An invalid time means no logged lines to start from, and neither end is seeded.
    if (newest.isValid()) {
        m_serverLines.History().SeedNewest(window->Name(), newest.addMSecs(999));
        m_serverLines.History().SeedOldest(window->Name(), oldest);
    }
    // A channel's read mark comes with the join; a query asks for its own.
    if (kind == ChatWindowKind::Query && IsConnected() && Caps().IsAcknowledged(ECap::ReadMarker))
        SendLine(u"MARKREAD "_s + window->Name());
    return window;
}

bool CSession::NewWindowTakesTheScreen() const
{
    // A line half typed must not go to a window the server just opened;
    // that window's button shows its activity instead.
    return m_serverLineDepth == 0 || !m_list.View().InputHoldsText();
}

CChatWindow* CSession::FindChatWindow(const QString& name) const
{
    // A window keeps only the start of a long name, so that start finds it.
    const QString kept = CChatWindow::BoundName(name);
    // Names match without regard to case, and the kind is ignored: a query, a channel and Status
    // share one set of names.
    for (const auto& window : m_windows) {
        if (TextEqualsNoCase(window->Name(), kept))
            return window.get();
    }
    return nullptr;
}

CChatWindow* CSession::FindChannelWindow(const QString& name) const
{
    // A query or Status of that name counts as not found. The member methods below rely on this
    // and never touch a window that is no channel.
    CChatWindow* window = FindChatWindow(name);
    return window && window->Kind() == ChatWindowKind::Channel ? window : nullptr;
}

void CSession::CloseChatWindow(const QString& name)
{
    CChatWindow* window = FindChatWindow(name);
    // Status lives as long as the session.
    if (!window || window->Kind() == ChatWindowKind::System)
        return;
    // Read now, because the window is gone after RemoveAt. The name argument may refer into that
    // same window, as when DropConnection passes window->Name(), so it must not be used after the
    // removal either.
    const bool channel = window->Kind() == ChatWindowKind::Channel;
    m_serverLines.ReadMarkers().Forget(window->Name());
    m_list.WindowClosing(window);
    m_serverLines.History().Forget(window->Name());
    // Lines gathered for this window go with it; otherwise a later window of the same name could
    // be given them by ShowOlderLines.
    std::erase_if(m_olderLines,
                  [window](const auto& gathered) { return gathered.first == window->Name(); });
    m_windows.RemoveAt(m_windows.IndexOf(window));
    m_list.OrderChanged();
    if (channel)
        m_serverLines.ForgetAbsentMembers();
}

int CSession::CompareChatWindows(const CChatWindow& a, const CChatWindow& b)
{
    // The numeric order of ChatWindowKind is the order of the groups; names decide only within one
    // kind.
    if (a.Kind() != b.Kind())
        return static_cast<int>(a.Kind()) - static_cast<int>(b.Kind());
    return CompareNoCase(a.Name(), b.Name());
}

void CSession::Connect()
{
    // Ends a waiting reconnect, since the user's own connect replaces it. ReconnectDue calls
    // StartConnection directly instead, so the run of attempts goes on.
    m_reconnect.Cancel();
    StartConnection();
}

void CSession::StartConnection()
{
    if (m_link.IsWorkerActive())
        return;
    // Lines still waiting belong to the previous connection and must not be handled as the new
    // server's.
    m_received.clear();
    // The same account as the parent's, as it is now, but for what was
    // typed in this network's windows.
    if (m_bouncerParent && m_settings) {
        // A copy, because the next statement overwrites the whole object. With one key in
        // m_typedKeys, that one value comes back from the copy and all others follow the parent.
        const CSettings typed = *m_settings;
        *m_settings = m_bouncerParent->NetworkSettings();
        for (const SSettingKey* key : m_typedKeys)
            CopySettingValue(*m_settings, typed, *key);
    }
    // Bound only after the parent's settings were taken over, so everything below reads the merged
    // values.
    const CSettings& settings = NetworkSettings();
    bool secure = settings.ServerSecure > 0;
    int port = settings.ServerPort;
    // A host that asked for TLS gets it, and a refused certificate there is
    // a failed connect: never a question, never plain.
    CStsPolicies& policies = m_list.StsPolicies();
    if (const int damaged = policies.TakeDamagedLines())
        ShowConnectionMessage(u"Secure-connection policies: %1 in sts.txt skipped"_s.arg(
            damaged == 1 ? u"a damaged line"_s : u"%1 damaged lines"_s.arg(damaged)));
    // Taken and cleared in one step, so an upgrade port serves one attempt only. It wins over the
    // port of a saved policy, which is looked up when there is none.
    std::optional<int> stsPort = std::exchange(m_stsUpgradePort, std::nullopt);
    m_underStsPolicy = policies.PortFor(settings.Server).has_value();
    if (!stsPort)
        stsPort = policies.PortFor(settings.Server);
    // Plain with ServerPort 6667 and an stsPort of 6697 becomes TLS on 6697. A network already set
    // to TLS on 7000 stays on 7000; there stsPort only makes the certificate check strict, through
    // secureBehaviour below.
    const bool upgraded = !secure && stsPort;
    if (upgraded) {
        secure = true;
        port = *stsPort;
        ShowConnectionMessage(
            u"Using TLS on port %1: this server asks for secure connections."_s.arg(port));
    }
    // Passwords entered with a TLS server never cross a plain connection.
    if (settings.PasswordUse(settings.Server, secure) == CSettings::EPasswordUse::NotEncrypted) {
        // These messages only tell the user. What is really sent is chosen further down by
        // SaslCredentialsFor and PasswordFor, from the same server and the same secure, which
        // already includes an upgrade.
        if (!settings.ServerPass.isEmpty())
            ShowConnectionMessage(u"Server password skipped: the connection is not encrypted"_s);
        if (!settings.SaslPassword.isEmpty())
            ShowConnectionMessage(u"SASL skipped: the connection is not encrypted"_s);
    }
    // What the last connection left is reset from here on, before m_link.Connect, so the first
    // line of the new server meets no old capabilities, members or case mapping.
    m_serverLines.ConnectionEnded();
    m_serverLines.Caps().Reset(SaslCredentialsFor(settings, settings.Server, secure),
                               m_bouncerNetId);
    m_serverLines.Members().Clear();
    Q_EMIT ConnectLabelChanged(u"Disconnect"_s);
    m_nickFallback = 0;
    // Each server tells its own; until it does, the common default.
    m_caseMapping = ECaseMapping::Rfc1459;
    m_secure = secure;
    m_trustedCertificate = false;
    SConnectParams params;
    params.server = settings.Server;
    params.port = port;
    params.secure = secure;
    // Also on TLS the user set up: their certificate choice yields.
    params.secureBehaviour = stsPort ? kRefuseUntrusted : settings.ServerSecureBehaviour;
    params.password = settings.PasswordFor(params.server, secure);
    // The nick in use, not Nick1: after a loss the user comes back under the nick last held.
    params.nick = m_ownNick;
    params.ident = settings.Ident;
    params.realname = settings.Realname;
    params.codepage = settings.Codepage;
    params.floodProtection = settings.FloodProtection != 0;
    // A relative path counts from the program folder, whatever the working directory is; an
    // absolute one passes through unchanged.
    if (!settings.ClientCertificate.isEmpty())
        params.clientCertificate =
            QDir(ProgramFolder()).absoluteFilePath(settings.ClientCertificate);
    // Remembered apart from the settings, which can change while connected: a policy has to be
    // stored for the host and port really used.
    m_connectedTo = {params.server, params.port};
    m_link.Connect(params);
}

// True means that the connection which brought the offer is gone and a new one was started, so the
// rest of its handling no longer applies. False lets the current connection go on.
bool CSession::StsOffered(const QString& value)
{
    const SStsValue sts = ParseStsValue(value);
    if (!m_secure) {
        // On a plain connection only the port counts; a duration there is ignored and stores
        // nothing.
        if (!sts.port)
            return false;
        // Closed at once, before registering, and made again over TLS; a
        // bouncer's networks stay.
        m_reconnect.Cancel();
        // Before StartConnection, which returns at once while a worker is active. Disconnect would
        // not do here, because it also ends the bouncer's networks.
        DropConnection();
        m_stsUpgradePort = sts.port;
        StartConnection();
        return true;
    }
    // A certificate someone let through proves nothing about the host.
    if (m_trustedCertificate && sts.duration) {
        // A duration of 0 withdraws the policy, so the end of this connection has nothing to
        // reschedule; 3600 marks it as held.
        m_underStsPolicy = *sts.duration > 0;
        StsPolicySaved(
            m_list.StsPolicies().Apply(m_connectedTo.first, m_connectedTo.second, *sts.duration));
    }
    return false;
}

void CSession::StsPolicySaved(bool saved)
{
    if (!saved)
        ShowConnectionMessage(u"Secure-connection policy not saved: sts.txt cannot be written"_s);
}

void CSession::RescheduleStsPolicy()
{
    // Once a connection, and only one the policy's certificate rule let in.
    if (std::exchange(m_underStsPolicy, false) && m_trustedCertificate)
        StsPolicySaved(m_list.StsPolicies().Reschedule(m_connectedTo.first));
}

void CSession::ReconnectDue()
{
    // Switched off in the Options while the wait ran: no attempt.
    if (NetworkSettings().AutoReconnect)
        StartConnection();
    else
        Disconnect();
}

void CSession::Disconnect()
{
    Disconnect(FlushTime::max());
}

void CSession::Disconnect(FlushTime flushBy)
{
    // The earlier moment wins: if this network's own wait would end at 12:00:05 and the caller's
    // limit is 12:00:03, it stops at 12:00:03. Networks ended together thus share one limit and
    // their waits do not add up.
    flushBy = std::min(flushBy, FlushTimeFromNow());
    m_reconnect.Cancel();
    // The user ended the bouncer's connection: its networks end with it,
    // their queues waited for together with this one's.
    m_list.EndBouncerNetworks(*this, flushBy);
    DropConnection(flushBy);
    // Kept out of DropConnection, so the move to TLS in StsOffered does not lose what is known of
    // the bouncer's networks.
    m_serverLines.Bouncer().Clear();
}

void CSession::DropConnection(FlushTime flushBy)
{
    m_link.Disconnect(flushBy);
    RescheduleStsPolicy();
    // Before the channel windows go: what a batch folded is shown in them.
    m_serverLines.ConnectionEnded();
    m_lag.Reset();
    Q_EMIT ConnectLabelChanged(u"Connect"_s);
    // The channel windows stay open then, because they are what gets joined again at the next
    // welcome.
    if (theSettings.RejoinOnConnect)
        return;
    // Closing changes the list, so walk it again until no channel is left.
    for (bool found = true; found;) {
        // One window is closed in each pass, and the break leaves the loop before its iterator is
        // used again. Three channels take four passes, the last of which finds none.
        found = false;
        for (const auto& window : m_windows) {
            if (window->Kind() == ChatWindowKind::Channel) {
                CloseChatWindow(window->Name());
                found = true;
                break;
            }
        }
    }
}

// Only the first word decides, in either case: "quit :bye" counts as a QUIT, "QUITE" does not.
void CSession::SendLine(const QString& text)
{
    // The user's QUIT: the server's close that follows is no loss.
    if (text.section(u' ', 0, 0).compare(u"QUIT"_s, Qt::CaseInsensitive) == 0) {
        // While a reconnect is pending there is no connection to leave, so the QUIT ends the wait
        // itself. Otherwise the user's intent is only noted, and the server's close then starts no
        // new attempt.
        if (m_reconnect.IsPending())
            Disconnect();
        else
            m_reconnect.UserEnded();
    }
    // An answer (a PONG above all) tells the server every line before it
    // was taken in: those lines are in their logs by then.
    FlushLogs();
    m_link.SendLine(text);
}

void CSession::SendKeepAlive()
{
    // ISON asks only about names the server does not watch for us.
    QString line = u"ISON "_s;
    for (const auto& entry : m_notifyList) {
        if (!m_serverLines.Monitor().IsWatched(entry->nick))
            line += entry->nick + u' ';
    }
    // "ISON " is five characters long, so this size means that no name was added: the list is
    // empty or the server watches all of it. A PING takes its place, so the probe still gets an
    // answer.
    if (line.size() == 5)
        line = u"PING :"_s + NetworkSettings().Server;
    m_link.SendProbe(line);
}

QString CSession::DebugText(const QString& text) const
{
    // With several networks the text "Connected" of one called home reads "[home] Connected"; with
    // a single one it stays as it is.
    return m_list.HasSeveralNetworks() ? u'[' + NetworkName() + u"] "_s + text : text;
}

void CSession::ShowConnectionMessage(const QString& text)
{
    m_list.DebugWindow()->AddLine(DebugText(text), theSettings.ModeColor);
    m_status->AddLine(text, theSettings.ModeColor);
}

void CSession::ShowSentLine(const QString& echo)
{
    m_list.DebugWindow()->AddLine(DebugText(echo), MakeColor(128, 128, 128));
}

void CSession::ShowNotConnected()
{
    m_status->AddLine(u"Not connected!"_s, theSettings.ForegroundColor);
}

void CSession::LinesReceived(const QStringList& lines)
{
    // Queued behind lines that may still be waiting, so a call made during the handling of another
    // line keeps the server's order.
    m_received.append(lines);
    ProcessReceivedLines();
}

void CSession::ProcessReceivedLines()
{
    // The burst's log records are written once per window, before any of
    // its lines is painted.
    const CLogBatch logBatch;
    // The lines of a burst arrived together: one reading of the clock
    // stamps them all.
    const CLineTimeScope arrival(CurrentLocalTime());
    // A handled line may start a new connection, which empties the queue.
    const qsizetype count = m_received.size();
    // The count is fixed at the start, so this run takes no more lines than were waiting then. If
    // the second of five lines restarts the connection, the queue is empty and the loop ends. Each
    // line leaves the queue before it is handled, so a nested run cannot handle it again.
    for (qsizetype i = 0; i < count && !m_received.isEmpty(); ++i)
        HandleServerLine(m_received.takeFirst());
    // Once after the burst rather than for each line, and only when the window on screen is this
    // network's and really being watched.
    if (const CChatWindow* shown = m_list.ShownWindow();
        shown && shown->Session() == this && m_list.IsWatched(*shown))
        WindowSeen(shown->Name());
}

void CSession::KeepAliveDue()
{
    SendKeepAlive();
}

void CSession::ProbeWritten(std::chrono::steady_clock::time_point at)
{
    m_lag.ProbeSent(at);
}

bool CSession::AskUntrustedIssuer()
{
    IPrompt* prompt = m_list.Prompt();
    // With nobody to ask, the certificate is refused. The reconnector is told nothing in that
    // case, unlike after a No.
    if (!prompt)
        return false;
    const bool accepted =
        prompt->Ask(
            tr("The certificate issuer for this server is unknown. Still accept the certificate?"),
            tr("Tarvo SSL"), PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes;
    // A No is the user's decision to stay away, so no automatic attempt follows that would ask the
    // same question again.
    if (!accepted)
        m_reconnect.UserEnded();
    return accepted;
}

void CSession::ClientCertificatePresented()
{
    m_serverLines.Caps().SetCertificatePresented();
}

void CSession::TrustedCertificate()
{
    // Holds for the current connection only, as StartConnection clears it. Without it, StsOffered
    // stores no policy and RescheduleStsPolicy renews none.
    m_trustedCertificate = true;
}

void CSession::ConnectionEnded()
{
    m_link.Disconnect();
    RescheduleStsPolicy();
    m_serverLines.ConnectionEnded();
    m_lag.Reset();
    // Collected before DropConnection can close the windows. When the reconnector takes over, it
    // returns true: the windows stay and the menu keeps offering Disconnect. Otherwise the end is
    // final and DropConnection tidies up.
    QStringList channels;
    for (const auto& window : m_windows) {
        if (window->Kind() == ChatWindowKind::Channel)
            channels << window->Name();
    }
    // Kept for the reconnect, whatever RejoinOnConnect says.
    if (!m_reconnect.ConnectionEnded(NetworkSettings().AutoReconnect != 0, channels))
        DropConnection();
}

void CSession::HandleServerLine(const QString& line)
{
    // A counter and not a flag, because handling one line can lead to handling another; the inner
    // return must not end the outer line's state.
    ++m_serverLineDepth;
    m_serverLines.Handle(line);
    --m_serverLineDepth;
}

void CSession::AddStatusLine(const QString& text, std::int32_t colour)
{
    m_status->AddLine(text, colour);
}

void CSession::AddDebugLine(const QString& text, std::int32_t colour)
{
    m_list.DebugWindow()->AddLine(DebugText(text), colour);
}

void CSession::ClearShownActivity()
{
    // While the program is hidden in the tray the shown window is not seen, so its activity stays.
    if (CChatWindow* shown = m_list.ShownWindow(); shown && !m_list.IsHiddenInTray())
        shown->ClearActivity();
}

void CSession::ExecuteCommand(const QString& text, bool asPlainText)
{
    m_commands.Execute(text, asPlainText);
}

std::optional<ChatWindowKind> CSession::FindWindowKind(const QString& name) const
{
    if (const CChatWindow* window = FindChatWindow(name))
        return window->Kind();
    // The session's own windows are looked up first. Debug belongs to no session and is reported
    // as a System window.
    return IsDebugName(name) ? std::optional(ChatWindowKind::System) : std::nullopt;
}

bool CSession::IsDebugName(const QString& name) const
{
    return TextEqualsNoCase(m_list.DebugWindow()->Name(), CChatWindow::BoundName(name));
}

void CSession::OpenWindow(ChatWindowKind kind, const QString& name)
{
    // A query the user opens catches up; one a message opens needs not.
    if (CreateChatWindow(kind, name) && kind == ChatWindowKind::Query && m_serverLineDepth == 0 &&
        IsConnected())
        m_serverLines.QueryOpened(name);
}

void CSession::CloseWindow(const QString& name)
{
    CloseChatWindow(name);
}

std::vector<ISession::SWindowInfo> CSession::ListWindows() const
{
    std::vector<SWindowInfo> windows;
    windows.reserve(static_cast<std::size_t>(m_windows.GetCount()) + 1);
    // Debug is every network's.
    windows.push_back({m_list.DebugWindow()->Name(), ChatWindowKind::System});
    for (const auto& window : m_windows)
        windows.push_back({window->Name(), window->Kind()});
    return windows;
}

QString CSession::ShownWindowName() const
{
    const CChatWindow* shown = m_list.ShownWindow();
    return shown ? shown->Name() : QString();
}

ChatWindowKind CSession::ShownWindowKind() const
{
    const CChatWindow* shown = m_list.ShownWindow();
    return shown ? shown->Kind() : ChatWindowKind::System;
}

void CSession::AddWindowLine(const QString& window, const QString& text, std::int32_t colour)
{
    // Older history goes aside before anything else, so it raises no activity and moves no read
    // mark.
    if (Gathered(window, text, colour))
        return;
    CChatWindow* found = FindChatWindow(window);
    if (!found) {
        // A private message from a nick named like it.
        if (IsDebugName(window))
            m_list.DebugWindow()->AddLine(DebugText(text), colour);
        return;
    }
    const bool read = m_serverLines.ReadMarkers().LineShown(window, LineInstant());
    // Saved because AddLine may raise the level; a line already read elsewhere must leave the
    // window as it was.
    const int activity = found->Activity();
    found->AddLine(text, colour);
    // Read on another device already: no longer news here.
    if (read) {
        found->ClearActivity();
        found->SetActivity(activity);
    }
    // Only lines that come from the server are reported; those the program writes by itself,
    // outside a server line, are not part of the history.
    if (m_serverLineDepth > 0)
        m_serverLines.LineAdded(found->Name());
}

bool CSession::Gathered(const QString& window, const QString& text, std::int32_t colour)
{
    // compare() gives 0 for equal names, so any other value means that the line is for another
    // window. The name is shortened first, as m_gatherFor holds the shortened form.
    if (!m_gatherFor || CChatWindow::BoundName(window).compare(*m_gatherFor, Qt::CaseInsensitive))
        return false;
    const auto older =
        std::find_if(m_olderLines.begin(), m_olderLines.end(),
                     [this](const auto& gathered) { return gathered.first == *m_gatherFor; });
    std::vector<SLineRecord>& lines =
        older != m_olderLines.end()
            ? older->second
            : m_olderLines.emplace_back(*m_gatherFor, std::vector<SLineRecord>{}).second;
    // The time is stored with the text, because ShowOlderLines runs later, when LineTime() may
    // already stand for another line.
    lines.push_back({LineTime(), text, colour});
    m_serverLines.LineAdded(*m_gatherFor);
    return true;
}

void CSession::GatherOlderLines(const std::optional<QString>& window)
{
    // No window ends the gathering, but what was gathered stays in m_olderLines until
    // ShowOlderLines fetches it.
    m_gatherFor = window ? std::optional(CChatWindow::BoundName(*window)) : std::nullopt;
}

void CSession::ShowOlderLines(const QString& window)
{
    const QString name = CChatWindow::BoundName(window);
    const auto older =
        std::find_if(m_olderLines.begin(), m_olderLines.end(),
                     [&name](const auto& gathered) { return gathered.first == name; });
    if (older == m_olderLines.end())
        return;
    // Moved out and erased before the window is looked up: if it has been closed meanwhile, the
    // lines are dropped rather than kept for good.
    const std::vector<SLineRecord> lines = std::move(older->second);
    m_olderLines.erase(older);
    if (CChatWindow* found = FindChatWindow(name))
        found->PrependLines(lines);
}

void CSession::AskOlderLines(const QString& window)
{
    if (IsConnected())
        m_serverLines.AskOlderLines(window);
}

void CSession::AddOwnWindowLine(const QString& window, const QString& text, std::int32_t colour)
{
    if (Gathered(window, text, colour))
        return;
    CChatWindow* found = FindChatWindow(window);
    if (!found)
        return;
    // The result is not needed here: the user's own line is never news, so the activity is put
    // back in either case.
    m_serverLines.ReadMarkers().LineShown(window, LineInstant());
    const int activity = found->Activity();
    found->AddLine(text, colour);
    found->ClearActivity();
    found->SetActivity(activity);
    if (m_serverLineDepth > 0)
        m_serverLines.LineAdded(found->Name());
}

bool CSession::ServerEchoesMessages() const
{
    // Not connected: the line is shown at once, as it always was.
    return IsConnected() && Caps().IsAcknowledged(ECap::EchoMessage);
}

void CSession::SendOwnMessage(const QString& window, const QString& line)
{
    // Both capabilities are needed, as the label serves to match the server's echo to this window.
    // With the label x7, "PRIVMSG #a :hi" goes out as "@label=x7 PRIVMSG #a :hi".
    if (ServerEchoesMessages() && Caps().IsAcknowledged(ECap::LabeledResponse))
        SendLine(u"@label="_s + m_serverLines.Labels().Attach(window) + u' ' + line);
    else
        SendLine(line);
}

void CSession::Mentioned(const QString& window, const QString& sender, const QString& text)
{
    CChatWindow* found = FindChatWindow(window);
    // A mention read on another device was seen there.
    if (!found || m_serverLines.ReadMarkers().IsRead(window, LineInstant()))
        return;
    // The shown window also counts as unseen while the program is in the tray. The notification
    // below is passed on in either case, and m_list decides what becomes of it.
    if (found != m_list.ShownWindow() || m_list.IsHiddenInTray()) {
        found->SetActivity(CChatWindow::kMentionActivity);
        m_list.View().RepaintBar();
    }
    m_list.NotifyMention(*this, *found, sender, text);
}

bool CSession::IsWatched(const QString& window) const
{
    const CChatWindow* found = FindChatWindow(window);
    return found && m_list.IsWatched(*found);
}

void CSession::RenameWindow(const QString& window, const QString& newName)
{
    if (CChatWindow* found = FindChatWindow(window)) {
        // Before SetName, because afterwards Name() no longer gives the name under which the
        // history was kept.
        m_serverLines.History().Forget(found->Name());
        found->SetName(newName);
        m_list.OrderChanged();
    }
}

void CSession::AddMember(const QString& channel, const QString& text)
{
    // Without a channel window of that name nothing happens. The other member methods do the same,
    // so late server lines about a closed channel change nothing.
    if (CChatWindow* window = FindChannelWindow(channel))
        window->AddMember(text);
}

void CSession::RemoveMember(const QString& channel, const QString& nick)
{
    if (CChatWindow* window = FindChannelWindow(channel))
        window->RemoveMember(nick);
}

bool CSession::HasMember(const QString& channel, const QString& nick) const
{
    const CChatWindow* window = FindChannelWindow(channel);
    return window && window->HasMember(nick);
}

std::optional<std::uint32_t> CSession::MemberModes(const QString& channel,
                                                   const QString& nick) const
{
    const CChatWindow* window = FindChannelWindow(channel);
    return window ? window->MemberModes(nick) : std::nullopt;
}

bool CSession::SetMemberModes(const QString& channel, const QString& nick, std::uint32_t modes)
{
    CChatWindow* window = FindChannelWindow(channel);
    return window && window->SetMemberModes(nick, modes);
}

void CSession::RebuildMemberList(const QString& channel)
{
    if (CChatWindow* window = FindChannelWindow(channel))
        window->RebuildMemberList();
}

void CSession::AppendNames(const QString& channel, const QString& names)
{
    if (CChatWindow* window = FindChannelWindow(channel))
        window->AppendNames(names);
}

void CSession::CommitNames(const QString& channel)
{
    if (CChatWindow* window = FindChannelWindow(channel))
        window->CommitNames();
}

void CSession::MemberStateChanged(const QString& nick)
{
    for (const auto& window : m_windows) {
        if (window->Kind() == ChatWindowKind::Channel && window->HasMember(nick))
            window->MemberStateChanged();
    }
}

void CSession::SetPrefixes(const QString& symbols, const QString& letters)
{
    // Both strings are replaced together, because a symbol and its letter are matched by their
    // position.
    m_prefixSymbols = symbols;
    m_prefixLetters = letters;
}

QString CSession::NotifyName(int index) const
{
    const SNotifyEntry* entry = m_notifyList.GetAt(index);
    return entry ? entry->nick : QString();
}

bool CSession::IsNotifyOnline(int index) const
{
    const SNotifyEntry* entry = m_notifyList.GetAt(index);
    return entry && entry->online;
}

void CSession::SetNotifyOnline(int index, bool online)
{
    if (SNotifyEntry* entry = m_notifyList.GetAt(index))
        entry->online = online;
}

void CSession::Welcomed()
{
    m_link.Welcomed();
    // Asked even when the list goes unused below, so the reconnector learns of the welcome in both
    // cases.
    const QStringList rejoin = m_reconnect.Welcomed();
    // With RejoinOnConnect the welcome joins every channel window itself.
    if (theSettings.RejoinOnConnect)
        return;
    for (const QString& channel : rejoin) {
        // A channel whose window the user closed during the wait is not joined again.
        if (FindChannelWindow(channel))
            SendLine(u"JOIN "_s + channel);
    }
}

void CSession::KeepAliveAnswered()
{
    m_lag.AnswerReceived();
}

void CSession::RunConnectEvents()
{
    m_eventScript.RunEventSection(CEventScript::kConnect);
}

void CSession::QuietUpdateCheck()
{
    m_list.View().QuietUpdateCheck();
}

void CSession::RunJoinEvents(const QString&)
{
    // The channel is not passed on: one section serves every join.
    m_eventScript.RunEventSection(CEventScript::kJoin);
}

void CSession::BouncerNetworkChanged(const SBouncerChange& change)
{
    m_list.BouncerNetworkChanged(*this, change);
}

void CSession::AddNotify(const QString& nick)
{
    auto entry = std::make_unique<SNotifyEntry>();
    entry->nick = nick.left(SNotifyEntry::kMaxNickLength);
    // Copied before the move. The monitor gets the shortened nick, the same text NotifyName
    // returns later.
    const QString added = entry->nick;
    m_notifyList.Add(std::move(entry));
    m_serverLines.Monitor().Added(added);
}

void CSession::RemoveNotify(int index)
{
    // Read before RemoveAt, after which the index would name another entry or none.
    const QString removed = NotifyName(index);
    m_notifyList.RemoveAt(index);
    m_serverLines.Monitor().Removed(removed);
}

void CSession::RepaintChannelBar()
{
    m_list.View().RepaintBar();
}

void CSession::SetMainWindowTitle(const QString& title)
{
    m_list.View().SetMainWindowTitle(title);
}

void CSession::CodepageChanged()
{
    // Reaches the link that is already running; StartConnection passes the codepage again for the
    // next one.
    m_link.SetCodepage(NetworkSettings().Codepage);
}

void CSession::LayOutAgain()
{
    m_list.View().LayOutAgain();
}

bool CSession::ShowNetwork(const QString& name)
{
    CSession* session = m_list.FindSession(name);
    if (!session)
        return false;
    m_list.ShowWindow(session->StatusWindow());
    return true;
}

bool CSession::ConnectNetwork(const QString& name)
{
    CSession* session = m_list.FindSession(name);
    if (!session)
        return false;
    // Connect and not StartConnection, so a reconnect that network is waiting for is cancelled
    // first.
    session->Connect();
    return true;
}

bool CSession::DisconnectNetwork(const QString& name)
{
    CSession* session = m_list.FindSession(name);
    if (!session)
        return false;
    session->Disconnect();
    return true;
}

QStringList CSession::NetworkNames() const
{
    return m_list.NetworkNames();
}

void CSession::NetworkSettingSet(const SSettingKey& key)
{
    // Only a bouncer's network has its settings overwritten at each connect, so only there a typed
    // value must be remembered.
    if (!IsBouncerNetwork())
        return;
    // Keys are compared by address and the pointers are kept for later connects, so they must
    // point to lasting entries, not to temporaries. A key set twice is stored once, and a failed
    // lookup is ignored.
    const auto keep = [this](const SSettingKey* typed) {
        if (typed && std::find(m_typedKeys.begin(), m_typedKeys.end(), typed) == m_typedKeys.end())
            m_typedKeys.push_back(typed);
    };
    keep(&key);
    // A password typed here was bound to the server then.
    if (IsSecretSetting(key))
        keep(FindSettingKey(u"PasswordServer"));
}
