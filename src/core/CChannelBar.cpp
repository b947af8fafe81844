/*
 * Runs a chat session and paints the strip of buttons that switches between its windows. Lines
 * from the connection enter at LinesReceived, wait in m_received and go one by one to
 * m_serverLines, while typed text goes through ExecuteCommand to m_commands. Many of the methods
 * find a window by its name and do nothing when there is none. The strip works with list indexes
 * instead, and ActivateWindow is where m_currentIndex changes. OnCreate has to succeed before
 * lines are shown, since m_debug and m_status are used without a test.
 */
#include "CChannelBar.h"

#include "CChannelWindow.h"
#include "CMainFrame.h"
#include "CPaintBuffer.h"
#include "CSettings.h"
#include "IPrompt.h"
#include "LocalClock.h"
#include "Log.h"
#include "PopupMenu.h"
#include "ProgramFolder.h"
#include "CTextWindow.h"
#include "CTokenizer.h"
#include "FormatRuns.h"
#include "ControlCharacters.h"
#include "IDesktopNotifier.h"
#include "TextCompare.h"
#include "TextRender.h"
#include "VersionString.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTapAndHoldGesture>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Set by OnCreate, not by the constructor, and null again once that bar is destroyed.
CChannelBar* theChannelBar = nullptr;

namespace {

// Label colours by activity level: nothing new, event lines, message lines;
// a mention (level 3) takes HighlightColor.
constexpr std::int32_t kActivityColours[] = {MakeColor(0, 0, 0), MakeColor(0, 0, 255),
                                             MakeColor(255, 0, 0)};
constexpr int kMentionActivity = 3;

// A flood of mentions must not flood the desktop: a window notifies at most
// once in kNotifyInterval (the service replaces its previous one anyway),
// and all windows together at most kMaxNotifications times in it. What is
// left out still colours the window's button.
constexpr std::chrono::seconds kNotifyInterval{5};
constexpr std::size_t kMaxNotifications = 3;
// Counted in UTF-16 units; the ellipsis that marks a cut comes on top.
constexpr qsizetype kMaxNotifiedText = 200;

} // namespace

CChannelBar::CChannelBar(QWidget* parent) : QWidget(parent)
{
    // Without this the widget gets no gesture events for a tap and hold, and event() would have
    // nothing to open the menu for.
    grabGesture(Qt::TapAndHoldGesture);
    connect(&m_lag, &CLagMeter::TextChanged, this, &CChannelBar::LagChanged);
}

CChannelBar::~CChannelBar()
{
    // Comes before the windows are removed, because disconnecting walks the window list and may
    // close channels in it. It does nothing when OnDestroy has already run.
    OnDestroy();
    // The chat windows go while the session they belong to still exists.
    m_windows.RemoveAll();
    if (theChannelBar == this)
        theChannelBar = nullptr;
}

bool CChannelBar::OnCreate()
{
    // Published first: with AutoConnect the connection starts below.
    theChannelBar = this;
    // The settings come first: creating windows, the nick, the colours and the notify list below
    // all read them.
    theSettings.Load();
    m_eventScript.LoadEventScript();

    // Debug is created first and Status second. The index arithmetic elsewhere counts on Debug at
    // 0 and Status at 1: ButtonWindowIndex skips index 0 when Debug is hidden, and OnCloseCommand
    // refuses both.
    m_debug = static_cast<CTextWindow*>(CreateChatWindow(ChatWindowKind::System, u"Debug"_s));
    m_status = static_cast<CTextWindow*>(CreateChatWindow(ChatWindowKind::System, u"Status"_s));
    if (!m_debug || !m_status)
        return false;
    m_ownNick = theSettings.Nick1;
    // Letters and symbols pair up by position: "o" with "@" and "v" with "+". These hold until
    // SetPrefixes replaces both strings together.
    m_prefixLetters = u"ov"_s;
    m_prefixSymbols = u"@+"_s;
    m_channelTypes = u"#"_s;
    m_caseMapping = ECaseMapping::Rfc1459;

    m_debug->AddLine(u"Debug console open for business"_s, theSettings.ForegroundColor);
    ActivateWindow(1);
    m_status->AddLine(u"*** Welcome to Tarvo, version "_s + VersionString() + u" ***"_s,
                      theSettings.ModeColor);
    m_status->AddLine(u"*** Feel free to report bugs!"_s, theSettings.ModeColor);
    FillNotifyList();
    // Last, so that both system windows and the notify list are there when the connection starts
    // to report.
    if (theSettings.AutoConnect)
        Connect();
    return true;
}

