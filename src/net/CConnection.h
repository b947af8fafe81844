#pragma once

#include "CClientCertificate.h"

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <sys/socket.h>

// One TCP connection to a server over IPv4 or IPv6, plain or TLS. Open tries
// each address of a name in the resolver's order and reports each step and
// the last failure as text. Every wait (connect, handshake, Receive,
// Send) can be stopped from any thread with Abort; the name lookup cannot, and
// a caller may abandon it. Connect and handshake give up after a time limit
// each; Send gives up when the peer takes nothing for a time limit.
//
// Threads: one thread opens, receives and polls HasData; any thread may Send
// (whole calls never interleave), Abort, Nudge, Close or ask IsOpen.
class CConnection
{
public:
    using ProgressCallback = std::function<void(const QString&)>;
    // Asked when the server's certificate is sound except that its issuer is
    // not trusted; true accepts it. Called once per Open, on the opening
    // thread, with no lock held; Abort cannot cut it short, so a question
    // that waits for the user must also return when its caller stops.
    using UntrustedIssuerCallback = std::function<bool()>;

    static constexpr int kAcceptCertificate = 0;
    static constexpr int kRefuseCertificate = 10;
    static constexpr int kIssuerUntrusted = 1;

    static constexpr int kOpenTimeoutMs = 30000;
    static constexpr int kSendStallMs = 30000;

    CConnection();
    virtual ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // secureBehaviour is ServerSecureBehaviour: 0 asks, 1 accepts, 2 refuses.
    bool Open(const QByteArray& host, int port, const ProgressCallback& progress, bool secure,
              const UntrustedIssuerCallback& askUntrusted = {}, int secureBehaviour = 0);

    // Waits until data arrives; the byte count, 0 when the peer closed, -1 on
    // failure or once aborted.
    int Receive(char* buffer, int size);
    // Writes all bytes (length) or fails with -1; never raises SIGPIPE.
    int Send(const char* data, int length);
    // Releases everything and ends an abort, so the object can open again.
    bool Close();
    // True when Receive would return at once with data, end or failure. False
    // when not connected or aborted. Never waits.
    bool HasData();
    // Waits up to timeoutMs for what HasData reports, ending early on Abort
    // or Nudge.
    bool WaitForData(int timeoutMs);
    // Ends the running or the next WaitForData early, without aborting.
    void Nudge();
    // The PEM file (certificate and key) a TLS Open presents when the server
    // asks for one; empty for none. Set on the opening thread before Open.
    // One that cannot be used is reported and left out.
    void SetClientCertificate(const QString& path) { m_clientCertificatePath = path; }
    // The last Open's handshake sent the client certificate.
    bool PresentedClientCertificate() const { return m_certificatePresented; }
    // The last Open's handshake found the server's certificate issued by a
    // trusted authority: nobody had to accept it.
    bool TrustedIssuer() const { return m_trustedIssuer; }
    // For tests: the limits of connect, of the handshake, and of a Send that
    // makes no progress (ETIMEDOUT).
    void SetTimeouts(int openMs, int sendStallMs);
    // True from the moment a socket was made (even a failed one) until Close.
    bool IsOpen() const;
    // errno of the last failure; for a failed name lookup the lookup's code.
    int LastError() const;
    // Makes the pending and every later Open, Receive and Send fail promptly,
    // until Close.
    void Abort();

    static int ValidateServerCertificate(int flags, int behaviour,
                                         const UntrustedIssuerCallback& ask);

    struct SAddress {
        sockaddr_storage storage{};
        socklen_t length = 0;
    };

protected:
    // The addresses of a name in the resolver's order: 0, or getaddrinfo's
    // code (errno for EAI_SYSTEM). Tests give names addresses of their own.
    virtual int LookUp(const QByteArray& host, std::vector<SAddress>& found);

private:
    // What the certificate check of the running Open found and decided.
    struct SIssuerCheck {
        bool untrusted = false;
        int decision = -1;
    };
    // One non-blocking socket or TLS call: its result, or the readiness it
    // waits for (POLLIN / POLLOUT) before it is tried again.
    struct SStep {
        int result = 0;
        short wait = 0;
        int error = 0;
    };

    std::uint64_t BeginOpen();
    bool ResolveHost(const QByteArray& host, std::vector<SAddress>& addresses,
                     const ProgressCallback& progress);
    bool CreateSocket(std::uint64_t epoch, int family, const ProgressCallback& progress);
    bool CreateTls(std::uint64_t epoch, const QByteArray& host, bool hostIsAddress,
                   const ProgressCallback& progress);
    bool CreateTlsLocked(const QByteArray& host, bool hostIsAddress);
    int ConnectSocket(std::uint64_t epoch, const SAddress& address, int port,
                      std::chrono::steady_clock::time_point deadline);
    int AwaitConnect(std::uint64_t epoch, int fd, std::chrono::steady_clock::time_point deadline);
    // Drops a failed attempt's socket and TLS objects, keeping the Open going.
    void DropAttemptLocked();
    bool Handshake(std::uint64_t epoch, int behaviour, const UntrustedIssuerCallback& ask,
                   const ProgressCallback& progress);
    bool Establish(std::uint64_t epoch, bool secure, const ProgressCallback& progress);
    bool Fail(const ProgressCallback& progress, const char* format, int error);

    int Transfer(std::uint64_t epoch, const std::function<SStep()>& call, int limitMs = -1);
    bool BeginTransfer(std::uint64_t& epoch);
    SStep ReadLocked(char* buffer, int size);
    SStep WriteLocked(const char* data, int length);
    SStep TlsStepLocked(int result);
    bool WaitFor(int fd, short events);
    // WaitFor, failing with ETIMEDOUT once the deadline has passed.
    bool WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline);
    bool CancelledLocked(std::uint64_t epoch) const;
    void ReleaseLocked();

    static int VerifyStep(int preverifyOk, X509_STORE_CTX* store);
    static int OnCertificateRequest(SSL* tls, void* connection);
    static int VerifyChain(X509_STORE_CTX* store, void* unused);

    // Guards the socket, the TLS objects and the state below; never held
    // while waiting or while calling back.
    mutable std::mutex m_io;
    // Held for a whole Send, so lines from two threads never interleave.
    std::mutex m_send;
    int m_fd = -1;
    SSL_CTX* m_context = nullptr;
    SSL* m_tls = nullptr;
    bool m_established = false;
    bool m_tlsBroken = false;
    // Changes with every release, so a call still running on an earlier
    // connection never touches a later one.
    std::uint64_t m_epoch = 0;
    SIssuerCheck m_issuer;
    QString m_clientCertificatePath;
    CClientCertificate m_clientCertificate;
    std::atomic<bool> m_certificatePresented{false};
    std::atomic<bool> m_trustedIssuer{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_aborted{false};
    std::atomic<int> m_lastError{0};
    // Readable once Abort was called; wakes every wait at once.
    int m_wakeFd = -1;
    // Readable after Nudge; drained by WaitForData.
    int m_nudgeFd = -1;
    std::atomic<int> m_openTimeoutMs{kOpenTimeoutMs};
    std::atomic<int> m_sendStallMs{kSendStallMs};
};
