/*
 * Owns the program's networks and the single row of windows they share. The session list keeps the
 * first network at its front, with networks read from files or announced by a bouncer after it,
 * and the window order is rebuilt from that list after each change to it. Showing, stepping and
 * labelling work by index in this order, while the shown window and the last session decide where
 * commands, the connect label and the lag text belong. Networks that end together first queue
 * their QUITs, then share one flush deadline, and only then are destroyed. OnCreate fills the list
 * and has to run first, since removal relies on a front session.
 */
#include "CSessionList.h"

#include "ControlCharacters.h"
#include "IDesktopNotifier.h"
#include "ISessionView.h"
#include "NetworkFiles.h"
#include "ProgramFolder.h"
#include "TextCompare.h"
#include "ThemeChoice.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A flood of mentions must not flood the desktop: a window notifies at most
// once in kNotifyInterval (the service replaces its previous one anyway),
// and all windows together at most kMaxNotifications times in it. What is
// left out still colours the window's button.
constexpr std::chrono::seconds kNotifyInterval{5};
constexpr std::size_t kMaxNotifications = 3;
// Counted in UTF-16 units. The ellipsis comes on top, so a shortened text has at most 201.
constexpr qsizetype kMaxNotifiedText = 200;

} // namespace

// Compares addresses only and never looks into the window. A window that is not in the order, or
// null, gives -1.
int CWindowOrder::IndexOf(const CChatWindow* window) const
{
    const auto found = std::find(m_windows.begin(), m_windows.end(), window);
    return found == m_windows.end() ? -1 : static_cast<int>(found - m_windows.begin());
}

CSessionList::CSessionList(ISessionView& view) : m_view(view) {}

// The sessions have to end while they are still in the list, so OnDestroy comes first. If it
// already ran, its flag makes this call do nothing. The order is emptied as well because it holds
// plain pointers to windows the sessions owned.
CSessionList::~CSessionList()
{
    OnDestroy();
    // Each session's windows go with it, while the list still exists.
    m_shown = nullptr;
    m_sessions.clear();
    m_retired.clear();
    m_order.m_windows.clear();
    m_debug.reset();
}

// Builds Debug, then the first network, then those from files, and connects last. Returns false if
// Debug or the first network can't be created; a further network that fails is just left out.
bool CSessionList::OnCreate()
{
    theSettings.Load();
    m_debug = m_view.CreateChatWindow(ChatWindowKind::System, u"Debug"_s, nullptr);
    if (!m_debug)
        return false;
    m_debug->AddLine(u"Debug console open for business"_s, theSettings.ForegroundColor);
    // Puts Debug into the order at index 0 before any session adds a window.
    RebuildOrder();

    auto first = std::make_unique<CSession>(*this, QString(), nullptr);
    CSession* session = first.get();
    // The session joins the list before its OnCreate, because RebuildOrder finds windows only
    // through the sessions in the list. AddNetwork and AddBouncerNetwork keep the same order.
    m_sessions.push_back(std::move(first));
    m_lastSession = session;
    ForwardSignals(*session);
    if (!session->OnCreate())
        return false;

    // Problems with the files are collected here and shown in the first network's Status, which
    // exists by now.
    QStringList skipped;
    std::vector<SNetworkFile> networks = LoadNetworkFiles(theSettings, &skipped);
    for (const QString& line : skipped)
        session->AddStatusLine(line, theSettings.ForegroundColor);
    if (const QString problem = ThemeSettingProblem(theSettings); !problem.isEmpty())
        session->AddStatusLine(u"Tarvo.ini: "_s + problem, theSettings.ForegroundColor);
    // Holds only the networks that were really added: AddNetwork gives null for a name already
    // taken, so two files whose names differ only in case make one session.
    std::vector<CSession*> added;
    for (SNetworkFile& network : networks) {
        auto settings = std::make_unique<CSettings>(std::move(network.settings));
        if (CSession* further = AddNetwork(network.name, std::move(settings), network.problems))
            added.push_back(further);
    }
    // The first network's Status greets the user, whatever was added after it.
    ShowWindow(session->StatusWindow());
    // Every window exists before the first connection starts.
    if (theSettings.AutoConnect)
        session->Connect();
    for (CSession* further : added) {
        if (further->NetworkSettings().AutoConnect)
            further->Connect();
    }
    return true;
}