void CChannelBar::FillNotifyList()
{
    const CTokenizer names(theSettings.NotifyList);
    const int count = names.CountDelimiters(u' ');
    // There is one more token than there are spaces: "ann bob" has one space and gives tokens 0
    // and 1. Spaces in a row or at the ends can yield empty tokens, which are passed over.
    for (int n = 0; n <= count; ++n) {
        const QString nick = names.GetToken(u' ', n).trimmed();
        if (nick.isEmpty())
            continue;
        auto entry = std::make_unique<SNotifyEntry>();
        entry->nick = nick.left(SNotifyEntry::kMaxNickLength);
        m_notifyList.Add(std::move(entry));
    }
}

void CChannelBar::OnDestroy()
{
    if (m_destroyed)
        return;
    // Set before the work starts, so a second call, such as the one from the destructor, sends no
    // second QUIT.
    m_destroyed = true;
    SendLine(u"QUIT :"_s + theSettings.QuitMessage);
    Disconnect();
}

int CChannelBar::StripHeight(int containerHeight)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A setting of 900 in a container 600 high gives 600, and a negative setting gives
    // 0.
    return std::clamp(theSettings.ChannelBarHeight, 0, std::max(0, containerHeight));
}

void CChannelBar::OnSize()
{
    const QWidget* container = parentWidget();
    if (!container)
        return;
    const int height = container->height() - StripHeight(container->height());
    for (const auto& window : m_windows)
        window->setGeometry(0, 0, container->width(), height);
}

// Returns null when the name is already taken, so callers cannot get a second window that
// FindChatWindow would never reach. The list owns the new window; the pointer returned is only
// borrowed and ends with CloseChatWindow.
CChatWindow* CChannelBar::CreateChatWindow(ChatWindowKind kind, const QString& name)
{
    if (FindChatWindow(name))
        return nullptr;
    std::unique_ptr<CChatWindow> owned;
    // The window gets a function rather than the string itself, so it can ask for the symbols that
    // are current after a later SetPrefixes.
    if (kind == ChatWindowKind::Channel)
        owned = std::make_unique<CChannelWindow>(name, parentWidget(),
                                                 [this] { return m_prefixSymbols; });
    else
        owned = std::make_unique<CTextWindow>(kind, name, parentWidget());
    CChatWindow* window = owned.get();
    // Kept as a pointer from before the list changes, since adding and sorting can shift indexes.
    // It is null when no window exists yet, and then the new one is shown whatever the input line
    // holds.
    CChatWindow* shown = m_windows.GetAt(m_currentIndex);
    m_windows.Add(std::move(owned));
    if (theSettings.SortButtons)
        m_windows.Sort(&CChannelBar::CompareChatWindows);

    // OnSize places only the windows that exist when it runs, so a new one has to be given its
    // place here.
    if (const QWidget* container = parentWidget())
        window->setGeometry(0, 0, container->width(),
                            container->height() - StripHeight(container->height()));
    // Below its siblings, so the input line stays on top of every chat window.
    window->lower();
    // The shown window may have moved in the list.
    ActivateWindow(m_windows.IndexOf(!shown || NewWindowTakesTheScreen() ? window : shown));
    return window;
}

bool CChannelBar::NewWindowTakesTheScreen() const
{
    // A line half typed must not go to a window the server just opened;
    // that window's button shows its activity instead.
    return m_serverLineDepth == 0 || !m_inputLine || m_inputLine->text().isEmpty();
}

CChatWindow* CChannelBar::FindChatWindow(const QString& name) const
{
    // A window keeps only the start of a long name, so that start finds it.
    const QString kept = CChatWindow::BoundName(name);
    for (const auto& window : m_windows) {
        if (TextEqualsNoCase(window->Name(), kept))
            return window.get();
    }
    return nullptr;
}

