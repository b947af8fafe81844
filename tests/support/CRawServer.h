#pragma once

#include "TestCertificates.h"

#include <QByteArray>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

// A bare TCP listener on 127.0.0.1 (or only on ::1, with AF_INET6) for peers
// that misbehave in a precise way (never accept, stay silent, close at once,
// read slowly). Accepted sockets block with a 20 s limit per call and are
// closed with the server.
class CRawServer
{
public:
    explicit CRawServer(int backlog = 8, int family = AF_INET)
    {
        m_listener = BindLoopback(family, 0);
        if (m_listener >= 0 && ::listen(m_listener, backlog) == 0)
            m_port = PortOf(m_listener);
    }

    // A socket bound to the loopback address of family on port (0: any
    // free one) without listening, so that connecting there is refused;
    // -1 when the port is taken.
    static int BindLoopback(int family, int port)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_loopback;
            address->sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof *address;
            // Only ::1, so that 127.0.0.1 on the same port stays someone else's.
            const int only = 1;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        } else {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address->sin_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof *address;
        }
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    static int PortOf(int fd)
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
            return 0;
        if (storage.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }

    ~CRawServer()
    {
        for (int fd : m_accepted)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }

    CRawServer(const CRawServer&) = delete;
    CRawServer& operator=(const CRawServer&) = delete;

    int Port() const { return m_port; }

    // One connection, or -1 when none came in time.
    int Accept(int timeoutMs = 20000)
    {
        pollfd incoming{m_listener, POLLIN, 0};
        if (::poll(&incoming, 1, timeoutMs) <= 0)
            return -1;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return -1;
        const timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        m_accepted.push_back(fd);
        return fd;
    }

    // Connections from now on are refused; those accepted stay.
    void StopListening()
    {
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }

    // Closes an accepted socket now, as a peer that hangs up.
    void Drop(int fd)
    {
        std::erase(m_accepted, fd);
        ::close(fd);
    }

    // Everything the peer sends until it closes (or 20 s of silence).
    static QByteArray ReadAll(int fd)
    {
        QByteArray all;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
};

// The server side of one TLS session on an accepted socket, blocking.
class CTlsPeer
{
public:
    CTlsPeer(int fd, const SCertificatePair& pair)
    {
        m_context = SSL_CTX_new(TLS_server_method());
        if (!m_context ||
            SSL_CTX_use_certificate_file(m_context, QFile::encodeName(pair.certificateFile),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_context, QFile::encodeName(pair.keyFile),
                                        SSL_FILETYPE_PEM) != 1)
            return;
        m_tls = SSL_new(m_context);
        if (m_tls)
            SSL_set_fd(m_tls, fd);
    }

    ~CTlsPeer()
    {
        SSL_free(m_tls);
        SSL_CTX_free(m_context);
        ERR_clear_error();
    }

    CTlsPeer(const CTlsPeer&) = delete;
    CTlsPeer& operator=(const CTlsPeer&) = delete;

    bool Handshake() { return m_tls && SSL_accept(m_tls) == 1; }
    // Asks the client for a certificate in the handshake, taking any.
    void RequestClientCertificate()
    {
        if (m_tls)
            SSL_set_verify(m_tls, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
    }
    SSL* Handle() const { return m_tls; }

    bool Write(const QByteArray& bytes)
    {
        return SSL_write(m_tls, bytes.constData(), static_cast<int>(bytes.size())) == bytes.size();
    }

    QByteArray ReadAll()
    {
        QByteArray all;
        char buffer[4096];
        for (int n; (n = SSL_read(m_tls, buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    SSL_CTX* m_context = nullptr;
    SSL* m_tls = nullptr;
};
