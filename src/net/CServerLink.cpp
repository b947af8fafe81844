#include "CServerLink.h"

#include "Codepage.h"
#include "ISessionHost.h"
#include "SecondsText.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QScopeGuard>

#include <deque>
#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A burst is taken in full reads before its lines are handed over, up to a
// bound, so that a flood is taken in piece by piece and shown as it comes.
constexpr int kReadSize = 16 * 1024;
constexpr int kMaxBurstBytes = 256 * 1024;
constexpr int kMaxBurstsInFlight = 2;
// The longest the UI thread takes in bursts before it sees to its events.
constexpr qint64 kDrainSliceMs = 50;
// What fits the send buffer of 2048 bytes with CR LF and a terminating zero.
constexpr qsizetype kMaxLineBytes = 2045;
// An aborted worker ends within a few milliseconds; polling that finely
// keeps many links closed together from adding up to a noticeable pause.
constexpr auto kPollPause = std::chrono::milliseconds(1);
constexpr int kStopChecks = 5001;

} // namespace

// Everything the worker uses lives here, owned jointly by the worker and the
// link, so a worker that is abandoned keeps a valid state and no way back.
struct CServerLink::SShared {
    using Work = std::function<void(CServerLink&)>;

    CConnection connection;
    std::atomic<bool> running{true};
    std::atomic<bool> active{true};
    std::atomic<bool> lost{false};
    // Registration was sent: lines may go to the socket.
    std::atomic<bool> registered{false};
    // The server welcomed us (001), as the UI thread saw.
    std::atomic<bool> welcomed{false};
    std::chrono::milliseconds keepAlive{30000};
    std::chrono::milliseconds silenceLimit{CServerLink::kSilenceLimit};
    std::chrono::milliseconds welcomeLimit{CServerLink::kWelcomeLimit};
    // The connection's code page: the one it was opened with, until the UI
    // thread hands it a new one (SetCodepage). Read for each line encoded
    // and each read decoded.
    std::atomic<int> codepage{0};

    // Guards everything below. The UI thread takes it only briefly; the
    // worker never holds it while writing or while waiting for the socket.
    std::mutex mutex;
    std::condition_variable handed;
    CServerLink* link = nullptr; // cleared when the link lets go
    std::deque<Work> inbox;
    bool wakePosted = false;
    int burstsInFlight = 0;
    COutbox outbox;
    bool writing = false;
    bool droppedPosted = false;

    // Queues work for the UI thread if the link still listens. A wake-up
    // goes with the first item only; the drain takes everything queued.
    void Post(Work work)
    {
        const std::lock_guard lock(mutex);
        PostLocked(std::move(work));
    }

    void PostLocked(Work work)
    {
        if (!link)
            return;
        inbox.push_back(std::move(work));
        if (!wakePosted) {
            wakePosted = true;
            QMetaObject::invokeMethod(link, "DrainInbox", Qt::QueuedConnection);
        }
    }

    // Waits until done() holds or the worker is told to stop. Meanwhile the
    // worker goes on writing (when flush), so a QUIT queued by a UI thread
    // that has not yet taken the last burst still goes out.
    void AwaitUi(const std::function<bool()>& done, bool flush, bool reportLoss = true)
    {
        std::unique_lock lock(mutex);
        while (running && !done()) {
            const auto wait = flush ? outbox.Wait(COutbox::Clock::now()) : std::nullopt;
            if (wait && *wait == COutbox::Clock::duration::zero()) {
                lock.unlock();
                if (!Flush(reportLoss))
                    return;
                lock.lock();
            } else if (wait) {
                handed.wait_for(lock, *wait);
            } else {
                handed.wait(lock);
            }
        }
    }

    // Hands work to the UI thread and waits until it has run.
    void HandOver(Work work)
    {
        auto done = std::make_shared<bool>(false);
        Post([this, done, work = std::move(work)](CServerLink& target) {
            work(target);
            const std::lock_guard lock(mutex);
            *done = true;
            handed.notify_all();
        });
        AwaitUi([&] { return *done; }, false);
    }

