#pragma once

#include "CRawServer.h"

#include <QByteArray>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>

// One accepted connection seen from the server's side, plain or TLS: what
// the session sent so far, read while the session runs.
class CRecordingPeer
{
public:
    // As long as any wait of the session tests.
    static constexpr int kWaitMs = 20000;

    explicit CRecordingPeer(int fd, CTlsPeer* tls = nullptr) : m_fd(fd), m_tls(tls) {}

    bool Send(const QByteArray& bytes)
    {
        if (m_tls)
            return m_tls->Write(bytes);
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    bool WaitFor(const QByteArray& needle)
    {
        return QTest::qWaitFor(
            [&] {
                Read();
                return m_sent.contains(needle);
            },
            kWaitMs);
    }
    // The session closed its end.
    bool WaitClosed()
    {
        return QTest::qWaitFor(
            [&] {
                Read();
                return m_closed;
            },
            kWaitMs);
    }
    const QByteArray& Sent() const { return m_sent; }
    int Fd() const { return m_fd; }

private:
    void Read()
    {
        char buffer[4096];
        if (m_tls) {
            pollfd ready{m_fd, POLLIN, 0};
            while (!m_closed && (SSL_pending(m_tls->Handle()) > 0 || ::poll(&ready, 1, 0) > 0)) {
                const int n = SSL_read(m_tls->Handle(), buffer, sizeof buffer);
                if (n <= 0)
                    m_closed = true;
                else
                    m_sent.append(buffer, n);
            }
            return;
        }
        for (ssize_t n;
             !m_closed && (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) != 0;) {
            if (n < 0)
                return;
            m_sent.append(buffer, n);
        }
        m_closed = true;
    }

    int m_fd;
    CTlsPeer* m_tls;
    QByteArray m_sent;
    bool m_closed = false;
};
