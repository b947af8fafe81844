#pragma once

#include "CChatWindow.h"
#include "CCommands.h"
#include "CEventScript.h"
#include "CItemList.h"
#include "CLagMeter.h"
#include "CReconnector.h"
#include "CServerLines.h"
#include "CServerLink.h"
#include "CSettings.h"
#include "ICommandSession.h"
#include "ISession.h"
#include "ISessionHost.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CSessionList;

struct SNotifyEntry {
    static constexpr int kMaxNickLength = 255;
    QString nick;
    bool online = false;
};

// One network: its windows (Status, channels, queries), its connection and
// everything the server told about itself, the own nick and the notify
// list, its events script. No widget: its windows come from the list's view,
// and the list shows them. The first network is Tarvo.ini's; each further
// one has its own settings and a name.
class CSession : public QObject, private ISessionHost, private ISession, private ICommandSession
{
    Q_OBJECT

public:
    // name is empty for the first network; settings none for it, which then
    // uses theSettings.
    CSession(CSessionList& list, const QString& name, std::unique_ptr<CSettings> settings);
    ~CSession() override;

    // Events script, Status, notify list, and a connection when the
    // network's AutoConnect is on. False when a window could not be made.
    bool OnCreate();
    // When the queues of networks ended together stop being waited for;
    // the latest, a disconnect's own wait.
    using FlushTime = CServerLink::Clock::time_point;
    // A disconnect's own wait, from now.
    static FlushTime FlushTimeFromNow()
    {
        return CServerLink::Clock::now() + CServerLink::kFlushOnDisconnect;
    }

    // QUIT with the network's QuitMessage, then Disconnect. Run once.
    void OnDestroy(FlushTime flushBy = FlushTime::max());
    // The QUIT alone, once: at exit every network says it before any waits
    // for its queue.
    void SendQuit();

    // The file name of a further network; empty for the first. A bouncer's
    // network has no file: its name is only what the user calls it.
    const QString& FileName() const { return m_name; }
    // One network of a bouncer, opened through the parent's connection to it.
    bool IsBouncerNetwork() const { return m_bouncerParent != nullptr; }
    CSession* BouncerParent() const { return m_bouncerParent; }
    const QString& BouncerNetId() const { return m_bouncerNetId; }
    // What the user sees: a further network's name, the first one's server.
    QString NetworkName() const;
    bool IsFirst() const { return m_name.isEmpty(); }
    CSettings& NetworkSettings() override { return m_settings ? *m_settings : theSettings; }
    const CSettings& NetworkSettings() const override
    {
        return m_settings ? *m_settings : theSettings;
    }
    // New settings from a changed network file; they hold from the next connect.
    void ReplaceSettings(std::unique_ptr<CSettings> settings);
    // The folder of its logs inside the log folder: none for the first
    // network, a further one's name, a bouncer's network's folder under its
    // entry's.
    QString LogFolderName() const;

    CChatWindow* CreateChatWindow(ChatWindowKind kind, const QString& name);
    CChatWindow* FindChatWindow(const QString& name) const;
    // The channel window of that name, or none.
    CChatWindow* FindChannelWindow(const QString& name) const;
    void CloseChatWindow(const QString& name);
    static int CompareChatWindows(const CChatWindow& a, const CChatWindow& b);
    // Status first, then the channels and queries.
    const CItemList<CChatWindow>& Windows() const { return m_windows; }
    CChatWindow* StatusWindow() const { return m_status; }

    // The connection: start, stop, and every line the program sends.
    void Connect() override;
    void Disconnect() override;
    // Its queue, and those of a bouncer's networks, waited for until flushBy at most.
    void Disconnect(FlushTime flushBy);
    void SendLine(const QString& text) override;
    bool IsWorkerActive() const { return m_link.IsWorkerActive(); }
    bool IsConnected() const { return m_link.IsOpen(); }
    // A connection runs or a reconnect is pending: the menu offers Disconnect.
    bool IsConnectionWanted() const { return IsWorkerActive() || m_reconnect.IsPending(); }
    void SendKeepAlive();
    CServerLink& Link() { return m_link; }
    CReconnector& Reconnector() { return m_reconnect; }
    CCapNegotiation& Caps() { return m_serverLines.Caps(); }
    const CCapNegotiation& Caps() const { return m_serverLines.Caps(); }
    QString LagText() const { return m_lag.Text(); }
    const CMemberStates& MemberStates() const { return m_serverLines.Members(); }
    const CChatHistory& History() const { return m_serverLines.History(); }

