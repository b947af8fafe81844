#pragma once

#include "CChatWindow.h"
#include "CCommands.h"
#include "CEventScript.h"
#include "CItemList.h"
#include "CLagMeter.h"
#include "CReconnector.h"
#include "CServerLines.h"
#include "CServerLink.h"
#include "ICommandSession.h"
#include "ISession.h"
#include "ISessionHost.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CChannelWindow;
class CTextWindow;
class IDesktopNotifier;
class IPrompt;
class QMenu;

struct SNotifyEntry {
    static constexpr int kMaxNickLength = 255;
    QString nick;
    bool online = false;
};

// The session: the chat windows and which one is shown, the connection, what
// the server told about itself, the own nickname and the notify list. It is
// also the row of buttons at the bottom of the client area. Its operations
// hand the work to the folder that owns it.
class CChannelBar : public QWidget, private ISessionHost, private ISession, private ICommandSession
{
    Q_OBJECT

public:
    explicit CChannelBar(QWidget* parent);
    ~CChannelBar() override;

    // Start-up: settings, events script, Debug and Status, welcome lines,
    // notify list, and a connection when AutoConnect is on.
    bool OnCreate();
    // Shut-down: QUIT with QuitMessage, then Disconnect. Run once.
    void OnDestroy();
    // Lays every chat window out again over the parent, less the bar's strip.
    void OnSize();
    // The bar's strip in a container of that height: ChannelBarHeight, kept
    // within it, whatever /set put there.
    static int StripHeight(int containerHeight);

    CChatWindow* CreateChatWindow(ChatWindowKind kind, const QString& name);
    CChatWindow* FindChatWindow(const QString& name) const;
    void CloseChatWindow(const QString& name);
    void ActivateWindow(int index);
    static int CompareChatWindows(const CChatWindow& a, const CChatWindow& b);

    // "&Next chan": the next window in list order, wrapping.
    void ShowNextWindow();
    // "&Close" on the bar's menu: PART for a channel, close for a query.
    void OnCloseCommand();

    // The connection: start, stop, and every line the program sends.
    void Connect() override;
    void Disconnect() override;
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

    // Who answers the certificate question; none refuses.
    void SetPrompt(IPrompt* prompt) { m_prompt = prompt; }
    // Who shows mentions on the desktop while the program's window is not
    // the active one; none shows nothing. The clock paces them.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetDesktopNotifier(
        IDesktopNotifier* notifier, Clock clock = [] { return std::chrono::steady_clock::now(); });
    // The line the user types into: while it holds text, a window that a
    // server line opens stays behind the shown one.
    void SetInputLine(QLineEdit* input) { m_inputLine = input; }

    // A line from the server and a line from the user.
    void ProcessReceivedLines();
    void HandleServerLine(const QString& line);
    void ExecuteCommand(const QString& text, bool asPlainText);

    int CurrentIndex() const { return m_currentIndex; }
    const CItemList<CChatWindow>& Windows() const { return m_windows; }
    CTextWindow* StatusWindow() const { return m_status; }
    CTextWindow* DebugWindow() const { return m_debug; }
    const QString& OwnNick() const override { return m_ownNick; }
    void SetOwnNick(const QString& nick) override { m_ownNick = nick; }
    QString ChannelTypes() const override { return m_channelTypes; }
    QString PrefixSymbols() const override { return m_prefixSymbols; }
    QString PrefixLetters() const override { return m_prefixLetters; }
    int NickFallbackCount() const override { return m_nickFallback; }
    // The channel window of that name, or none.
    CChannelWindow* FindChannelWindow(const QString& name) const;
    const CItemList<SNotifyEntry>& NotifyList() const { return m_notifyList; }
    CItemList<SNotifyEntry>& NotifyList() { return m_notifyList; }

    // The buttons: their number, width, and the list index of button i.
    int ButtonCount() const;
    int ButtonWidth() const;
    int ButtonWindowIndex(int button) const;
    // The label colour of button i as drawn now (0x00BBGGRR).
    std::int32_t ButtonLabelColour(int button) const;