    // Writes every line that may go now; false once the connection is lost,
    // which is reported unless the caller has a better word for it.
    bool Flush(bool reportLoss = true)
    {
        for (;;) {
            COutbox::SLine line;
            {
                const std::lock_guard lock(mutex);
                if (writing) {
                    writing = false;
                    handed.notify_all();
                }
                std::optional<COutbox::SLine> next = outbox.Take(COutbox::Clock::now());
                if (outbox.HasDropped())
                    PostDropped();
                if (!next || !running)
                    return running;
                line = std::move(*next);
                writing = true;
            }
            const QByteArray& bytes = line.bytes;
            const bool written =
                connection.Send(bytes.constData(), static_cast<int>(bytes.size())) >= 0;
            // The lag counts from here, not from when the probe was queued.
            if (written && line.kind == COutbox::EKind::Probe) {
                const auto at = COutbox::Clock::now();
                Post([at](CServerLink& target) { target.m_host.ProbeWritten(at); });
            }
            if (!written) {
                {
                    const std::lock_guard lock(mutex);
                    writing = false;
                    handed.notify_all();
                }
                if (running && reportLoss)
                    Lose(QString::asprintf("Connection lost while writing: %d",
                                           connection.LastError()));
                return false;
            }
        }
    }

    // False for a probe while another one still waits.
    bool Queue(COutbox::SLine line)
    {
        {
            const std::lock_guard lock(mutex);
            if (!outbox.Push(std::move(line), COutbox::Clock::now()))
                return false;
            handed.notify_all();
        }
        connection.Nudge();
        return true;
    }

    // With the mutex held: the UI thread reports what the outbox threw away,
    // unless Disconnect takes it first.
    void PostDropped()
    {
        if (droppedPosted)
            return;
        droppedPosted = true;
        PostLocked([this](CServerLink& target) {
            QStringList dropped;
            {
                const std::lock_guard lock(mutex);
                droppedPosted = false;
                dropped = outbox.TakeDropped();
            }
            target.ReportNotSent(dropped);
        });
    }

    void Report(const QString& text)
    {
        Post([text](CServerLink& target) { target.m_host.ShowConnectionMessage(text); });
    }

    void Lose(const QString& text)
    {
        Report(text);
        const std::lock_guard lock(mutex);
        running = false;
        lost = true;
        // A disconnect waiting for the queue to drain need wait no longer.
        handed.notify_all();
    }
};

namespace {

using SShared = CServerLink::SShared;

QString Masked(const QString& text)
{
    // Passwords are never shown: the server's, and whatever a SASL exchange
    // carries (a typed one too, in any letter case, after blanks or tags).
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    if (start < text.size() && text.at(start) == u'@') {
        start = text.indexOf(u' ', start);
        while (start >= 0 && start < text.size() && text.at(start) == u' ')
            ++start;
    }
    const QStringView command = start < 0 ? QStringView() : QStringView(text).mid(start);
    for (QStringView secret : {u"PASS ", u"AUTHENTICATE "}) {
        if (command.startsWith(secret, Qt::CaseInsensitive))
            return text.left(start + secret.size()) + (secret == u"PASS " ? QString() : u"****"_s);
    }
    return text;
}

QString EchoOf(const QString& shown)
{
    return u"[>>] "_s + shown;
}

QString CutAtLineBreak(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return text.left(i);
    }
    return text;
}

// The worker's own lines (registration) are shown and queued like the UI's.
void SendOnWorker(SShared& shared, const QString& text)
{
    const QString line = CutAtLineBreak(text);
    const QString shown = Masked(line);
    shared.Post([echo = EchoOf(shown)](CServerLink& link) { link.ShowSentLine(echo); });
    shared.Queue({CServerLink::EncodeLine(line, shared.codepage), shown, COutbox::EKind::Ahead});
}

