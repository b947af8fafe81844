#pragma once

#include "CChatWindow.h"
#include "CSession.h"
#include "CStsPolicies.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CSettings;
class IDesktopNotifier;
class IPrompt;
class ISessionView;

// Every window of every network in the bar's order: Debug, then each
// network's Status, channels and queries. Not owning.
class CWindowOrder
{
public:
    int GetCount() const { return static_cast<int>(m_windows.size()); }
    // Out-of-range indexes give none.
    CChatWindow* GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_windows[static_cast<std::size_t>(index)]
                                                : nullptr;
    }
    int IndexOf(const CChatWindow* window) const;
    auto begin() const { return m_windows.begin(); }
    auto end() const { return m_windows.end(); }

private:
    friend class CSessionList;
    std::vector<CChatWindow*> m_windows;
};

// The sessions, one per network, and what they share: Debug, the shown
// window, the order of the buttons, the pacing of desktop notifications.
class CSessionList : public QObject
{
    Q_OBJECT

public:
    explicit CSessionList(ISessionView& view);
    ~CSessionList() override;

    // Start-up: settings, Debug, the first network, then every further
    // network of the networks folder; each connects when its AutoConnect is on.
    bool OnCreate();
    // Shut-down: each network sends its QUIT and disconnects. Run once.
    void OnDestroy();

    CSession& First() const { return *m_sessions.front(); }
    const std::vector<std::unique_ptr<CSession>>& Sessions() const { return m_sessions; }
    // By name, ignoring case; the first network also answers to its server
    // and to "Status".
    CSession* FindSession(const QString& name) const;
    // A further network by its file's name.
    CSession* FindFurther(const QString& name) const;
    // The network of the shown window; for Debug the one shown last.
    CSession* CurrentSession() const;
    bool HasSeveralNetworks() const { return m_sessions.size() > 1; }
    QStringList NetworkNames() const;

    // A further network; problems are shown in its Status window. Null
    // when the name is taken.
    CSession* AddNetwork(const QString& name, std::unique_ptr<CSettings> settings,
                         const QStringList& problems = {});
    // Sends its QUIT, disconnects it and closes its windows; a bouncer's
    // networks opened through it go too. Its queue waits no later than
    // flushBy.
    void RemoveNetwork(CSession& session, CSession::FlushTime flushBy = CSession::FlushTime::max());
    // A network of the bouncer parent is connected to, without a file: the
    // parent's settings, the id to bind to, a name no other network has.
    CSession* AddBouncerNetwork(CSession& parent, const QString& netId, const QString& name);
    // What the bouncer's listing changed, for parent's networks. A removed
    // one says its QUIT at once and ends when the event loop is back, with
    // every other removed meanwhile, so their queues are waited for together.
    void BouncerNetworkChanged(CSession& parent, const SBouncerChange& change);
    // Every network opened through parent ends: each says its QUIT before
    // any queue is waited for, none later than flushBy.
    void EndBouncerNetworks(CSession& parent,
                            CSession::FlushTime flushBy = CSession::FlushTime::max());
    // After the Options changed the networks folder: new files start, gone
    // ones end, changed ones take their settings from the next connect.
    void ReloadNetworks();

    const CWindowOrder& Windows() const { return m_order; }
    int CurrentIndex() const { return m_order.IndexOf(m_shown); }
    CChatWindow* ShownWindow() const { return m_shown; }
    CChatWindow* DebugWindow() const { return m_debug.get(); }
    void ActivateWindow(int index);
    void ShowWindow(CChatWindow* window);
    // The user looks at the shown window now: it counts as read.
    void ProgramActivated();
    // The main window is hidden in the tray: what comes into the shown
    // window waits there as in any other.
    void SetHiddenInTray(bool hidden) { m_hiddenInTray = hidden; }
    bool IsHiddenInTray() const { return m_hiddenInTray; }
    // "&Next chan": the next window in bar order, wrapping.
    void ShowNextWindow();
    // "&Close": PART for a channel, close for a query; nothing for the others.
    void OnCloseCommand();
    bool CanCloseShown() const;
    // A typed line goes to the network of the shown window.
    void ExecuteCommand(const QString& text, bool asPlainText);
    // The menu's Connect item, for the network of the shown window.
    void ToggleConnection();