    // The user has seen that window's newest line: where the server keeps
    // read marks, the mark goes to it shortly, once for a burst of lines.
    void WindowSeen(const QString& window);
    // How long marks wait to go together; tests send them at once.
    void SetReadMarkDelay(std::chrono::milliseconds delay) { m_readMarkDelay = delay; }

    // Inside the handling of a server line: a window shown now may be
    // passed over by the next line.
    bool IsHandlingServerLines() const { return m_serverLineDepth > 0; }

    // A line from the server and a line from the user.
    void ProcessReceivedLines();
    void HandleServerLine(const QString& line);
    void ExecuteCommand(const QString& text, bool asPlainText);

    const QString& OwnNick() const override { return m_ownNick; }
    void SetOwnNick(const QString& nick) override { m_ownNick = nick; }
    QString ChannelTypes() const override { return m_channelTypes; }
    QString PrefixSymbols() const override { return m_prefixSymbols; }
    QString PrefixLetters() const override { return m_prefixLetters; }
    int NickFallbackCount() const override { return m_nickFallback; }
    const CItemList<SNotifyEntry>& NotifyList() const { return m_notifyList; }
    CItemList<SNotifyEntry>& NotifyList() { return m_notifyList; }

    ChatWindowKind ShownWindowKind() const override;
    QString ShownWindowName() const override;

Q_SIGNALS:
    // The menu's Connect item for this network: "Connect" or "Disconnect".
    void ConnectLabelChanged(const QString& label);
    // The lag shown at a glance ("Lag 0.4 s"); empty while not connected.
    void LagChanged(const QString& text);

private:
    friend class CSessionList;

    void FillNotifyList();
    // Whether a window opened now becomes the shown one.
    bool NewWindowTakesTheScreen() const;
    // Connect without ending a run of reconnect attempts.
    void StartConnection();
    // The connection is over for good: channel windows go unless rejoined.
    void DropConnection(FlushTime flushBy = FlushTime::max());
    // The wait after a loss is over.
    void ReconnectDue();
    // Says so when sts.txt could not be written.
    void StsPolicySaved(bool saved);
    // The end of the current connection sets its policy's expiry again.
    void RescheduleStsPolicy();
    // Debug takes every network's lines: with several, each says whose.
    QString DebugText(const QString& text) const;
    // Debug is every network's window, so its name names it in each.
    bool IsDebugName(const QString& name) const;

    void ShowConnectionMessage(const QString& text) override;
    void ShowSentLine(const QString& echo) override;
    void ShowNotConnected() override;
    void LinesReceived(const QStringList& lines) override;
    void KeepAliveDue() override;
    void ProbeWritten(std::chrono::steady_clock::time_point at) override;
    bool AskUntrustedIssuer() override;
    void ClientCertificatePresented() override;
    void TrustedCertificate() override;
    void ConnectionEnded() override;

