#include "CServerLink.h"

#include "CSettings.h"
#include "Codepage.h"
#include "ISessionHost.h"

#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// A burst is taken in full reads before its lines are handed over, up to a
// bound, so that a flood is taken in piece by piece and shown as it comes.
constexpr int kReadSize = 16 * 1024;
constexpr int kMaxBurstBytes = 256 * 1024;
// What fits the send buffer of 2048 bytes with CR LF and a terminating zero.
constexpr qsizetype kMaxLineBytes = 2045;
constexpr auto kPollPause = std::chrono::milliseconds(10);
constexpr int kStopChecks = 501;

} // namespace

// Everything the worker uses lives here, owned jointly by the worker and the
// link, so a worker that is abandoned keeps a valid state and no way back.
struct CServerLink::SShared {
    CConnection connection;
    std::atomic<bool> running{true};
    std::atomic<bool> active{true};
    std::atomic<bool> lost{false};
    std::chrono::milliseconds keepAlive{30000};
    std::shared_ptr<bool> linesInFlight; // the worker's own

    std::mutex mutex;
    std::condition_variable handed;
    CServerLink* link = nullptr; // guarded by mutex; cleared when the link lets go

    // Runs work on the UI thread if this is still the link's connection.
    template <typename F> void Post(const std::shared_ptr<SShared>& self, F work)
    {
        const std::lock_guard lock(mutex);
        if (!link)
            return;
        QMetaObject::invokeMethod(
            link,
            [self, work = std::move(work)]() mutable {
                CServerLink* target = nullptr;
                {
                    const std::lock_guard inner(self->mutex);
                    target = self->link;
                }
                if (target && target->IsCurrent(self.get()))
                    work(*target);
            },
            Qt::QueuedConnection);
    }

    // Posts work; the flag turns true once the UI thread has run it.
    template <typename F>
    std::shared_ptr<bool> PostTracked(const std::shared_ptr<SShared>& self, F work)
    {
        auto done = std::make_shared<bool>(false);
        Post(self, [self, done, work = std::move(work)](CServerLink& target) mutable {
            work(target);
            const std::lock_guard lock(self->mutex);
            *done = true;
            self->handed.notify_all();
        });
        return done;
    }

    // Waits until the UI thread has run tracked work, or until the worker is
    // told to stop.
    void WaitFor(const std::shared_ptr<bool>& done)
    {
        if (!done)
            return;
        std::unique_lock lock(mutex);
        handed.wait(lock, [&] { return *done || !running.load(); });
    }

    template <typename F> void HandOver(const std::shared_ptr<SShared>& self, F work)
    {
        WaitFor(PostTracked(self, std::move(work)));
    }

    void Report(const std::shared_ptr<SShared>& self, const QString& text)
    {
        Post(self, [text](CServerLink& target) { target.m_host.ShowConnectionMessage(text); });
    }

    void Lose(const std::shared_ptr<SShared>& self, const QString& text)
    {
        Report(self, text);
        running = false;
        lost = true;
    }
};

