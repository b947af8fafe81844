#pragma once

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A tiny blocking IRC connection for tests: the other user in a conversation,
// or a probe of what the server saw. Answers the server's PING by itself.
class CIrcTestClient
{
public:
    using LineMatch = std::function<bool(const QByteArray&)>;
    static constexpr int kTimeoutMs = 20000;

    CIrcTestClient() = default;
    ~CIrcTestClient() { Disconnect(); }
    CIrcTestClient(const CIrcTestClient&) = delete;
    CIrcTestClient& operator=(const CIrcTestClient&) = delete;

    bool Connect(int port)
    {
        Disconnect();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return m_fd >= 0 &&
               ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    void Disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_partial.clear();
        m_unread.clear();
    }

    // Sends one line; CR LF is added.
    bool SendLine(const QByteArray& line)
    {
        const QByteArray bytes = line + "\r\n";
        qsizetype done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t sent =
                ::send(m_fd, bytes.constData() + done,
                       static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            done += sent;
        }
        return m_fd >= 0;
    }

    // The first line (without CR LF) that matches; the lines before it are
    // passed over. Nothing when the time runs out or the server closes.
    std::optional<QByteArray> WaitForLine(const LineMatch& match, int timeoutMs = kTimeoutMs)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (!m_unread.isEmpty()) {
                const QByteArray line = m_unread.takeFirst();
                if (match(line))
                    return line;
            }
            if (!ReadMore(deadline))
                return std::nullopt;
        }
    }

    // A line whose command (or numeric) is command, e.g. "001" or "PRIVMSG".
    std::optional<QByteArray> WaitForCommand(const QByteArray& command, int timeoutMs = kTimeoutMs)
    {
        return WaitForLine([&](const QByteArray& line) { return CommandOf(line) == command; },
                           timeoutMs);
    }

    // NICK and USER, then waits for the welcome.
    bool Register(const QByteArray& nick)
    {
        return SendLine("NICK " + nick) && SendLine("USER " + nick + " 0 * :Tarvo test user") &&
               WaitForCommand("001").has_value();
    }

    // Every line received so far, in order.
    const QList<QByteArray>& Received() const { return m_received; }

    static QByteArray CommandOf(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        const qsizetype index = line.startsWith(':') ? 1 : 0;
        return index < words.size() ? words[index] : QByteArray();
    }

private:
    bool ReadMore(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_fd < 0 || left.count() <= 0)
            return false;
        pollfd readable{m_fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            return true;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t received = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        m_partial.append(buffer, received);
        for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
            QByteArray line = m_partial.left(end);
            m_partial.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            m_received.append(line);
            if (CommandOf(line) == "PING")
                SendLine("PONG " + line.mid(line.indexOf(' ') + 1));
            m_unread.append(line);
        }
        return true;
    }

    int m_fd = -1;
    QByteArray m_partial;
    QList<QByteArray> m_unread;
    QList<QByteArray> m_received;
};