bool ConnectAndRegister(SShared& shared, const SConnectParams& params)
{
    // An IPv6 address is bracketed, so its last group is not read as the port.
    const bool bare6 = params.server.contains(u':') && !params.server.startsWith(u'[');
    const QString shown = bare6 ? u'[' + params.server + u']' : params.server;
    shared.Report(QString::asprintf("Connecting to %s:%d%s...", qUtf8Printable(shown), params.port,
                                    params.secure ? " (secure)" : ""));
    const QByteArray host = EncodeToCodepage(kCodepageAnsi, params.server).left(2047);
    const auto progress = [&shared](const QString& text) { shared.Report(text); };
    const auto ask = [&shared] {
        // Shared: a question still open when the worker stops outlives it.
        auto answer = std::make_shared<bool>(false);
        shared.HandOver([answer](CServerLink& link) { *answer = link.AskUntrustedIssuer(); });
        return *answer;
    };
    shared.connection.SetClientCertificate(params.clientCertificate);
    if (!shared.connection.Open(host, params.port, progress, params.secure, ask,
                                params.secureBehaviour))
        return false;
    // Told before any server line, so the capability talk knows it.
    if (shared.connection.PresentedClientCertificate())
        shared.Post([](CServerLink& link) { link.CertificatePresented(); });
    if (params.secure && shared.connection.TrustedIssuer())
        shared.Post([](CServerLink& link) { link.CertificateTrusted(); });
    shared.Report(u"Connected."_s);
    // Capabilities are offered first but never waited for: a server that
    // knows none of them registers the client as before.
    SendOnWorker(shared, u"CAP LS 302"_s);
    if (!params.password.isEmpty())
        SendOnWorker(shared, u"PASS "_s + params.password);
    SendOnWorker(shared, u"NICK "_s + params.nick);
    SendOnWorker(shared, u"USER "_s + params.ident + u" \"dummy\" \""_s + params.server +
                             u"\" :"_s + params.realname);
    shared.registered = true;
    return shared.Flush();
}

// True when anything at all arrived.
bool ReadAvailable(SShared& shared, CLineFramer& framer)
{
    if (!shared.connection.HasData())
        return false;
    QStringList lines;
    QString failure;
    bool closedByPeer = false;
    static thread_local char buffer[kReadSize];
    int taken = 0;
    for (;;) {
        const int count = shared.connection.Receive(buffer, kReadSize);
        if (count <= 0) {
            closedByPeer = count == 0;
            if (shared.running)
                failure = count < 0 ? QString::asprintf("Connection lost while reading: %d",
                                                        shared.connection.LastError())
                                    : u"Connection closed by server."_s;
            break;
        }
        framer.Feed(buffer, count, shared.codepage, lines);
        taken += count;
        if (count < kReadSize || taken >= kMaxBurstBytes || !shared.connection.HasData())
            break;
    }
    // The complete lines of the burst come first, also before a failure.
    // Two bursts are in flight at most: the UI thread finds the next one
    // waiting when it is done with one, the one after is read and decoded
    // meanwhile, and memory stays bounded.
    if (!lines.isEmpty()) {
        shared.AwaitUi([&] { return shared.burstsInFlight < kMaxBurstsInFlight; }, true);
        {
            const std::lock_guard lock(shared.mutex);
            ++shared.burstsInFlight;
        }
        shared.Post([&shared, lines = std::move(lines)](CServerLink& link) {
            // Taken in even when a handler disconnects, so the worker never
            // waits for a burst that is gone.
            const auto taken = qScopeGuard([&shared] {
                const std::lock_guard lock(shared.mutex);
                --shared.burstsInFlight;
                shared.handed.notify_all();
            });
            link.DeliverLines(lines);
        });
    }
    if (failure.isEmpty())
        return true;
    // A server that ended its stream still reads: the answers to its last
    // lines (a PONG) go out before the connection counts as lost.
    if (closedByPeer) {
        shared.AwaitUi([&] { return shared.burstsInFlight == 0; }, true, false);
        shared.Flush(false);
    }
    if (shared.running)
        shared.Lose(failure);
    return true;
}

// A silent link or a registration that never completes ends the connection
// as a loss, so the session may make it again.
bool GivenUp(SShared& shared, std::chrono::steady_clock::time_point now,
             std::chrono::steady_clock::time_point connected,
             std::chrono::steady_clock::time_point heard)
{
    if (!shared.welcomed && now - connected >= shared.welcomeLimit) {
        shared.Lose(u"Not registered within "_s + SecondsText(shared.welcomeLimit) +
                    u": connection closed."_s);
        return true;
    }
    if (now - heard >= shared.silenceLimit) {
        shared.Lose(u"No data from the server for "_s + SecondsText(shared.silenceLimit) +
                    u": connection lost."_s);
        return true;
    }
    return false;
}