Q_SIGNALS:
    // The main menu's Connect item reads "Connect" or "Disconnect".
    void ConnectLabelChanged(const QString& label);
    // The lag shown at a glance ("Lag 0.4 s"); empty while not connected.
    void LagChanged(const QString& text);
    // Another window may be shown: the find bar searches it.
    void ShownWindowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

public:
    // The bar's menu: "&Close", greyed for Debug and Status; owned by the bar.
    QMenu* BuildCloseMenu();

private:
    void ShowCloseMenu(const QPoint& globalPos);
    void FillNotifyList();
    // Whether a window opened now becomes the shown one.
    bool NewWindowTakesTheScreen() const;
    // Connect without ending a run of reconnect attempts.
    void StartConnection();
    // The connection is over for good: channel windows go unless rejoined.
    void DropConnection();
    // The wait after a loss is over.
    void ReconnectDue();

    void ShowConnectionMessage(const QString& text) override;
    void ShowSentLine(const QString& echo) override;
    void ShowNotConnected() override;
    void LinesReceived(const QStringList& lines) override;
    void KeepAliveDue() override;
    void ProbeWritten(std::chrono::steady_clock::time_point at) override;
    bool AskUntrustedIssuer() override;
    void ClientCertificatePresented() override;
    void ConnectionEnded() override;

    void AddStatusLine(const QString& text, std::int32_t colour) override;
    void AddDebugLine(const QString& text, std::int32_t colour) override;
    void ClearShownActivity() override;
    std::optional<ChatWindowKind> FindWindowKind(const QString& name) const override;
    void OpenWindow(ChatWindowKind kind, const QString& name) override;
    void CloseWindow(const QString& name) override;
    std::vector<SWindowInfo> ListWindows() const override;
    QString ShownWindowName() const override;
    void AddWindowLine(const QString& window, const QString& text, std::int32_t colour) override;
    void RenameWindow(const QString& window, const QString& newName) override;
    void Mentioned(const QString& window, const QString& sender, const QString& text) override;
    bool IsWatched(const QString& window) const override;
    void NotifyMention(const CChatWindow& window, const QString& sender, const QString& text);
    void AddMember(const QString& channel, const QString& text) override;
    void RemoveMember(const QString& channel, const QString& nick) override;
    bool HasMember(const QString& channel, const QString& nick) const override;
    std::optional<std::uint32_t> MemberModes(const QString& channel,
                                             const QString& nick) const override;
    bool SetMemberModes(const QString& channel, const QString& nick, std::uint32_t modes) override;
    void RebuildMemberList(const QString& channel) override;
    void AppendNames(const QString& channel, const QString& names) override;
    void CommitNames(const QString& channel) override;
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
    void RunConnectEvents() override;
    void QuietUpdateCheck() override;
    void RunJoinEvents(const QString& channel) override;

    ChatWindowKind ShownWindowKind() const override;
    void AddNotify(const QString& nick) override;
    void RemoveNotify(int index) override;
    void RepaintChannelBar() override;
    void SetMainWindowTitle(const QString& title) override;
    void LayOutAgain() override;

    int m_currentIndex = 0;
    CItemList<CChatWindow> m_windows;
    CTextWindow* m_debug = nullptr;
    CTextWindow* m_status = nullptr;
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
    IPrompt* m_prompt = nullptr;
    IDesktopNotifier* m_notifier = nullptr;
    Clock m_clock;
    struct SSentNotification {
        QString window;
        std::chrono::steady_clock::time_point at;
    };
    // The notifications of the last pacing interval, oldest first.
    std::vector<SSentNotification> m_recentNotifications;
    QPointer<QLineEdit> m_inputLine;
    // How deep the handling of server lines is nested right now.
    int m_serverLineDepth = 0;
    bool m_destroyed = false;
};

// The one session, for code that holds no reference of its own. Valid from
// the bar's start-up until its container is destroyed.
extern CChannelBar* theChannelBar;