    void AddStatusLine(const QString& text, std::int32_t colour) override;
    void AddDebugLine(const QString& text, std::int32_t colour) override;
    void ClearShownActivity() override;
    std::optional<ChatWindowKind> FindWindowKind(const QString& name) const override;
    void OpenWindow(ChatWindowKind kind, const QString& name) override;
    void CloseWindow(const QString& name) override;
    std::vector<SWindowInfo> ListWindows() const override;
    void AddWindowLine(const QString& window, const QString& text, std::int32_t colour) override;
    void AddOwnWindowLine(const QString& window, const QString& text, std::int32_t colour) override;
    bool ServerEchoesMessages() const override;
    void SendOwnMessage(const QString& window, const QString& line) override;
    void RenameWindow(const QString& window, const QString& newName) override;
    void ReadElsewhere(const QString& window, qint64 instant) override;
    void SendReadMarks();
    void GatherOlderLines(const std::optional<QString>& window) override;
    void ShowOlderLines(const QString& window) override;
    // The line goes aside when the window's older lines are being gathered.
    bool Gathered(const QString& window, const QString& text, std::int32_t colour);
    // The user scrolled to the top of that window.
    void AskOlderLines(const QString& window);
    void Mentioned(const QString& window, const QString& sender, const QString& text) override;
    bool IsWatched(const QString& window) const override;
    void AddMember(const QString& channel, const QString& text) override;
    void RemoveMember(const QString& channel, const QString& nick) override;
    bool HasMember(const QString& channel, const QString& nick) const override;
    std::optional<std::uint32_t> MemberModes(const QString& channel,
                                             const QString& nick) const override;
    bool SetMemberModes(const QString& channel, const QString& nick, std::uint32_t modes) override;
    void RebuildMemberList(const QString& channel) override;
    void AppendNames(const QString& channel, const QString& names) override;
    void CommitNames(const QString& channel) override;
    void MemberStateChanged(const QString& nick) override;
    void SetNickFallbackCount(int count) override { m_nickFallback = count; }
    void SetChannelTypes(const QString& types) override { m_channelTypes = types; }
    ECaseMapping CaseMapping() const override { return m_caseMapping; }
    void SetCaseMapping(ECaseMapping mapping) override { m_caseMapping = mapping; }
    void SetPrefixes(const QString& symbols, const QString& letters) override;
    int NotifyCount() const override { return m_notifyList.GetCount(); }
    QString NotifyName(int index) const override;
    bool IsNotifyOnline(int index) const override;
    void SetNotifyOnline(int index, bool online) override;
    void Welcomed() override;
    void KeepAliveAnswered() override;
    bool StsOffered(const QString& value) override;
    void RunConnectEvents() override;
    void QuietUpdateCheck() override;
    void RunJoinEvents(const QString& channel) override;
    void BouncerNetworkChanged(const SBouncerChange& change) override;

    void AddNotify(const QString& nick) override;
    void RemoveNotify(int index) override;
    void RepaintChannelBar() override;
    void SetMainWindowTitle(const QString& title) override;
    void LayOutAgain() override;
    void CodepageChanged() override;
    bool ShowNetwork(const QString& name) override;
    bool ConnectNetwork(const QString& name) override;
    bool DisconnectNetwork(const QString& name) override;
    QStringList NetworkNames() const override;
    void NetworkSettingSet(const SSettingKey& key) override;
    // A bouncer's network's entry: its file's name, empty for the first.
    QString BouncerEntryName() const;

    CSessionList& m_list;
    QString m_name;
    // A bouncer's network: the session whose connection listed it, and the
    // id its connection binds to.
    CSession* m_bouncerParent = nullptr;
    QString m_bouncerNetId;
    // What /set changed in a bouncer's network's window: kept over the
    // entry's settings it takes at each connect.
    std::vector<const SSettingKey*> m_typedKeys;
    std::unique_ptr<CSettings> m_settings;
    CItemList<CChatWindow> m_windows;
    CChatWindow* m_status = nullptr;
    QString m_ownNick;
    int m_nickFallback = 0;
    QString m_channelTypes = QStringLiteral("#");
    ECaseMapping m_caseMapping = ECaseMapping::Rfc1459;
    QString m_prefixSymbols = QStringLiteral("@+");
    QString m_prefixLetters = QStringLiteral("ov");
    QStringList m_received;
    CItemList<SNotifyEntry> m_notifyList;
    CServerLink m_link{*this};
    CServerLines m_serverLines{*this};
    CCommands m_commands{*this};
    CEventScript m_eventScript{m_commands};
    CReconnector m_reconnect{[this] { ReconnectDue(); },
                             [this](const QString& text) { ShowConnectionMessage(text); }};
    CLagMeter m_lag;
    // ServerSecureBehaviour's refusal of an untrusted issuer, without asking.
    static constexpr int kRefuseUntrusted = 2;
    // The current connection: host and port, over TLS, its certificate
    // issued by a trusted authority.
    std::pair<QString, int> m_connectedTo;
    bool m_secure = false;
    bool m_trustedCertificate = false;
    // The current connection's host has a policy: it held at the connect or
    // the connection advertised one.
    bool m_underStsPolicy = false;
    // The next connection goes over TLS to this port: a plain one asked so.
    std::optional<int> m_stsUpgradePort;
    // The windows seen since the last read marks went out.
    QStringList m_readMarksDue;
    std::chrono::milliseconds m_readMarkDelay{1000};
    // Older lines of a window's history, kept aside until their answer ends.
    std::optional<QString> m_gatherFor;
    std::vector<std::pair<QString, std::vector<SLineRecord>>> m_olderLines;
    // How deep the handling of server lines is nested right now.
    int m_serverLineDepth = 0;
    bool m_destroyed = false;
    bool m_quitSent = false;
};