void RunWorker(std::shared_ptr<SShared> shared, SConnectParams params)
{
    shared->lost = false;
    if (!ConnectAndRegister(*shared, params)) {
        shared->active = false;
        shared->Post([](CServerLink& link) { link.EndConnection(); });
        return;
    }
    CLineFramer framer;
    const auto connected = std::chrono::steady_clock::now();
    auto lastKeepAlive = connected;
    auto lastHeard = connected;
    while (shared->running) {
        if (ReadAvailable(*shared, framer))
            lastHeard = std::chrono::steady_clock::now();
        if (!shared->Flush())
            break;
        const auto now = std::chrono::steady_clock::now();
        if (shared->running && GivenUp(*shared, now, connected, lastHeard))
            break;
        if (now - lastKeepAlive > shared->keepAlive) {
            lastKeepAlive = now;
            shared->Post([](CServerLink& link) { link.KeepAliveDue(); });
        }
        // Sleeps until data arrives, a line is queued or may go, the
        // keep-alive or a limit is due or Disconnect aborts the connection:
        // an idle session costs nothing.
        auto deadline =
            std::min(lastKeepAlive + shared->keepAlive, lastHeard + shared->silenceLimit);
        if (!shared->welcomed)
            deadline = std::min(deadline, connected + shared->welcomeLimit);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        {
            const std::lock_guard lock(shared->mutex);
            if (const auto untilSend = shared->outbox.Wait(COutbox::Clock::now()))
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*untilSend));
        }
        if (shared->running)
            shared->connection.WaitForData(
                static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 1, 30000)));
    }
    shared->active = false;
    if (shared->lost)
        shared->Post([](CServerLink& link) { link.EndConnection(); });
}

} // namespace

CServerLink::CServerLink(ISessionHost& host) : m_host(host) {}

CServerLink::~CServerLink()
{
    if (!m_current)
        return;
    m_current->running = false;
    m_current->connection.Abort();
    {
        const std::lock_guard lock(m_current->mutex);
        m_current->link = nullptr;
        m_current->inbox.clear();
        m_current->handed.notify_all();
    }
    // The aborted worker ends at once and is waited for, as Disconnect does,
    // so that it never runs on into the program's exit; only one stuck in a
    // name lookup is left to itself.
    for (int i = 0; i < kStopChecks && m_current->active; ++i)
        std::this_thread::sleep_for(kPollPause);
    if (m_thread.joinable()) {
        if (m_current->active)
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CServerLink::Connect(const SConnectParams& params)
{
    if (IsWorkerActive())
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_current = std::make_shared<SShared>();
    m_current->link = this;
    m_current->keepAlive = m_keepAlive;
    m_current->silenceLimit = m_silenceLimit;
    m_current->welcomeLimit = m_welcomeLimit;
    m_current->codepage = params.codepage;
    m_current->outbox.SetPacing(m_burst,
                                params.floodProtection ? m_interval : std::chrono::milliseconds(0));
    m_current->connection.SetTimeouts(m_openTimeoutMs, m_sendStallMs);
    m_thread = std::thread(RunWorker, m_current, params);
}

bool CServerLink::Disconnect(Clock::time_point flushBy)
{
    if (!m_current)
        return false;
    const std::shared_ptr<SShared> shared = m_current;
    const bool wasOpen = shared->connection.IsOpen();
    if (wasOpen)
        m_host.ShowConnectionMessage(u"Disconnecting..."_s);
    QStringList unsent;
    {
        std::unique_lock lock(shared->mutex);
        // What is queued (a QUIT above all) goes out as the pace allows,
        // unless the socket takes nothing.
        if (shared->registered && shared->running)
            shared->handed.wait_until(
                lock, std::min(flushBy, Clock::now() + kFlushOnDisconnect),
                [&] { return (shared->outbox.IsEmpty() && !shared->writing) || !shared->running; });
        shared->running = false;
        unsent = shared->outbox.TakeUnsent();
        shared->handed.notify_all();
    }
    ReportNotSent(unsent);
    // Ends a connect, a TLS handshake, a read or a write at once.
    shared->connection.Abort();
    for (int i = 0; i < kStopChecks && shared->active; ++i)
        std::this_thread::sleep_for(kPollPause);
    if (shared->active) {
        // Only a worker that truly hangs (a name lookup) gets here. It keeps
        // its own state and can no longer reach the session.
        m_host.ShowConnectionMessage(u"Thread stuck, terminating..."_s);
        {
            const std::lock_guard lock(shared->mutex);
            shared->link = nullptr;
            shared->inbox.clear();
        }
        m_thread.detach();
        shared->active = false;
    } else if (m_thread.joinable()) {
        m_thread.join();
    }
    shared->connection.Close();
    m_current.reset();
    if (wasOpen)
        m_host.ShowConnectionMessage(u"Disconnected."_s);
    return wasOpen;
}

void CServerLink::SendLine(const QString& text)
{
    Send(text, false);
}

void CServerLink::SendProbe(const QString& text)
{
    Send(text, true);
}

void CServerLink::Send(const QString& text, bool probe)
{
    if (!IsOpen() || !m_current->running) {
        m_host.ShowNotConnected();
        return;
    }
    const QString line = CutAtLineBreak(text);
    const QString shown = Masked(line);
    COutbox::SLine queued{EncodeLine(line, m_current->codepage), shown,
                          probe ? COutbox::EKind::Probe
                                : COutbox::KindOf(line, m_current->welcomed)};
    // A probe still waiting makes a second one pointless.
    if (m_current->Queue(std::move(queued)))
        m_host.ShowSentLine(EchoOf(shown));
}

void CServerLink::ReportNotSent(const QStringList& shown)
{
    constexpr qsizetype kShownAtMost = 10;
    for (qsizetype i = 0; i < std::min(shown.size(), kShownAtMost); ++i)
        m_host.ShowConnectionMessage(u"Not sent: "_s + shown.at(i));
    const qsizetype more = shown.size() - kShownAtMost;
    if (more > 0)
        m_host.ShowConnectionMessage(u"... and "_s + QString::number(more) +
                                     u" more lines not sent"_s);
}

void CServerLink::DrainInbox()
{
    // Each item may disconnect or connect anew; only the current
    // connection's items ever run. In a flood the next burst is waiting
    // when one is done: after a slice the event loop has its turn (input,
    // paints) and a new wake-up goes on with the rest.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        const std::shared_ptr<SShared> shared = m_current;
        if (!shared)
            return;
        SShared::Work work;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->inbox.empty()) {
                shared->wakePosted = false;
                return;
            }
            if (slice.hasExpired(kDrainSliceMs)) {
                // The wake-up stays posted, for the items left.
                QMetaObject::invokeMethod(this, "DrainInbox", Qt::QueuedConnection);
                return;
            }
            work = std::move(shared->inbox.front());
            shared->inbox.pop_front();
        }
        work(*this);
    }
}

