/*
 * A small IRC server for one client on the loopback address, used to time how fast that client
 * works through what it is sent. The caller first runs AcceptAndJoin, which starts a reader
 * thread, and then sends bursts with SendAndAwaitPong. The reader splits the input into lines,
 * answers registration and PING, and records each PONG. Both threads share that state under
 * m_mutex and signal changes through m_changed, while m_sendMutex keeps their writes apart.
 */
#include "CLoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <utility>

namespace {

// "PONG x :token", "PONG token", ":srv PONG srv :token" -> token
QByteArray LastParameter(const QByteArray& line)
{
    // The space in the pattern keeps the colon of a leading prefix from being taken for the start
    // of the last parameter.
    const qsizetype colon = line.indexOf(" :");
    if (colon >= 0)
        return line.mid(colon + 2).trimmed();
    return line.mid(line.lastIndexOf(' ') + 1).trimmed();
}

} // namespace

CLoopbackServer::CLoopbackServer(Answer answer) : m_answer(std::move(answer))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0, so the system picks a free one and getsockname tells which.
    // AcceptAndJoin refuses to run while m_port is 0.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listener, 4) == 0 &&
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

CLoopbackServer::~CLoopbackServer()
{
    // The shutdown wakes the reader out of recv so that it can be joined. The descriptor is closed
    // only after that, or the reader could use a number already given to something else.
    if (m_peer >= 0)
        ::shutdown(m_peer, SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    if (m_peer >= 0)
        ::close(m_peer);
    ::close(m_listener);
}

QByteArray CLoopbackServer::Nick() const
{
    std::lock_guard lock(m_mutex);
    return m_nick;
}

CLoopbackServer::Clock::time_point CLoopbackServer::LastHeard() const
{
    std::lock_guard lock(m_mutex);
    return m_lastHeard;
}

QByteArray CLoopbackServer::JoinLine() const
{
    return ':' + Nick() + "!bench@127.0.0.1 JOIN :" + kChannel + "\r\n";
}

// One deadline covers connecting, registration, the join and the first PONG. With join false the
// client is welcomed and pinged but put in no channel.
bool CLoopbackServer::AcceptAndJoin(std::chrono::seconds timeout, bool join)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    pollfd waiting{m_listener, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    if (m_port == 0 || ::poll(&waiting, 1, static_cast<int>(ms)) != 1)
        return false;
    m_peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_peer < 0)
        return false;
    // A client that stops reading must not hang the bench: sends give up
    // every second and the caller's deadline decides.
    timeval oneSecond{1, 0};
    ::setsockopt(m_peer, SOL_SOCKET, SO_SNDTIMEO, &oneSecond, sizeof oneSecond);
    // The PING after a burst must not wait for an ACK.
    const int on = 1;
    ::setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_reader = std::thread([this] { ReadLoop(); });

    {
        std::unique_lock lock(m_mutex);
        // Waits for the reader to finish the registration. Closing also ends the wait, so a client
        // that exits early fails at once instead of at the deadline.
        if (!m_changed.wait_until(lock, deadline, [this] { return m_welcomed || m_closed; }) ||
            m_closed)
            return false;
    }
    // Outside the block above, because Nick() locks m_mutex itself.
    const QByteArray nick = Nick();
    const QByteArray joined = JoinLine() + ':' + kServerName + " 353 " + nick + " = " + kChannel +
                              " :" + nick + "\r\n:" + kServerName + " 366 " + nick + ' ' +
                              kChannel + " :End of /NAMES list.\r\n";
    // The empty burst is a lone PING: its PONG shows that the client has worked through the
    // welcome and the join. The time left is cut to whole seconds, so 4.7 s becomes 4.
    return (!join || Send(joined, deadline)) &&
           SendAndAwaitPong(
               {}, std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now())) >= 0;
}

// Returns the seconds from before the first chunk to the arrival of the PONG, or -1 on failure.
// The client reads its input in order, so the PING sent last is reached only after the whole
// burst.
double CLoopbackServer::SendAndAwaitPong(const QByteArrayList& chunks, std::chrono::seconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    // A new token for every call, so a late PONG to an earlier PING cannot end this wait.
    const QByteArray token = "bench-" + QByteArray::number(++m_pings);
    const Clock::time_point start = Clock::now();
    for (const QByteArray& chunk : chunks) {
        if (!Send(chunk, deadline))
            return -1;
    }
    Clock::time_point pong;
    if (!Send("PING :" + token + "\r\n", deadline) || !WaitFor(token, deadline, &pong))
        return -1;
    return std::chrono::duration<double>(pong - start).count();
}