    // What a button says: the window's name, with its network where
    // another window has the same name.
    QString ButtonLabel(const CChatWindow& window) const;
    // The label of the window at that index; worked out for every window
    // at once, then only when the windows change.
    QString ButtonLabelAt(int index) const;
    // Every button's label at once, in window order.
    QStringList ButtonLabels() const;
    // How many windows' labels were worked out so far; tests count it.
    std::uint64_t LabelsWorkedOut() const { return m_labelsWorkedOut; }

    // Who answers the certificate question; none refuses.
    void SetPrompt(IPrompt* prompt) { m_prompt = prompt; }
    IPrompt* Prompt() const { return m_prompt; }
    // Who shows mentions on the desktop while the program's window is not
    // the active one; none shows nothing. The clock paces them.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetDesktopNotifier(
        IDesktopNotifier* notifier, Clock clock = [] { return std::chrono::steady_clock::now(); });
    ISessionView& View() const { return m_view; }
    // The hosts that asked for secure connections, of every network; read
    // from the program folder when first asked.
    CStsPolicies& StsPolicies();

Q_SIGNALS:
    // For the network of the shown window, as CSession's.
    void ConnectLabelChanged(const QString& label);
    void LagChanged(const QString& text);
    // Another window may be shown: the find bar searches it.
    void ShownWindowChanged();
    // A line named the user, or came privately, in window from sender;
    // before any check of where the user looks.
    void MentionArrived(const CChatWindow* window, const QString& sender);

private:
    friend class CSession;

    // From the sessions.
    void WindowAdded(CChatWindow* window, bool show);
    void WindowClosing(CChatWindow* window);
    void OrderChanged();
    void NotifyMention(const CSession& session, const CChatWindow& window, const QString& sender,
                       const QString& text);
    bool IsWatched(const CChatWindow& window) const;
    // The shown window's network speaks for the menu and the lag.
    void ForwardSignals(CSession& session);
    void SessionLabelChanged(const CSession& session, const QString& label);
    void SessionLagChanged(const CSession& session, const QString& text);
    void ShowNetworkProblems(CSession& session, const QStringList& problems);
    void RebuildOrder();
    // Per window in order: its label names its network, as another
    // network has a window of that name.
    const std::vector<bool>& NamesNetwork() const;
    CSession* FindBouncerNetwork(const CSession& parent, const QString& netId) const;
    // networkName as a session's name that no other network has.
    QString UniqueNetworkName(const QString& networkName, const CSession* except) const;
    void RenameNetwork(CSession& session, const QString& name);
    void EndRemovedBouncerNetworks();

    ISessionView& m_view;
    std::unique_ptr<CChatWindow> m_debug;
    std::vector<std::unique_ptr<CSession>> m_sessions;
    // Ended bouncer networks, kept until the event loop is back.
    std::vector<std::unique_ptr<CSession>> m_retired;
    // Bouncer networks removed by their bouncer, QUIT said, not yet ended.
    std::vector<CSession*> m_removed;
    CWindowOrder m_order;
    CChatWindow* m_shown = nullptr;
    // The network the user worked in last: Debug belongs to none.
    CSession* m_lastSession = nullptr;
    IPrompt* m_prompt = nullptr;
    IDesktopNotifier* m_notifier = nullptr;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    struct SSentNotification {
        const CChatWindow* window;
        std::chrono::steady_clock::time_point at;
    };
    // The notifications of the last pacing interval, oldest first.
    std::vector<SSentNotification> m_recentNotifications;
    CStsPolicies m_stsPolicies;
    bool m_stsLoaded = false;
    // Empty until asked for after the order changed.
    mutable std::vector<bool> m_namesNetwork;
    mutable std::uint64_t m_labelsWorkedOut = 0;
    bool m_destroyed = false;
    bool m_hiddenInTray = false;
};