void CChannelBar::CloseChatWindow(const QString& name)
{
    const QString kept = CChatWindow::BoundName(name);
    for (int k = 0; k < m_windows.GetCount(); ++k) {
        if (TextEqualsNoCase(m_windows.GetAt(k)->Name(), kept)) {
            // Debug and Status live as long as the session.
            if (m_windows.GetAt(k)->Kind() == ChatWindowKind::System)
                return;
            m_windows.RemoveAt(k);
            ActivateWindow(k - 1);
            return;
        }
    }
}

// Shows one window and hides the rest. The index is clamped, so callers may pass one that is out
// of range: with four windows, 7 becomes 3 and -1 becomes 0. An empty list gives 0, and GetAt is
// then tested for null. The signal goes out even when the same window stays shown.
void CChannelBar::ActivateWindow(int index)
{
    m_currentIndex = std::clamp(index, 0, std::max(0, m_windows.GetCount() - 1));
    for (int i = 0; i < m_windows.GetCount(); ++i)
        m_windows.GetAt(i)->setVisible(i == m_currentIndex);
    if (CChatWindow* current = m_windows.GetAt(m_currentIndex))
        current->ClearActivity();
    update();
    Q_EMIT ShownWindowChanged();
}

// Orders by kind first and by name without letter case within a kind; a negative result puts a
// before b.
int CChannelBar::CompareChatWindows(const CChatWindow& a, const CChatWindow& b)
{
    if (a.Kind() != b.Kind())
        return static_cast<int>(a.Kind()) - static_cast<int>(b.Kind());
    return CompareNoCase(a.Name(), b.Name());
}

void CChannelBar::ShowNextWindow()
{
    const int count = m_windows.GetCount();
    // The remainder wraps from the last window to the first: with four windows, index 3 is
    // followed by 0. The test before it also keeps the division from having a zero divisor.
    if (count > 0)
        ActivateWindow((m_currentIndex + 1) % count);
}

void CChannelBar::OnCloseCommand()
{
    // Debug and Status, at 0 and 1, cannot be closed.
    if (m_currentIndex <= 1)
        return;
    CChatWindow* shown = m_windows.GetAt(m_currentIndex);
    if (!shown)
        return;
    // A channel is only asked to be left: its window stays open here, while a query, which the
    // server knows nothing of, closes at once.
    if (shown->Kind() == ChatWindowKind::Channel)
        SendLine(u"PART "_s + shown->Name());
    else if (shown->Kind() == ChatWindowKind::Query)
        CloseChatWindow(shown->Name());
}

// One less than the windows when Debug is hidden. With no windows at all that makes -1, which is
// why callers test for a count above zero and not just for zero.
int CChannelBar::ButtonCount() const
{
    return m_windows.GetCount() - (theSettings.DebugButtonVisible ? 0 : 1);
}

// Whole pixels only: a strip 1000 wide with three buttons gives 333 each, and the last pixel
// column belongs to no button.
int CChannelBar::ButtonWidth() const
{
    const int count = ButtonCount();
    return count > 0 ? width() / count : 0;
}

// Turns a button position into a list index. With Debug hidden, button 0 stands for index 1, so
// each button is one behind its window.
int CChannelBar::ButtonWindowIndex(int button) const
{
    return button + (theSettings.DebugButtonVisible ? 0 : 1);
}

// The shown window and Debug keep the plain colour whatever their activity is. Levels of 3 and up
// take the mention colour, and the clamp keeps lower ones inside the table of three.
std::int32_t CChannelBar::ButtonLabelColour(int button) const
{
    const int index = ButtonWindowIndex(button);
    const CChatWindow* window = m_windows.GetAt(index);
    if (!window || index == m_currentIndex || window == m_debug)
        return kActivityColours[0];
    if (window->Activity() >= kMentionActivity)
        return theSettings.HighlightColor;
    return kActivityColours[std::clamp(window->Activity(), 0, 2)];
}