// Runs once; later calls return at the flag. The flag also stops AddBouncerNetwork and
// EndBouncerNetworks from changing the list while the loops below walk it.
void CSessionList::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // A pending EndRemovedBouncerNetworks then finds nothing to do, and the sessions waiting for
    // it end below with the others.
    m_removed.clear();
    // Every QUIT is queued before the first disconnect waits for its queue,
    // so the waits of many networks overlap.
    for (const auto& session : m_sessions)
        session->SendQuit();
    // One deadline, taken after the last QUIT is queued, serves all sessions, so the time allowed
    // does not add up with the number of networks.
    const CSession::FlushTime flushBy = CSession::FlushTimeFromNow();
    for (const auto& session : m_sessions)
        session->OnDestroy(flushBy);
}

// Returns null if a further network already has the name, ignoring case, or if the session can't
// be created. The list owns the session and the caller only borrows the pointer. Connecting is
// left to the caller, so that OnCreate can first create every window.
CSession* CSessionList::AddNetwork(const QString& name, std::unique_ptr<CSettings> settings,
                                   const QStringList& problems)
{
    if (FindFurther(name))
        return nullptr;
    auto owned = std::make_unique<CSession>(*this, name, std::move(settings));
    CSession* session = owned.get();
    m_sessions.push_back(std::move(owned));
    ForwardSignals(*session);
    if (!session->OnCreate()) {
        RemoveNetwork(*session);
        return nullptr;
    }
    for (const QString& problem : problems)
        session->AddStatusLine(problem, theSettings.ForegroundColor);
    return session;
}

// Ends a session and takes it out of the list, then repairs the order and the shown window. The
// first network can't be removed, and a session no longer in the list is ignored. A session from a
// file is destroyed before this returns, so the caller must not use it afterwards.
void CSessionList::RemoveNetwork(CSession& session, CSession::FlushTime flushBy)
{
    if (&session == m_sessions.front().get())
        return;
    const auto owns = [&](const auto& owned) { return owned.get() == &session; };
    if (std::none_of(m_sessions.begin(), m_sessions.end(), owns))
        return;
    // Keeps the deferred removal from holding a pointer to a session that is about to go.
    std::erase(m_removed, &session);
    // Its end may end a bouncer's networks too, which changes the list.
    session.OnDestroy(flushBy);
    // Searched for again because OnDestroy may come back here through EndBouncerNetworks and erase
    // other entries, which makes an earlier iterator invalid.
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(), owns);
    if (found == m_sessions.end())
        return;
    // Asked now, while the shown window still exists: it is destroyed together with its session.
    const bool shownHere = m_shown && m_shown->Session() == &session;
    if (m_lastSession == &session)
        m_lastSession = m_sessions.front().get();
    std::unique_ptr<CSession> owned = std::move(*found);
    m_sessions.erase(found);
    if (shownHere)
        m_shown = nullptr;
    if (owned->IsBouncerNetwork()) {
        // Its end may come from its own line or command, still running:
        // the object goes once the event loop is back.
        for (const auto& window : owned->Windows())
            window->setVisible(false);
        m_retired.push_back(std::move(owned));
        // Clears the whole retired list. If several sessions retire in one turn of the event loop,
        // the first timer frees them all and the later ones find it empty.
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    }
    owned.reset();
    // The order still holds pointers to the windows that went, so it is rebuilt before ShowWindow
    // walks it.
    RebuildOrder();
    if (!m_shown)
        ShowWindow(First().StatusWindow());
}