void CServerLink::SetCodepage(int codepage)
{
    if (m_current)
        m_current->codepage = codepage;
}

void CServerLink::Welcomed()
{
    if (m_current)
        m_current->welcomed = true;
}

bool CServerLink::IsOpen() const
{
    return m_current && m_current->connection.IsOpen();
}

bool CServerLink::IsWorkerActive() const
{
    return m_current && m_current->active;
}

QByteArray CServerLink::EncodeLine(const QString& text, int codepage)
{
    QString line = CutAtLineBreak(text);
    QByteArray bytes = EncodeToCodepage(codepage, line);
    // Too long for the send buffer: cut at a character boundary.
    while (bytes.size() > kMaxLineBytes && !line.isEmpty()) {
        qsizetype keep = std::max<qsizetype>(
            0, std::min(line.size() - 1, line.size() * kMaxLineBytes / bytes.size()));
        if (keep > 0 && line.at(keep - 1).isHighSurrogate())
            --keep;
        line.truncate(keep);
        bytes = EncodeToCodepage(codepage, line);
    }
    return bytes + "\r\n";
}

void CServerLink::ShowNotConnected()
{
    m_host.ShowNotConnected();
}

void CServerLink::ShowSentLine(const QString& echo)
{
    m_host.ShowSentLine(echo);
}

void CServerLink::DeliverLines(const QStringList& lines)
{
    m_host.LinesReceived(lines);
}

void CServerLink::KeepAliveDue()
{
    m_host.KeepAliveDue();
}

bool CServerLink::AskUntrustedIssuer()
{
    return m_host.AskUntrustedIssuer();
}

void CServerLink::CertificatePresented()
{
    m_host.ClientCertificatePresented();
}

void CServerLink::CertificateTrusted()
{
    m_host.TrustedCertificate();
}

void CServerLink::EndConnection()
{
    m_host.ConnectionEnded();
}