void CChannelBar::paintEvent(QPaintEvent*)
{
    CPaintBuffer buffer(this, QRect(), false);
    QPainter& painter = buffer.Surface();
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const int count = ButtonCount();
    const int buttonWidth = ButtonWidth();
    // A strip narrower than its number of buttons has a button width of 0; only the background is
    // painted then.
    if (m_windows.GetCount() == 0 || count <= 0 || buttonWidth <= 0)
        return;

    painter.setFont(MakeSettingFont(theSettings.ButtonFont, theSettings.ButtonFontSize));
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const int bottom = height() - 1;
    for (int i = 0; i < count; ++i) {
        const int x = i * buttonWidth;
        const int right = x + buttonWidth - 1;
        const int index = ButtonWindowIndex(i);
        CChatWindow* window = m_windows.GetAt(index);
        const bool shown = index == m_currentIndex;

        // Sunken for the shown window, raised for the others.
        painter.setPen(shown ? shadow : highlight);
        painter.drawLine(x, 0, right, 0);
        painter.drawLine(x, 0, x, bottom);
        painter.setPen(shown ? highlight : shadow);
        painter.drawLine(x, bottom, right, bottom);
        painter.drawLine(right, 0, right, bottom);

        // Read before the activity is cleared below, so the label shows the level the window had
        // when painting began.
        const std::int32_t colour = ButtonLabelColour(i);
        if (shown || window == m_debug)
            window->ClearActivity();

        // Both corners are part of the rectangle, which leaves the border line and one more pixel
        // free on each side. A name too wide for it is drawn from the left, so its start stays
        // readable and the clip cuts off its end.
        const QRect label(QPoint(x + 2, 2), QPoint(x + buttonWidth - 3, height() - 3));
        const bool fits = painter.fontMetrics().horizontalAdvance(window->Name()) < label.width();
        painter.save();
        painter.setClipRect(label);
        painter.setPen(ToQColor(colour));
        painter.drawText(
            label, Qt::AlignTop | Qt::TextSingleLine | (fits ? Qt::AlignHCenter : Qt::AlignLeft),
            window->Name());
        painter.restore();
    }
}

void CChannelBar::mousePressEvent(QMouseEvent* event)
{
    const int buttonWidth = ButtonWidth();
    if (m_windows.GetCount() == 0 || buttonWidth <= 0)
        return;
    // With three buttons of 333 pixels, x = 400 gives button 1, while x = 999 gives 3, which the
    // test below turns away.
    const int button = static_cast<int>(event->position().x()) / buttonWidth;
    // The strip right of the last button stands for no window.
    if (button < 0 || button >= ButtonCount())
        return;
    ActivateWindow(ButtonWindowIndex(button));
}

void CChannelBar::contextMenuEvent(QContextMenuEvent* event)
{
    ShowCloseMenu(event->globalPos());
}

bool CChannelBar::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            ShowCloseMenu(hold->position().toPoint());
            return true;
        }
    }
    return QWidget::event(event);
}

QMenu* CChannelBar::BuildCloseMenu()
{
    auto* menu = new QMenu(this);
    QAction* close = menu->addAction(u"&Close"_s);
    // The same limit as in OnCloseCommand, so the entry is grey where the command would do
    // nothing.
    close->setEnabled(m_currentIndex > 1);
    connect(close, &QAction::triggered, this, &CChannelBar::OnCloseCommand);
    return menu;
}

void CChannelBar::ShowCloseMenu(const QPoint& globalPos)
{
    ExecPopupMenu(BuildCloseMenu(), globalPos);
}

// The user's way to connect: it calls off a waiting reconnect first, so the wait cannot end in a
// second attempt. ReconnectDue goes straight to StartConnection instead.
void CChannelBar::Connect()
{
    m_reconnect.Cancel();
    StartConnection();
}

