#pragma once

#include "CConnection.h"
#include "CServerLink.h"
#include "ScopedEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

// What the link tests connect to 127.0.0.1 with.
inline SConnectParams LoopbackParams(int port, bool secure = false)
{
    SConnectParams params;
    params.server = u"127.0.0.1"_s;
    params.port = port;
    params.secure = secure;
    params.nick = u"me"_s;
    params.ident = u"tarvo"_s;
    params.realname = u"Real Name"_s;
    params.codepage = 65001;
    return params;
}

// Reads from a raw peer until the text holds needle (or the peer ends).
inline QByteArray ReadUntil(int fd, const QByteArray& needle)
{
    QByteArray all;
    char buffer[4096];
    while (!all.contains(needle)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

// Generous, so a loaded CI machine never fails a test by slowness; a correct
// run takes milliseconds.
constexpr auto kPatience = std::chrono::seconds(20);

// The progress lines of Open, in order; safe to fill from another thread.
class CProgressLog
{
public:
    CConnection::ProgressCallback Callback()
    {
        return [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }

    QStringList Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// "localhost" as a dual-stack machine resolves it: ::1, then 127.0.0.1.
class CDualStackConnection : public CConnection
{
protected:
    int LookUp(const QByteArray& host, std::vector<SAddress>& found) override
    {
        if (host != "localhost")
            return CConnection::LookUp(host, found);
        const int status = CConnection::LookUp("::1", found);
        return status != 0 ? status : CConnection::LookUp("127.0.0.1", found);
    }
};

inline QString ConnectFailure(int error)
{
    return QString::asprintf("Unable to connect: %d", error);
}

inline const QString kAddressIsIp = u"Address is an IP, skipping resolve..."_s;

// Polls HasData as the session's worker does and receives until the text
// holds needle; everything received, or nothing when the peer closed or
// failed or the time ran out.
inline std::optional<QByteArray> ReceiveUntil(CConnection& connection, const QByteArray& needle)
{
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!received.contains(needle)) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        if (!connection.HasData()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buffer[1024];
        const int count = connection.Receive(buffer, 1023);
        if (count <= 0)
            return std::nullopt;
        received.append(buffer, count);
    }
    return received;
}

// Receives until the peer closes (Receive gives 0); everything received, or
// nothing after a failure or when the time ran out.
inline std::optional<QByteArray> ReceiveUntilEnd(CConnection& connection)
{
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!connection.HasData()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buffer[1024];
        const int count = connection.Receive(buffer, 1023);
        if (count == 0)
            return received;
        if (count < 0)
            return std::nullopt;
        received.append(buffer, count);
    }
    return std::nullopt;
}

inline bool SendText(CConnection& connection, const QByteArray& text)
{
    return connection.Send(text.constData(), static_cast<int>(text.size())) == text.size();
}

// SIGPIPE at its default, so that a write raising it ends the test program.
class CDefaultSigpipe
{
public:
    CDefaultSigpipe() : m_old(std::signal(SIGPIPE, SIG_DFL)) {}
    ~CDefaultSigpipe() { std::signal(SIGPIPE, m_old); }
    CDefaultSigpipe(const CDefaultSigpipe&) = delete;
    CDefaultSigpipe& operator=(const CDefaultSigpipe&) = delete;

private:
    void (*m_old)(int);
};