bool CLoopbackServer::Send(const QByteArray& bytes, Clock::time_point deadline)
{
    // One chunk at a time, so the reader's replies fall between whole lines.
    std::lock_guard lock(m_sendMutex);
    for (qsizetype done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE that
        // would end the bench. A partial send only moves "done" on. The deadline is looked at only
        // after a failed send, so it can be passed by about the one-second send timeout.
        const ssize_t n =
            ::send(m_peer, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += n;
        else if (n < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() < deadline)
            continue;
        else
            return false;
    }
    return true;
}

bool CLoopbackServer::WaitFor(const QByteArray& token, Clock::time_point deadline,
                              Clock::time_point* when)
{
    std::unique_lock lock(m_mutex);
    // The token is looked up again after the wait, so a PONG that came in before the connection
    // closed still counts.
    if (!m_changed.wait_until(lock, deadline,
                              [&] { return m_pongs.contains(token) || m_closed; }) ||
        !m_pongs.contains(token))
        return false;
    *when = m_pongs[token];
    return true;
}

// Lines may be split across reads: from "PING :a\r\nPO" the first line is handled and "PO" waits
// for the next bytes. Trimming removes the "\r". When the connection ends, m_closed releases
// whoever is waiting.
void CLoopbackServer::ReadLoop()
{
    QByteArray pending;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(m_peer, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, n);
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            HandleLine(pending.mid(start, end - start).trimmed());
        pending.remove(0, start);
    }
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

// CAP LS 302 / NICK n / USER u 0 * :r / PING :x / PONG :x; the rest goes to
// the answer, if there is one.
void CLoopbackServer::HandleLine(const QByteArray& line)
{
    // Taken before the lock, so waiting for m_mutex does not add to a measured PONG time.
    const Clock::time_point now = Clock::now();
    QByteArray rest = line;
    if (rest.startsWith(':'))
        rest = rest.mid(rest.indexOf(' ') + 1);
    // A command alone on its line ("QUIT") is all of it: left(-1) is empty.
    const qsizetype space = rest.indexOf(' ');
    const QByteArray command = (space < 0 ? rest : rest.left(space)).toUpper();
    const QByteArray server(kServerName);
    const Clock::time_point replyDeadline = now + std::chrono::seconds(10);

    std::unique_lock lock(m_mutex);
    if (command == "PONG") {
        m_pongs.emplace(LastParameter(rest), now);
        m_changed.notify_all();
        return;
    }
    // PING and PONG are only keep-alive traffic and do not count as the client being heard.
    if (command != "PING")
        m_lastHeard = now;
    const QByteArray nick = m_nick.isEmpty() ? QByteArray("*") : m_nick;
    QByteArray reply;
    if (command == "PING") {
        reply = ':' + server + " PONG " + server + " :" + LastParameter(rest) + "\r\n";
    } else if (command == "CAP") {
        const QByteArray sub = rest.split(' ').value(1).toUpper();
        // An empty list is offered and every request refused, so no capability is ever in force.
        // LS also holds back the welcome until END.
        if (sub == "LS") {
            m_capOpen = true;
            reply = ':' + server + " CAP " + nick + " LS :\r\n";
        } else if (sub == "REQ") {
            reply = ':' + server + " CAP " + nick + " NAK :" + LastParameter(rest) + "\r\n";
        } else if (sub == "END") {
            m_capOpen = false;
        }
    } else if (command == "NICK") {
        m_nick = LastParameter(rest);
    } else if (command == "USER") {
        m_hasUser = true;
    } else if (m_answer) {
        // The answer runs with m_mutex held, so it must not call Nick(), JoinLine() or
        // LastHeard(), which lock it too.
        reply = m_welcomeSent ? m_answer(command, rest, nick)
                              : ':' + server + " 451 " + nick + " :You have not registered\r\n";
    }
    // Checked after every line, as the parts may come in any order. After CAP LS, NICK and USER
    // the welcome still waits, and CAP END then brings it; m_welcomeSent keeps it from being sent
    // twice.
    const bool welcome = !m_welcomeSent && !m_nick.isEmpty() && m_hasUser && !m_capOpen;
    if (welcome) {
        m_welcomeSent = true;
        reply += ':' + server + " 001 " + m_nick + " :Welcome to the bench network " + m_nick +
                 "\r\n:" + server + " 005 " + m_nick +
                 " CHANTYPES=# PREFIX=(ov)@+ CHANMODES=b,k,l,imnpst NETWORK=bench"
                 " :are supported by this server\r\n";
    }
    // Sending can block for seconds, and the caller needs m_mutex meanwhile to wait for its PONG.
    lock.unlock();
    if (!reply.isEmpty())
        Send(reply, replyDeadline);
    if (welcome) {
        // Only now, so the caller's JOIN never overtakes the 001.
        lock.lock();
        m_welcomed = true;
        m_changed.notify_all();
    }
}