// Opens a session for one network behind the bouncer, with a copy of the parent's settings, and
// connects it at once. Returns null at exit, if the parent already has this id, if the parent is
// not in the list, or if creation fails.
CSession* CSessionList::AddBouncerNetwork(CSession& parent, const QString& netId,
                                          const QString& name)
{
    if (m_destroyed || FindBouncerNetwork(parent, netId))
        return nullptr;
    auto owned = std::make_unique<CSession>(*this, UniqueNetworkName(name, nullptr),
                                            std::make_unique<CSettings>(parent.NetworkSettings()));
    CSession* session = owned.get();
    // Both fields are set before the session enters the list, since FindBouncerNetwork and the
    // placement below go by them.
    session->m_bouncerParent = &parent;
    session->m_bouncerNetId = netId;
    // Beside its parent and the networks opened before it, on the bar too.
    auto after = std::find_if(m_sessions.begin(), m_sessions.end(),
                              [&](const auto& each) { return each.get() == &parent; });
    if (after == m_sessions.end())
        return nullptr;
    ++after;
    // Steps over the parent's own networks. With first, parent, A, B, other in the list, the
    // search starts at A, passes B and stops at index 4, so the new session lands between B and
    // other.
    while (after != m_sessions.end() && (*after)->m_bouncerParent == &parent)
        ++after;
    m_sessions.insert(after, std::move(owned));
    ForwardSignals(*session);
    // The bouncer opens it, not the user: the shown window stays, and so
    // does the network Debug types to.
    CChatWindow* shown = m_shown;
    CSession* last = m_lastSession;
    if (!session->OnCreate()) {
        RemoveNetwork(*session);
        return nullptr;
    }
    ShowWindow(shown);
    // Has to follow ShowWindow, which sets the last session itself when the shown window has one.
    // With Debug shown it does not, and the new session's windows may have changed it.
    m_lastSession = last;
    session->Connect();
    return session;
}

// Applies one change reported by the bouncer. A session between its removal and its end is still
// in the list but also in m_removed, so each case has to tell a live session from one that is only
// waiting to end.
void CSessionList::BouncerNetworkChanged(CSession& parent, const SBouncerChange& change)
{
    CSession* session = FindBouncerNetwork(parent, change.id);
    const bool removed = std::find(m_removed.begin(), m_removed.end(), session) != m_removed.end();
    switch (change.kind) {
    case SBouncerChange::EKind::Added:
        // Removed and added again: the old one ends first.
        if (session && removed)
            RemoveNetwork(*session);
        // If the old session was waiting to end, it has just been removed, so AddBouncerNetwork no
        // longer finds the id and opens a new one. The old pointer must not be used from here on.
        if (!session || removed)
            AddBouncerNetwork(parent, change.id, change.name);
        break;
    case SBouncerChange::EKind::Removed:
        if (!session || removed)
            break;
        session->SendQuit();
        m_removed.push_back(session);
        // Only the first entry starts the timer. Three networks removed in one turn queue three
        // QUITs and then end in a single pass with one deadline.
        if (m_removed.size() == 1)
            QTimer::singleShot(0, this, &CSessionList::EndRemovedBouncerNetworks);
        break;
    case SBouncerChange::EKind::Renamed:
        if (session && !removed)
            RenameNetwork(*session, UniqueNetworkName(change.name, session));
        break;
    }
}

void CSessionList::EndRemovedBouncerNetworks()
{
    const CSession::FlushTime flushBy = CSession::FlushTimeFromNow();
    // The member is emptied before the loop because RemoveNetwork erases from it, which would
    // upset a loop running over it.
    const std::vector<CSession*> removed = std::exchange(m_removed, {});
    for (CSession* session : removed)
        RemoveNetwork(*session, flushBy);
}