void CChannelBar::StartConnection()
{
    if (m_link.IsWorkerActive())
        return;
    // Lines left from the previous connection must not be handled as if the new server had sent
    // them. ProcessReceivedLines allows for the queue being emptied under it.
    m_received.clear();
    const bool secure = theSettings.ServerSecure > 0;
    // Passwords entered with a TLS server never cross a plain connection.
    if (theSettings.PasswordUse(theSettings.Server, secure) ==
        CSettings::EPasswordUse::NotEncrypted) {
        if (!theSettings.ServerPass.isEmpty())
            ShowConnectionMessage(u"Server password skipped: the connection is not encrypted"_s);
        if (!theSettings.SaslPassword.isEmpty())
            ShowConnectionMessage(u"SASL skipped: the connection is not encrypted"_s);
    }
    // Done before the link starts, so the capability exchange begins with the credentials for this
    // server and this kind of connection.
    m_serverLines.Caps().Reset(SaslCredentialsFor(theSettings.Server, secure));
    Q_EMIT ConnectLabelChanged(u"Disconnect"_s);
    m_nickFallback = 0;
    // Each server tells its own; until it does, the common default.
    m_caseMapping = ECaseMapping::Rfc1459;
    SConnectParams params;
    params.server = theSettings.Server;
    params.port = theSettings.ServerPort;
    params.secure = secure;
    params.secureBehaviour = theSettings.ServerSecureBehaviour;
    params.password = theSettings.PasswordFor(params.server, secure);
    params.nick = m_ownNick;
    params.ident = theSettings.Ident;
    params.realname = theSettings.Realname;
    params.codepage = theSettings.Codepage;
    params.floodProtection = theSettings.FloodProtection != 0;
    // A relative path is taken from the program's folder, not from the current directory; an
    // absolute one stays as it is.
    if (!theSettings.ClientCertificate.isEmpty())
        params.clientCertificate =
            QDir(ProgramFolder()).absoluteFilePath(theSettings.ClientCertificate);
    m_link.Connect(params);
}

void CChannelBar::ReconnectDue()
{
    // Switched off in the Options while the wait ran: no attempt.
    if (theSettings.AutoReconnect)
        StartConnection();
    else
        Disconnect();
}

// Ends the connection for good: the waiting reconnect goes as well. DropConnection alone leaves
// m_reconnect untouched, which ConnectionEnded relies on.
void CChannelBar::Disconnect()
{
    m_reconnect.Cancel();
    DropConnection();
}