namespace {

using SShared = CServerLink::SShared;

QString EchoOf(const QString& text)
{
    // The server password is never shown.
    return u"[>>] "_s + (text.startsWith(u"PASS "_s) ? u"PASS "_s : text);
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

void SendOnWorker(const std::shared_ptr<SShared>& shared, const QString& text)
{
    if (!shared->connection.IsOpen()) {
        shared->Post(shared, [](CServerLink& link) { link.ShowNotConnected(); });
        return;
    }
    const QString line = CutAtLineBreak(text);
    const QString echo = EchoOf(line);
    shared->Post(shared, [echo](CServerLink& link) { link.ShowSentLine(echo); });
    const QByteArray bytes = CServerLink::EncodeLine(line, theSettings.Codepage);
    if (shared->connection.Send(bytes.constData(), static_cast<int>(bytes.size())) < 0 &&
        shared->running)
        shared->Lose(shared, QString::asprintf("Connection lost while writing: %d",
                                               shared->connection.LastError()));
}

bool ConnectAndRegister(const std::shared_ptr<SShared>& shared, const SConnectParams& params)
{
    shared->Report(shared,
                   QString::asprintf("Connecting to %s:%d%s...", qUtf8Printable(params.server),
                                     params.port, params.secure ? " (secure)" : ""));
    const QByteArray host = EncodeToCodepage(kCodepageAnsi, params.server).left(2047);
    const auto progress = [shared](const QString& text) { shared->Report(shared, text); };
    const auto ask = [shared] {
        auto answer = std::make_shared<bool>(false);
        shared->HandOver(shared,
                         [answer](CServerLink& link) { *answer = link.AskUntrustedIssuer(); });
        return *answer;
    };
    if (!shared->connection.Open(host, params.port, progress, params.secure, ask,
                                 params.secureBehaviour))
        return false;
    shared->Report(shared, u"Connected."_s);
    if (!params.password.isEmpty())
        SendOnWorker(shared, u"PASS "_s + params.password);
    SendOnWorker(shared, u"NICK "_s + params.nick);
    SendOnWorker(shared, u"USER "_s + params.ident + u" \"dummy\" \""_s + params.server +
                             u"\" :"_s + params.realname);
    return true;
}

void ReadAvailable(const std::shared_ptr<SShared>& shared, CLineFramer& framer)
{
    if (!shared->connection.HasData())
        return;
    QStringList lines;
    QString failure;
    static thread_local char buffer[kReadSize];
    int taken = 0;
    for (;;) {
        const int count = shared->connection.Receive(buffer, kReadSize);
        if (count <= 0) {
            if (shared->running)
                failure = count < 0 ? QString::asprintf("Connection lost while reading: %d",
                                                        shared->connection.LastError())
                                    : u"Connection closed by server."_s;
            break;
        }
        framer.Feed(buffer, count, theSettings.Codepage, lines);
        taken += count;
        if (count < kReadSize || taken >= kMaxBurstBytes || !shared->connection.HasData())
            break;
    }
    // The complete lines of the burst come first, also before a failure.
    // One burst is in flight at a time: the next is read and decoded while
    // the UI thread takes this one in, and memory stays bounded.
    if (!lines.isEmpty()) {
        shared->WaitFor(shared->linesInFlight);
        shared->linesInFlight = shared->PostTracked(
            shared, [lines = std::move(lines)](CServerLink& link) { link.DeliverLines(lines); });
    }
    if (!failure.isEmpty())
        shared->Lose(shared, failure);
}

void RunWorker(std::shared_ptr<SShared> shared, SConnectParams params)
{
    shared->lost = false;
    if (!ConnectAndRegister(shared, params)) {
        shared->active = false;
        shared->Post(shared, [](CServerLink& link) { link.EndConnection(); });
        return;
    }
    CLineFramer framer;
    auto lastKeepAlive = std::chrono::steady_clock::now();
    while (shared->running) {
        ReadAvailable(shared, framer);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastKeepAlive > shared->keepAlive) {
            lastKeepAlive = now;
            shared->Post(shared, [](CServerLink& link) { link.KeepAliveDue(); });
        }
        // Sleeps until data arrives, the keep-alive is due or Disconnect
        // aborts the connection: an idle session costs nothing.
        const auto untilKeepAlive = std::chrono::duration_cast<std::chrono::milliseconds>(
            lastKeepAlive + shared->keepAlive - std::chrono::steady_clock::now());
        if (shared->running)
            shared->connection.WaitForData(
                static_cast<int>(std::clamp<std::int64_t>(untilKeepAlive.count() + 1, 1, 30000)));
    }
    shared->active = false;
    if (shared->lost)
        shared->Post(shared, [](CServerLink& link) { link.EndConnection(); });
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
        m_current->handed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.detach();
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
    m_thread = std::thread(RunWorker, m_current, params);
}

bool CServerLink::Disconnect()
{
    if (!m_current)
        return false;
    const std::shared_ptr<SShared> shared = m_current;
    const bool wasOpen = shared->connection.IsOpen();
    if (wasOpen)
        m_host.ShowConnectionMessage(u"Disconnecting..."_s);
    {
        const std::lock_guard lock(shared->mutex);
        shared->running = false;
        shared->handed.notify_all();
    }
    // Ends a connect, a TLS handshake or a read at once.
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
    if (!IsOpen()) {
        m_host.ShowNotConnected();
        return;
    }
    const QString line = CutAtLineBreak(text);
    m_host.ShowSentLine(EchoOf(line));
    const QByteArray bytes = EncodeLine(line, theSettings.Codepage);
    if (m_current->connection.Send(bytes.constData(), static_cast<int>(bytes.size())) < 0) {
        m_host.ShowConnectionMessage(QString::asprintf("Connection lost while writing: %d",
                                                       m_current->connection.LastError()));
        m_host.ConnectionEnded();
    }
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

void CServerLink::EndConnection()
{
    m_host.ConnectionEnded();
}