// Ends every network opened through this parent. All QUITs are queued first, as elsewhere, and the
// removals then share one deadline.
void CSessionList::EndBouncerNetworks(CSession& parent, CSession::FlushTime flushBy)
{
    // At exit every session ends by itself, in the list's order.
    if (m_destroyed)
        return;
    for (const auto& session : m_sessions) {
        if (session->BouncerParent() == &parent)
            session->SendQuit();
    }
    // Never later than the caller's own deadline, so ending the children does not stretch the time
    // given to the parent.
    flushBy = std::min(flushBy, CSession::FlushTimeFromNow());
    // Searches from the start each time, since every removal changes the list. The empty id
    // matches any remaining child, and the loop ends when none is left.
    for (CSession* session = nullptr; (session = FindBouncerNetwork(parent, QString())) != nullptr;)
        RemoveNetwork(*session, flushBy);
}

CSession* CSessionList::FindBouncerNetwork(const CSession& parent, const QString& netId) const
{
    // An empty id finds any of parent's.
    for (const auto& session : m_sessions) {
        if (session->m_bouncerParent == &parent &&
            (netId.isEmpty() || session->m_bouncerNetId == netId))
            return session.get();
    }
    return nullptr;
}

// Adds a number until no other further network has the name, ignoring case. If "net" and "net-2"
// are taken, n = 2 fails and n = 3 gives "net-3". The session passed as except does not count as a
// holder, so a network being renamed may keep its own name.
QString CSessionList::UniqueNetworkName(const QString& networkName, const CSession* except) const
{
    const QString base = BouncerSessionName(networkName);
    const auto taken = [&](const QString& name) {
        const CSession* found = FindFurther(name);
        return found && found != except;
    };
    QString name = base;
    for (int n = 2; taken(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

// Expects a name already made unique. The comparison minds case, so a change of case alone still
// goes through. OrderChanged then drops the cached label marks.
void CSessionList::RenameNetwork(CSession& session, const QString& name)
{
    if (name == session.m_name)
        return;
    session.m_name = name;
    session.m_status->SetName(name);
    OrderChanged();
}

// Brings the open networks in line with the files: those whose file is gone end, those still there
// get new settings, and new files open new networks. The first network and those of a bouncer
// don't come from these files, so a missing file never ends them.
void CSessionList::ReloadNetworks()
{
    QStringList skipped;
    std::vector<SNetworkFile> networks = LoadNetworkFiles(theSettings, &skipped);
    std::vector<CSession*> gone;
    for (const auto& session : m_sessions) {
        if (session->IsFirst() || session->IsBouncerNetwork())
            continue;
        const bool kept = std::any_of(networks.begin(), networks.end(), [&](const SNetworkFile& n) {
            return TextEqualsNoCase(n.name, session->FileName());
        });
        if (!kept)
            gone.push_back(session.get());
    }
    // Every QUIT before any queue is waited for, as at exit.
    for (CSession* session : gone)
        session->SendQuit();
    const CSession::FlushTime flushBy = CSession::FlushTimeFromNow();
    for (CSession* session : gone)
        RemoveNetwork(*session, flushBy);
    for (SNetworkFile& network : networks) {
        // A file names its network: a bouncer's of that name takes another.
        if (CSession* bouncer = FindFurther(network.name); bouncer && bouncer->IsBouncerNetwork())
            RenameNetwork(*bouncer, UniqueNetworkName(network.name + u"-bouncer"_s, bouncer));
        auto settings = std::make_unique<CSettings>(std::move(network.settings));
        // Any bouncer network of this name has just been renamed, so a match is the file's own
        // session. It stays open and gets the new settings; Connect is called here only for
        // networks just added.
        if (CSession* session = FindFurther(network.name)) {
            session->ReplaceSettings(std::move(settings));
            for (const QString& problem : network.problems)
                session->AddStatusLine(problem, theSettings.ForegroundColor);
        } else if (CSession* added =
                       AddNetwork(network.name, std::move(settings), network.problems)) {
            if (added->NetworkSettings().AutoConnect)
                added->Connect();
        }
    }
}

// Looks through all sessions but the first, ignoring case. Bouncer networks count too, which keeps
// names unique across both kinds.
CSession* CSessionList::FindFurther(const QString& name) const
{
    for (const auto& session : m_sessions) {
        if (!session->IsFirst() && TextEqualsNoCase(name, session->FileName()))
            return session.get();
    }
    return nullptr;
}

CSession* CSessionList::FindSession(const QString& name) const
{
    // A file's name first: a further network may be named like the first
    // one's server.
    if (CSession* further = FindFurther(name))
        return further;
    if (m_sessions.empty())
        return nullptr;
    const CSession& first = First();
    if (TextEqualsNoCase(name, u"Status"_s) || TextEqualsNoCase(name, first.NetworkName()))
        return m_sessions.front().get();
    return nullptr;
}

// The shown window's session comes first. Debug has none, so what is typed there goes to the
// session used last, or else to the first. Null only when there are no sessions.
CSession* CSessionList::CurrentSession() const
{
    if (m_shown && m_shown->Session())
        return m_shown->Session();
    return m_lastSession ? m_lastSession : m_sessions.empty() ? nullptr : m_sessions.front().get();
}

QStringList CSessionList::NetworkNames() const
{
    QStringList names;
    for (const auto& session : m_sessions)
        names << session->NetworkName();
    return names;
}

// Lays out Debug first, then each session's windows in list order. Emptying m_namesNetwork makes
// NamesNetwork work out its marks again, so this has to run after any change to windows or names,
// even if the number of windows stays the same.
void CSessionList::RebuildOrder()
{
    std::vector<CChatWindow*>& order = m_order.m_windows;
    order.clear();
    m_namesNetwork.clear();
    if (m_debug)
        order.push_back(m_debug.get());
    for (const auto& session : m_sessions) {
        for (const auto& window : session->Windows())
            order.push_back(window.get());
    }
}

// Called once the window is among its session's windows, so that the rebuild finds it. The new
// window comes to the front if asked to or if nothing is shown; otherwise the present one is shown
// again.
void CSessionList::WindowAdded(CChatWindow* window, bool show)
{
    connect(window, &CChatWindow::LinesShown, this, [this] { m_view.RepaintBar(); });
    RebuildOrder();
    // The shown window may have moved in the order.
    ShowWindow(!m_shown || show ? window : m_shown);
}

void CSessionList::WindowClosing(CChatWindow* window)
{
    // Closing shows the window before the closed one, wherever the user was.
    const int index = m_order.IndexOf(window);
    // Only notes the choice, while the closing window is still in the order: closing index 3 picks
    // index 2. Nothing is drawn until OrderChanged, which takes the first window if this left
    // null.
    m_shown = index > 0 ? m_order.GetAt(index - 1) : nullptr;
}

void CSessionList::OrderChanged()
{
    RebuildOrder();
    ShowWindow(m_shown ? m_shown : m_order.GetAt(0));
}

void CSessionList::ActivateWindow(int index)
{
    // Out-of-range indexes go to the nearest end: with 4 windows, 12 becomes 3 and -1 becomes 0.
    // The inner max keeps the upper bound at 0 for an empty order, since std::clamp needs a range
    // that is not reversed.
    ShowWindow(m_order.GetAt(std::clamp(index, 0, std::max(0, m_order.GetCount() - 1))));
}

// The one place where a window comes to the front; a null window changes nothing. A window without
// a session leaves m_lastSession alone, so Debug keeps typing to the network used before.
void CSessionList::ShowWindow(CChatWindow* window)
{
    if (!window)
        return;
    // Taken before m_shown changes, to tell below whether the network changed. The label and lag
    // are sent then because signals from a session that was not current were dropped by
    // SessionLabelChanged and SessionLagChanged.
    CSession* before = CurrentSession();
    m_shown = window;
    if (window->Session())
        m_lastSession = window->Session();
    for (CChatWindow* each : m_order)
        each->setVisible(each == m_shown);
    m_shown->ClearActivity();
    m_view.RepaintBar();
    ProgramActivated();
    if (CSession* now = CurrentSession(); now && now != before) {
        Q_EMIT ConnectLabelChanged(now->IsConnectionWanted() ? u"Disconnect"_s : u"Connect"_s);
        Q_EMIT LagChanged(now->LagText());
    }
    Q_EMIT ShownWindowChanged();
}

void CSessionList::ProgramActivated()
{
    if (m_shown && m_shown->Session() && m_view.IsProgramActive())
        m_shown->Session()->WindowSeen(m_shown->Name());
}

void CSessionList::ShowNextWindow()
{
    const int count = m_order.GetCount();
    // Wraps around: from index 3 of 4, (3 + 1) % 4 goes back to 0.
    if (count > 0)
        ActivateWindow((CurrentIndex() + 1) % count);
}

bool CSessionList::CanCloseShown() const
{
    return m_shown && m_shown->Kind() != ChatWindowKind::System;
}

void CSessionList::OnCloseCommand()
{
    if (!CanCloseShown() || !m_shown->Session())
        return;
    CSession& session = *m_shown->Session();
    // For a channel only PART is sent and the window stays for now. A query has nothing to leave
    // on the server, so its window is closed directly.
    if (m_shown->Kind() == ChatWindowKind::Channel)
        session.SendLine(u"PART "_s + m_shown->Name());
    else if (m_shown->Kind() == ChatWindowKind::Query)
        session.CloseChatWindow(m_shown->Name());
}

void CSessionList::ExecuteCommand(const QString& text, bool asPlainText)
{
    if (CSession* session = CurrentSession())
        session->ExecuteCommand(text, asPlainText);
}

void CSessionList::ToggleConnection()
{
    CSession* session = CurrentSession();
    if (!session)
        return;
    // Goes by whether a connection is wanted, the same test that picks the label in ShowWindow, so
    // the button does what it says.
    if (session->IsConnectionWanted())
        session->Disconnect();
    else
        session->Connect();
}

QString CSessionList::ButtonLabel(const CChatWindow& window) const
{
    const int index = m_order.IndexOf(&window);
    return index < 0 ? window.Name() : ButtonLabelAt(index);
}

QString CSessionList::ButtonLabelAt(int index) const
{
    const CChatWindow* window = m_order.GetAt(index);
    if (!window)
        return QString();
    // The network's name is read each time: the first one's is its server's.
    if (NamesNetwork()[static_cast<std::size_t>(index)])
        return window->Name() + u" ("_s + window->Session()->NetworkName() + u')';
    return window->Name();
}

QStringList CSessionList::ButtonLabels() const
{
    QStringList labels;
    labels.reserve(m_order.GetCount());
    for (int i = 0; i < m_order.GetCount(); ++i)
        labels << ButtonLabelAt(i);
    return labels;
}

// Tells for each index in the order whether the label needs the network's name. The marks are
// cached and count as valid while their number equals the number of windows, which works because
// RebuildOrder empties them.
const std::vector<bool>& CSessionList::NamesNetwork() const
{
    if (m_namesNetwork.size() == m_order.m_windows.size())
        return m_namesNetwork;
    m_labelsWorkedOut += m_order.m_windows.size();
    m_namesNetwork.assign(m_order.m_windows.size(), false);
    if (!HasSeveralNetworks())
        return m_namesNetwork;
    // One pass to find the names two networks share, one to mark them.
    QHash<QString, const CSession*> firstNetwork;
    QSet<QString> shared;
    // System windows and those without a session get an empty key, which is never marked;
    // ButtonLabelAt can therefore use the session of a marked window unchecked. Folding the case
    // makes "#Qt" and "#qt" one name.
    const auto key = [](const CChatWindow& window) {
        return window.Session() && window.Kind() != ChatWindowKind::System
                   ? window.Name().toCaseFolded()
                   : QString();
    };
    for (const CChatWindow* window : m_order) {
        const QString name = key(*window);
        if (name.isEmpty())
            continue;
        // A name counts as shared only when a second session has it. With "#qt" on two networks
        // both windows are marked, while a repeat within one network marks nothing.
        const auto found = firstNetwork.constFind(name);
        if (found == firstNetwork.cend())
            firstNetwork.insert(name, window->Session());
        else if (*found != window->Session())
            shared.insert(name);
    }
    for (std::size_t i = 0; i < m_order.m_windows.size(); ++i) {
        const QString name = key(*m_order.m_windows[i]);
        m_namesNetwork[i] = !name.isEmpty() && shared.contains(name);
    }
    return m_namesNetwork;
}

// The session's address travels with each signal so that the handlers can compare it with the
// current session. Qt drops the connections when either side is destroyed.
void CSessionList::ForwardSignals(CSession& session)
{
    CSession* from = &session;
    connect(from, &CSession::ConnectLabelChanged, this,
            [this, from](const QString& label) { SessionLabelChanged(*from, label); });
    connect(from, &CSession::LagChanged, this,
            [this, from](const QString& text) { SessionLagChanged(*from, text); });
}

void CSessionList::SessionLabelChanged(const CSession& session, const QString& label)
{
    if (&session == CurrentSession())
        Q_EMIT ConnectLabelChanged(label);
}

void CSessionList::SessionLagChanged(const CSession& session, const QString& text)
{
    if (&session == CurrentSession())
        Q_EMIT LagChanged(text);
}

void CSessionList::SetDesktopNotifier(IDesktopNotifier* notifier, Clock clock)
{
    m_notifier = notifier;
    m_clock = std::move(clock);
    // Times from the previous clock can't be compared with those of the new one, so the limits
    // start afresh.
    m_recentNotifications.clear();
}

bool CSessionList::IsWatched(const CChatWindow& window) const
{
    return &window == m_shown && m_view.IsProgramActive();
}

// The signal goes out for every mention, before any limit applies. The desktop notification
// follows only if there is a notifier, the setting is on, the program is not active and neither
// limit is reached.
void CSessionList::NotifyMention(const CSession& session, const CChatWindow& window,
                                 const QString& sender, const QString& text)
{
    Q_EMIT MentionArrived(&window, sender);
    // The user looking at the program sees the line there.
    if (!m_notifier || !theSettings.Notifications || m_view.IsProgramActive())
        return;
    const auto now = m_clock();
    // Old entries go first, so the ones left are all inside the interval. After notifications at
    // 0, 1 and 2 seconds, a mention at 4 is dropped; at 5 the first entry expires and a window
    // other than the remaining two may notify.
    std::erase_if(m_recentNotifications,
                  [&](const SSentNotification& sent) { return now - sent.at >= kNotifyInterval; });
    if (m_recentNotifications.size() >= kMaxNotifications)
        return;
    for (const SSentNotification& sent : m_recentNotifications) {
        if (sent.window == &window)
            return;
    }
    m_recentNotifications.push_back({&window, now});

    // The text as a window with colours shown draws it, every code gone.
    QString body = WithoutControls(m_view.ShownText(text));
    if (body.size() > kMaxNotifiedText) {
        // If the last unit kept would be the first half of a surrogate pair, the cut moves from
        // 200 to 199, so no character is split.
        const qsizetype cut = body.at(kMaxNotifiedText - 1).isHighSurrogate() ? kMaxNotifiedText - 1
                                                                              : kMaxNotifiedText;
        body = body.left(cut) + u'\u2026';
    }
    // The sender and the window are the server's words too; with several
    // networks the title says which one.
    QString title = window.Kind() == ChatWindowKind::Channel
                        ? tr("%1 in %2").arg(sender, window.Name())
                        : sender;
    QString group = window.Name();
    if (HasSeveralNetworks()) {
        title += u" ("_s + session.NetworkName() + u')';
        // Keeps windows of the same name on different networks in separate groups.
        group = session.NetworkName() + u' ' + group;
    }
    m_notifier->Notify(group, WithoutControls(title), body);
}

CStsPolicies& CSessionList::StsPolicies()
{
    if (!m_stsLoaded) {
        // Set before loading, so the file is read on first use and not again, however the load
        // turns out.
        m_stsLoaded = true;
        m_stsPolicies.Load(ProgramFilePath(u"sts.txt"_s));
    }
    return m_stsPolicies;
}