void CChannelBar::DropConnection()
{
    m_link.Disconnect();
    m_lag.Reset();
    Q_EMIT ConnectLabelChanged(u"Connect"_s);
    // Channel windows stay open with this setting, because they are the list of what to join at
    // the next welcome.
    if (theSettings.RejoinOnConnect)
        return;
    // Closing changes the list, so walk it again until no channel is left.
    for (bool found = true; found;) {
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

void CChannelBar::SendLine(const QString& text)
{
    // The user's QUIT: the server's close that follows is no loss.
    if (text.section(u' ', 0, 0).compare(u"QUIT"_s, Qt::CaseInsensitive) == 0) {
        // During the wait for a reconnect, QUIT ends the wait itself. Otherwise m_reconnect is
        // told that the user ended the session, so the close is not answered with a new attempt.
        // The line goes on to the link in both cases.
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

// One line serves two ends: with a notify list, ISON asks who is online and its answer also
// measures the lag. With an empty list a PING does the measuring alone. For "ann" and "bob" the
// line is "ISON ann bob " with a space at the end.
void CChannelBar::SendKeepAlive()
{
    QString line;
    if (m_notifyList.GetCount() > 0) {
        line = u"ISON "_s;
        for (const auto& entry : m_notifyList)
            line += entry->nick + u' ';
    } else {
        line = u"PING :"_s + theSettings.Server;
    }
    m_link.SendProbe(line);
}

void CChannelBar::ShowConnectionMessage(const QString& text)
{
    m_debug->AddLine(text, theSettings.ModeColor);
    m_status->AddLine(text, theSettings.ModeColor);
}

void CChannelBar::ShowSentLine(const QString& echo)
{
    m_debug->AddLine(echo, MakeColor(128, 128, 128));
}

void CChannelBar::ShowNotConnected()
{
    m_status->AddLine(u"Not connected!"_s, theSettings.ForegroundColor);
}

void CChannelBar::LinesReceived(const QStringList& lines)
{
    m_received.append(lines);
    ProcessReceivedLines();
}

void CChannelBar::ProcessReceivedLines()
{
    // The burst's log records are written once per window, before any of
    // its lines is painted.
    const CLogBatch logBatch;
    // The lines of a burst arrived together: one reading of the clock
    // stamps them all.
    const CLineTimeScope arrival(CurrentLocalTime());
    // A handled line may start a new connection, which empties the queue.
    const qsizetype count = m_received.size();
    // The line leaves the queue before it is handled, so a call that comes back in here meanwhile
    // goes on with the next line and does not repeat this one. The emptiness test covers a queue
    // that shrank below the count.
    for (qsizetype i = 0; i < count && !m_received.isEmpty(); ++i)
        HandleServerLine(m_received.takeFirst());
}

void CChannelBar::KeepAliveDue()
{
    SendKeepAlive();
}

// The lag runs from the time passed in, not from a clock read here, so a delay before this call
// does not add to it.
void CChannelBar::ProbeWritten(std::chrono::steady_clock::time_point at)
{
    m_lag.ProbeSent(at);
}

// With no prompt to ask through, the certificate is refused. A refusal by the user also counts as
// ending the session, so the failed connection does not lead to the same question again.
bool CChannelBar::AskUntrustedIssuer()
{
    if (!m_prompt)
        return false;
    const bool accepted =
        m_prompt->Ask(
            u"The certificate issuer for this server is unknown. Still accept the certificate?"_s,
            u"Tarvo SSL"_s, PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes;
    if (!accepted)
        m_reconnect.UserEnded();
    return accepted;
}

void CChannelBar::ClientCertificatePresented()
{
    m_serverLines.Caps().SetCertificatePresented();
}

void CChannelBar::ConnectionEnded()
{
    m_link.Disconnect();
    m_lag.Reset();
    // Collected before DropConnection can close these windows.
    QStringList channels;
    for (const auto& window : m_windows) {
        if (window->Kind() == ChatWindowKind::Channel)
            channels << window->Name();
    }
    // Kept for the reconnect, whatever RejoinOnConnect says.
    if (!m_reconnect.ConnectionEnded(theSettings.AutoReconnect != 0, channels))
        DropConnection();
}

void CChannelBar::HandleServerLine(const QString& line)
{
    // NewWindowTakesTheScreen reads this to tell windows opened by the server from those opened by
    // the user. A counter, unlike a flag, stays right when handling one line leads to handling
    // another.
    ++m_serverLineDepth;
    m_serverLines.Handle(line);
    --m_serverLineDepth;
}

void CChannelBar::AddStatusLine(const QString& text, std::int32_t colour)
{
    m_status->AddLine(text, colour);
}

void CChannelBar::AddDebugLine(const QString& text, std::int32_t colour)
{
    m_debug->AddLine(text, colour);
}

void CChannelBar::ClearShownActivity()
{
    if (CChatWindow* shown = m_windows.GetAt(m_currentIndex))
        shown->ClearActivity();
}

void CChannelBar::ExecuteCommand(const QString& text, bool asPlainText)
{
    m_commands.Execute(text, asPlainText);
}

CChannelWindow* CChannelBar::FindChannelWindow(const QString& name) const
{
    CChatWindow* window = FindChatWindow(name);
    // The cast holds because CreateChatWindow makes a CChannelWindow for the Channel kind and for
    // no other.
    return window && window->Kind() == ChatWindowKind::Channel
               ? static_cast<CChannelWindow*>(window)
               : nullptr;
}

std::optional<ChatWindowKind> CChannelBar::FindWindowKind(const QString& name) const
{
    const CChatWindow* window = FindChatWindow(name);
    return window ? std::optional(window->Kind()) : std::nullopt;
}

void CChannelBar::OpenWindow(ChatWindowKind kind, const QString& name)
{
    CreateChatWindow(kind, name);
}

void CChannelBar::CloseWindow(const QString& name)
{
    CloseChatWindow(name);
}

// The caller gets a list of its own, so opening or closing windows while walking it does not
// disturb the walk.
std::vector<ISession::SWindowInfo> CChannelBar::ListWindows() const
{
    std::vector<SWindowInfo> windows;
    windows.reserve(static_cast<std::size_t>(m_windows.GetCount()));
    for (const auto& window : m_windows)
        windows.push_back({window->Name(), window->Kind()});
    return windows;
}

QString CChannelBar::ShownWindowName() const
{
    const CChatWindow* shown = m_windows.GetAt(m_currentIndex);
    return shown ? shown->Name() : QString();
}

void CChannelBar::AddWindowLine(const QString& window, const QString& text, std::int32_t colour)
{
    if (CChatWindow* found = FindChatWindow(window))
        found->AddLine(text, colour);
}

void CChannelBar::Mentioned(const QString& window, const QString& sender, const QString& text)
{
    CChatWindow* found = FindChatWindow(window);
    if (!found)
        return;
    // The shown window needs no coloured button, but it can still lead to a notification, since
    // the whole program may be in the background.
    if (found != m_windows.GetAt(m_currentIndex)) {
        found->SetActivity(kMentionActivity);
        update();
    }
    NotifyMention(*found, sender, text);
}

// True only when the window is the shown one and the main window is the active one; with a dialog
// of the program in front it is false.
bool CChannelBar::IsWatched(const QString& window) const
{
    const CChatWindow* shown = m_windows.GetAt(m_currentIndex);
    return shown && QApplication::activeWindow() == this->window() &&
           TextEqualsNoCase(shown->Name(), window);
}

void CChannelBar::SetDesktopNotifier(IDesktopNotifier* notifier, Clock clock)
{
    m_notifier = notifier;
    m_clock = std::move(clock);
    // Times taken from the earlier clock cannot be compared with those of the new one.
    m_recentNotifications.clear();
}

void CChannelBar::NotifyMention(const CChatWindow& window, const QString& sender,
                                const QString& text)
{
    // The user looking at the program sees the line there.
    if (!m_notifier || !theSettings.Notifications || QApplication::activeWindow() == this->window())
        return;
    const auto now = m_clock();
    // Entries aged five seconds or more go first, so the size that remains is the number sent
    // within the interval. With three left, a fourth mention is dropped, whichever window it is
    // for.
    std::erase_if(m_recentNotifications,
                  [&](const SSentNotification& sent) { return now - sent.at >= kNotifyInterval; });
    if (m_recentNotifications.size() >= kMaxNotifications)
        return;
    for (const SSentNotification& sent : m_recentNotifications) {
        if (TextEqualsNoCase(sent.window, window.Name()))
            return;
    }
    // Only what is really sent is recorded; a mention left out above does not lengthen the pause.
    m_recentNotifications.push_back({window.Name(), now});

    // The text as a window with colours shown draws it, every code gone.
    QString body = WithoutControls(FormatRuns(text).text);
    if (body.size() > kMaxNotifiedText) {
        // A surrogate pair must not be split: when unit 199, the last to be kept, is the first
        // half of a pair, the cut falls at 199 instead of 200.
        const qsizetype cut = body.at(kMaxNotifiedText - 1).isHighSurrogate() ? kMaxNotifiedText - 1
                                                                              : kMaxNotifiedText;
        body = body.left(cut) + u'\u2026';
    }
    // The sender and the window are the server's words too.
    const QString title = WithoutControls(
        window.Kind() == ChatWindowKind::Channel ? sender + u" in "_s + window.Name() : sender);
    m_notifier->Notify(window.Name(), title, body);
}

void CChannelBar::RenameWindow(const QString& window, const QString& newName)
{
    if (CChatWindow* found = FindChatWindow(window))
        found->SetName(newName);
}

void CChannelBar::AddMember(const QString& channel, const QString& text)
{
    if (CChannelWindow* window = FindChannelWindow(channel))
        window->AddMember(text);
}

void CChannelBar::RemoveMember(const QString& channel, const QString& nick)
{
    if (CChannelWindow* window = FindChannelWindow(channel))
        window->RemoveMember(nick);
}

bool CChannelBar::HasMember(const QString& channel, const QString& nick) const
{
    const CChannelWindow* window = FindChannelWindow(channel);
    return window && window->HasMember(nick);
}

// No value means that the channel or the nick was not found, which differs from a member whose
// modes are 0.
std::optional<std::uint32_t> CChannelBar::MemberModes(const QString& channel,
                                                      const QString& nick) const
{
    const CChannelWindow* window = FindChannelWindow(channel);
    const SMemberEntry* member = window ? window->FindMember(nick) : nullptr;
    return member ? std::optional(member->prefixModes) : std::nullopt;
}

bool CChannelBar::SetMemberModes(const QString& channel, const QString& nick, std::uint32_t modes)
{
    CChannelWindow* window = FindChannelWindow(channel);
    return window && window->SetMemberModes(nick, modes);
}

void CChannelBar::RebuildMemberList(const QString& channel)
{
    if (CChannelWindow* window = FindChannelWindow(channel))
        window->RebuildMemberList();
}

void CChannelBar::AppendNames(const QString& channel, const QString& names)
{
    if (CChannelWindow* window = FindChannelWindow(channel))
        window->AppendNames(names);
}

void CChannelBar::CommitNames(const QString& channel)
{
    if (CChannelWindow* window = FindChannelWindow(channel))
        window->CommitNames();
}

void CChannelBar::SetPrefixes(const QString& symbols, const QString& letters)
{
    m_prefixSymbols = symbols;
    m_prefixLetters = letters;
}

QString CChannelBar::NotifyName(int index) const
{
    const SNotifyEntry* entry = m_notifyList.GetAt(index);
    return entry ? entry->nick : QString();
}

bool CChannelBar::IsNotifyOnline(int index) const
{
    const SNotifyEntry* entry = m_notifyList.GetAt(index);
    return entry && entry->online;
}

void CChannelBar::SetNotifyOnline(int index, bool online)
{
    if (SNotifyEntry* entry = m_notifyList.GetAt(index))
        entry->online = online;
}

void CChannelBar::Welcomed()
{
    m_link.Welcomed();
    // Called ahead of the test below, so m_reconnect learns of the welcome with either setting.
    const QStringList rejoin = m_reconnect.Welcomed();
    // With RejoinOnConnect the welcome joins every channel window itself.
    if (theSettings.RejoinOnConnect)
        return;
    for (const QString& channel : rejoin) {
        // A channel whose window was closed during the wait is not joined again.
        if (FindChannelWindow(channel))
            SendLine(u"JOIN "_s + channel);
    }
}

void CChannelBar::KeepAliveAnswered()
{
    m_lag.AnswerReceived();
}

void CChannelBar::RunConnectEvents()
{
    m_eventScript.RunEventSection(CEventScript::kConnect);
}

// The check after registering, when CheckForUpdates is on.
void CChannelBar::QuietUpdateCheck()
{
    ::QuietUpdateCheck(this);
}

void CChannelBar::RunJoinEvents(const QString&)
{
    m_eventScript.RunEventSection(CEventScript::kJoin);
}

ChatWindowKind CChannelBar::ShownWindowKind() const
{
    const CChatWindow* shown = m_windows.GetAt(m_currentIndex);
    return shown ? shown->Kind() : ChatWindowKind::System;
}

// Cuts the nick to the same length as FillNotifyList does, so entries added later match those from
// the settings.
void CChannelBar::AddNotify(const QString& nick)
{
    auto entry = std::make_unique<SNotifyEntry>();
    entry->nick = nick.left(SNotifyEntry::kMaxNickLength);
    m_notifyList.Add(std::move(entry));
}

void CChannelBar::RemoveNotify(int index)
{
    m_notifyList.RemoveAt(index);
}

void CChannelBar::RepaintChannelBar()
{
    update();
}

void CChannelBar::SetMainWindowTitle(const QString& title)
{
    window()->setWindowTitle(title);
}

void CChannelBar::LayOutAgain()
{
    // A resize to the same size: each window places its parts anew from
    // the settings, then the container places the bar and the windows.
    for (const auto& chatWindow : m_windows) {
        QResizeEvent resize(chatWindow->size(), chatWindow->size());
        QCoreApplication::sendEvent(chatWindow.get(), &resize);
    }
    if (QWidget* container = parentWidget()) {
        QResizeEvent resize(container->size(), container->size());
        // sendEvent delivers at once, so the event may live on the stack, and the chat windows are
        // done before the container starts.
        QCoreApplication::sendEvent(container, &resize);
    }
}
