/*
 * Makes one TCP connection at a time, with TLS on request, and moves bytes over it while other
 * threads may interrupt. Open resolves the host, tries the addresses in turn and runs the
 * handshake before Establish lets Send and Receive through. Socket and TLS calls run briefly under
 * m_io, and the waiting happens in poll with the lock released. Work is tied to the m_epoch it
 * began with; Close raises that number, so a call that wakes afterwards sees that its connection
 * is gone. After Abort nothing can be opened or transferred until Close.
 */
#include "CConnection.h"
#include "NoSignalSocketBio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char* const kUnableToConnect = "Unable to connect: %d";
// Each wait also wakes this often, so a call whose connection was closed
// under it notices even if the wake-up signal was already consumed.
constexpr int kRecheckMs = 200;
// The app data slot of the SSL object carries the running Open's check.
constexpr int kIssuerSlot = 0;

// EINTR counts too: the interrupted call moved nothing, so it is simply made again after a wait.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// The faults that mean only "the issuer is not trusted here"; the user may
// still accept such a certificate.
bool IsIssuerTrustFault(int error)
{
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return true;
    // An expired certificate or a wrong name lands here, so it fails the handshake without a
    // question to the user.
    default:
        return false;
    }
}

// A dotted IPv4 address and nothing else (no "127.1" shorthand). The
// broadcast address is left to the lookup, which calls it not sensible.
bool ParseDotted(const QByteArray& host, std::uint32_t* address)
{
    in_addr parsed{};
    if (host.contains('\0') || ::inet_pton(AF_INET, host.constData(), &parsed) != 1 ||
        parsed.s_addr == INADDR_NONE)
        return false;
    if (address)
        *address = parsed.s_addr;
    return true;
}

// An IPv6 address, bare or in the brackets of "[::1]:6697", as its bare text.
bool ParseIpv6(const QByteArray& host, QByteArray* bare, in6_addr* address)
{
    QByteArray inner = host;
    // "[::1]" has 5 characters, so mid(1, 3) leaves "::1".
    if (inner.startsWith('[') && inner.endsWith(']'))
        inner = inner.mid(1, inner.size() - 2);
    in6_addr parsed{};
    if (inner.contains('\0') || ::inet_pton(AF_INET6, inner.constData(), &parsed) != 1)
        return false;
    if (bare)
        *bare = inner;
    if (address)
        *address = parsed;
    return true;
}

// A literal needs no lookup; bare is what the certificate is checked against.
bool ParseLiteral(const QByteArray& host, CConnection::SAddress* literal, QByteArray* bare)
{
    // literal and bare are written only on success. The port is left alone here; ConnectSocket
    // fills it in.
    std::uint32_t dotted = 0;
    in6_addr six{};
    if (ParseDotted(host, &dotted)) {
        auto* target = reinterpret_cast<sockaddr_in*>(&literal->storage);
        target->sin_family = AF_INET;
        target->sin_addr.s_addr = dotted;
        literal->length = sizeof(sockaddr_in);
        *bare = host;
        return true;
    }
    if (!ParseIpv6(host, bare, &six))
        return false;
    auto* target = reinterpret_cast<sockaddr_in6*>(&literal->storage);
    target->sin6_family = AF_INET6;
    target->sin6_addr = six;
    literal->length = sizeof(sockaddr_in6);
    return true;
}

// IPv6 in brackets, so that a port can follow it unambiguously.
QString Shown(const CConnection::SAddress& address)
{
    if (address.storage.ss_family == AF_INET6) {
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_addr,
                    text, sizeof text);
        return QStringLiteral("[%1]").arg(QString::fromLatin1(text));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr.s_addr);
    return QString::asprintf("%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool IsBroadcast(const CConnection::SAddress& address)
{
    return address.storage.ss_family == AF_INET &&
           reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr.s_addr == INADDR_NONE;
}

// Adds one to an eventfd's counter, so a signal sent before anyone waits is kept until Drain. A
// full counter refuses the write but is readable all the same, so the result is not needed.
void Signal(int fd)
{
    const std::uint64_t one = 1;
    const ssize_t written = ::write(fd, &one, sizeof one);
    static_cast<void>(written);
}

// One read takes the whole counter and sets it to zero, so several signals end as one wake-up. On
// an empty counter it returns at once, the descriptor being non-blocking.
void Drain(int fd)
{
    std::uint64_t pending = 0;
    const ssize_t read = ::read(fd, &pending, sizeof pending);
    static_cast<void>(read);
}

SSL* TlsOf(X509_STORE_CTX* store)
{
    return static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
}

} // namespace

// m_wakeFd ends waits on behalf of Abort and stays readable until Close; m_nudgeFd interrupts only
// WaitForData, which drains it.
CConnection::CConnection()
    : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_nudgeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

CConnection::~CConnection()
{
    Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_nudgeFd >= 0)
        ::close(m_nudgeFd);
}

// A secure Open uses openMs twice, once for connecting to all addresses and once more for the
// handshake. A negative sendStallMs lifts the limit on Send.
void CConnection::SetTimeouts(int openMs, int sendStallMs)
{
    m_openTimeoutMs = openMs;
    m_sendStallMs = sendStallMs;
}

// Returns true only once the connection is established. After a failure LastError has the code,
// and a socket already made stays held until Close or the next Open releases it.
bool CConnection::Open(const QByteArray& host, int port, const ProgressCallback& progress,
                       bool secure, const UntrustedIssuerCallback& askUntrusted,
                       int secureBehaviour)
{
    const std::uint64_t epoch = BeginOpen();
    if (m_aborted)
        return Fail(progress, kUnableToConnect, ECANCELED);
    // A certificate that cannot be loaded is reported, and the connection goes on without it.
    m_clientCertificate.Clear();
    QString reason;
    if (secure && !m_clientCertificatePath.isEmpty() &&
        !m_clientCertificate.Load(m_clientCertificatePath, reason) && progress)
        progress(QStringLiteral("Client certificate %1 not used: %2")
                     .arg(m_clientCertificatePath, reason));
    std::vector<SAddress> addresses;
    // The lookup runs without m_io and cannot be interrupted: an Abort during it is noticed only
    // in CreateSocket. Its duration does not count towards the time limit below.
    if (!ResolveHost(host, addresses, progress))
        return false;
    SAddress unused;
    // ParseLiteral writes bare only for an address, so a name keeps host itself for the
    // certificate check.
    QByteArray bare = host;
    const bool literal = ParseLiteral(host, &unused, &bare);
    // One time limit for all addresses, so that a name with many dead ones
    // still gives up in time; each attempt gets an even share of what is left.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_openTimeoutMs.load());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const bool last = i + 1 == addresses.size();
        if (!literal && progress)
            progress(QStringLiteral("Resolved to %1...").arg(Shown(addresses[i])));
        if (IsBroadcast(addresses[i])) {
            if (!last)
                continue;
            m_lastError = EADDRNOTAVAIL;
            if (progress)
                progress(QStringLiteral("Failed to create sensible address!"));
            return false;
        }
        if (!CreateSocket(epoch, addresses[i].storage.ss_family, progress))
            return false;
        // Made anew for each address, because the TLS object is bound to the socket of this
        // attempt.
        if (secure && !CreateTls(epoch, bare, literal, progress))
            return false;
        // With 10000 ms and four addresses the first may take 2500 ms. If it fails at once, the
        // second gets 10000 / 3, about 3333 ms; the last gets all that is left.
        const auto now = std::chrono::steady_clock::now();
        const auto share =
            std::max<std::chrono::steady_clock::duration>((end - now) / (addresses.size() - i), {});
        const int error = ConnectSocket(epoch, addresses[i], port, now + share);
        if (error == 0)
            break;
        // ConnectSocket gives EINVAL for a port out of range, which no other address would cure.
        if (last || error == ECANCELED || error == EINVAL)
            return Fail(progress, kUnableToConnect, error);
        // The epoch is checked before dropping: after a Close the socket and TLS members no longer
        // belong to this Open.
        std::lock_guard lock(m_io);
        if (CancelledLocked(epoch))
            return Fail(progress, kUnableToConnect, ECANCELED);
        DropAttemptLocked();
    }
    // From here on only the connected address counts: a failed handshake ends Open and does not go
    // back to the remaining addresses.
    if (secure && !Handshake(epoch, secureBehaviour, askUntrusted, progress))
        return false;
    return Establish(epoch, secure, progress);
}

// Releasing an earlier connection raises m_epoch, so the number is read last; read before, it
// would make the new Open look cancelled. m_aborted is left as it is, for Open to test.
std::uint64_t CConnection::BeginOpen()
{
    std::lock_guard lock(m_io);
    if (m_held)
        ReleaseLocked();
    m_issuer = {};
    m_lastError = 0;
    m_certificatePresented = false;
    m_trustedIssuer = false;
    return m_epoch;
}

// Returns false in every case, so that callers can report and leave in one statement. The code is
// stored even without a progress callback.
bool CConnection::Fail(const ProgressCallback& progress, const char* format, int error)
{
    m_lastError = error;
    if (progress)
        progress(QString::asprintf(format, error).left(1999));
    return false;
}

bool CConnection::ResolveHost(const QByteArray& host, std::vector<SAddress>& addresses,
                              const ProgressCallback& progress)
{
    SAddress literal;
    QByteArray bare;
    if (ParseLiteral(host, &literal, &bare)) {
        addresses = {literal};
        if (progress)
            progress(QStringLiteral("Address is an IP, skipping resolve..."));
        return true;
    }
    // The number shown is getaddrinfo's own code (negative, EAI_NONAME and
    // the like), or errno when the lookup failed in a system call.
    int status = host.contains('\0') ? EAI_NONAME : LookUp(host, addresses);
    // A lookup can succeed and still give nothing, since LookUp passes over entries that are
    // neither IPv4 nor IPv6.
    if (status == 0 && addresses.empty())
        status = EAI_NONAME;
    return status == 0 || Fail(progress, "Unable to resolve host: %d", status);
}

int CConnection::LookUp(const QByteArray& host, std::vector<SAddress>& found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type each address would be listed once for every type, and Open would try
    // it again and again.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
    // Saved at once, because freeaddrinfo may change errno before it is returned for EAI_SYSTEM.
    const int savedErrno = errno;
    if (status != 0) {
        if (list)
            ::freeaddrinfo(list);
        return status == EAI_SYSTEM ? savedErrno : status;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SAddress address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        found.push_back(address);
    }
    ::freeaddrinfo(list);
    return 0;
}

bool CConnection::CreateSocket(std::uint64_t epoch, int family, const ProgressCallback& progress)
{
    // The error is carried out of the locked block, so that the progress callback here runs
    // without m_io.
    int error = 0;
    {
        std::lock_guard lock(m_io);
        if (CancelledLocked(epoch)) {
            error = ECANCELED;
        } else {
            // Non-blocking, so that connect returns at once and m_io is not held while the
            // connection is being made.
            m_fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
            // Set even when socket() failed, so IsOpen can be true without a usable descriptor;
            // ReleaseLocked copes with -1.
            m_held = true;
            if (m_fd < 0)
                error = errno;
        }
    }
    if (error == ECANCELED)
        return Fail(progress, kUnableToConnect, error);
    return error == 0 || Fail(progress, "Unable to create socket: %d", error);
}

bool CConnection::CreateTls(std::uint64_t epoch, const QByteArray& host, bool hostIsAddress,
                            const ProgressCallback& progress)
{
    int error = 0;
    {
        std::lock_guard lock(m_io);
        if (CancelledLocked(epoch)) {
            error = ECANCELED;
        } else {
            // Cleared so that an old errno is not reported: many OpenSSL failures set none, and
            // those become EINVAL.
            errno = 0;
            if (!CreateTlsLocked(host, hostIsAddress))
                error = errno != 0 ? errno : EINVAL;
            ERR_clear_error();
        }
    }
    if (error == ECANCELED)
        return Fail(progress, kUnableToConnect, error);
    return error == 0 || Fail(progress, "Unable to set SockOpt: %d", error);
}

// Needs m_fd open, as the BIO is built on it. On failure whatever was made stays in m_context and
// m_tls, where DropAttemptLocked frees it.
bool CConnection::CreateTlsLocked(const QByteArray& host, bool hostIsAddress)
{
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        return false;
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // A server that just drops the line has ended the stream as far as IRC
    // is concerned; Receive reports 0 for it.
    SSL_CTX_set_options(m_context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A renegotiation would verify the peer again under a decision the user
    // made for the first handshake.
    SSL_CTX_set_options(m_context, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, &CConnection::VerifyStep);
    SSL_CTX_set_cert_verify_callback(m_context, &CConnection::VerifyChain, nullptr);
    // The system store, or SSL_CERT_FILE / SSL_CERT_DIR when they are set.
    if (SSL_CTX_set_default_verify_paths(m_context) != 1)
        return false;
    if (m_clientCertificate.ApplyTo(m_context))
        SSL_CTX_set_cert_cb(m_context, &CConnection::OnCertificateRequest, this);
    m_tls = SSL_new(m_context);
    if (!m_tls || SSL_set_ex_data(m_tls, kIssuerSlot, &m_issuer) != 1)
        return false;
    // An address is compared with the certificate's IP entries and sent without a server name,
    // which TLS allows for host names only. A name is both sent and checked.
    if (hostIsAddress) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_tls), host.constData()) != 1)
            return false;
    } else if (SSL_set_tlsext_host_name(m_tls, host.constData()) != 1 ||
               SSL_set1_host(m_tls, host.constData()) != 1) {
        return false;
    }
    // "*.example.org" still matches a host, but a wildcard that is only part of a label, as in
    // "irc*.example.org", does not.
    SSL_set_hostflags(m_tls, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    BIO* bio = NewNoSignalSocketBio(m_fd);
    if (!bio)
        return false;
    // The one BIO serves both directions and belongs to m_tls from here on, so SSL_free releases
    // it.
    SSL_set_bio(m_tls, bio, bio);
    SSL_set_connect_state(m_tls);
    return true;
}

// Gives 0 when connected, else an errno value; it reports nothing itself, because Open may still
// have another address to try.
int CConnection::ConnectSocket(std::uint64_t epoch, const SAddress& address, int port,
                               std::chrono::steady_clock::time_point deadline)
{
    // A copy, since the port is written into the address and the caller's list stays unchanged.
    SAddress target = address;
    const auto networkPort = htons(static_cast<std::uint16_t>(port));
    if (target.storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&target.storage)->sin6_port = networkPort;
    else
        reinterpret_cast<sockaddr_in*>(&target.storage)->sin_port = networkPort;
    int error = 0;
    int fd = -1;
    {
        std::lock_guard lock(m_io);
        if (CancelledLocked(epoch)) {
            error = ECANCELED;
        } else if (port < 0 || port > 65535) {
            error = EINVAL;
        } else {
            fd = m_fd;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length) !=
                0)
                error = errno;
        }
    }
    // In both cases the connection goes on being made in the background; a second connect() would
    // not start it afresh, so its outcome is awaited instead.
    if (error == EINPROGRESS || error == EINTR)
        error = AwaitConnect(epoch, fd, deadline);
    return error;
}

int CConnection::AwaitConnect(std::uint64_t epoch, int fd,
                              std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // WaitUntil also returns true after a mere recheck or wake-up, so true does not yet mean
        // that the socket is writable.
        if (!WaitUntil(fd, POLLOUT, deadline))
            return m_lastError;
        std::lock_guard lock(m_io);
        if (CancelledLocked(epoch))
            return ECANCELED;
        // SO_ERROR also reads 0 while the connection is still being made, so it is asked only once
        // poll confirms, without waiting, that the attempt has ended.
        pollfd probe{fd, POLLOUT, 0};
        if (::poll(&probe, 1, 0) <= 0)
            continue;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }
}

// Frees one attempt, however far it got: null pointers and a descriptor of -1 are passed over.
// m_held and m_epoch stay as they are, since Open goes on to the next address under the same
// epoch.
void CConnection::DropAttemptLocked()
{
    SSL_free(m_tls);
    m_tls = nullptr;
    SSL_CTX_free(m_context);
    m_context = nullptr;
    ERR_clear_error();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_tlsBroken = false;
}

bool CConnection::Handshake(std::uint64_t epoch, int behaviour, const UntrustedIssuerCallback& ask,
                            const ProgressCallback& progress)
{
    // A fresh limit, whatever connecting has used up of its own.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_openTimeoutMs.load());
    for (;;) {
        int fd = -1;
        int result = 0;
        int code = SSL_ERROR_NONE;
        int savedErrno = 0;
        bool refused = false;
        {
            std::lock_guard lock(m_io);
            if (CancelledLocked(epoch))
                return Fail(progress, kUnableToConnect, ECANCELED);
            // SSL_get_error looks at this thread's error queue as well as the result, so a
            // leftover entry would turn a plain "want read" into a failure. errno is cleared for
            // the same reason.
            ERR_clear_error();
            errno = 0;
            result = SSL_connect(m_tls);
            code = SSL_get_error(m_tls, result);
            savedErrno = errno;
            refused = SSL_get_verify_result(m_tls) != X509_V_OK;
            // Copied under the lock, because the wait below runs without it and Close may reset
            // m_fd meanwhile.
            fd = m_fd;
            ERR_clear_error();
            if (result != 1 && code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE &&
                code != SSL_ERROR_WANT_RETRY_VERIFY)
                m_tlsBroken = true;
        }
        if (result == 1) {
            // An accepted issuer counts for this handshake only.
            std::lock_guard lock(m_io);
            // The flag VerifyStep set outlasts the user's yes, as VerifyChain returns before
            // resetting it once a decision exists. An accepted but unknown issuer therefore still
            // counts as not trusted.
            m_trustedIssuer = !m_issuer.untrusted;
            if (m_issuer.decision == kAcceptCertificate)
                m_issuer.decision = kRefuseCertificate;
            return true;
        }
        if (code == SSL_ERROR_WANT_RETRY_VERIFY) {
            // Asked here, outside the lock, so Abort and Close stay prompt.
            // The time the user takes to answer is not the server's.
            const auto asked = std::chrono::steady_clock::now();
            const int decision = ValidateServerCertificate(kIssuerUntrusted, behaviour, ask);
            deadline += std::chrono::steady_clock::now() - asked;
            std::lock_guard lock(m_io);
            // The next SSL_connect goes back into VerifyChain, which finds the decision here and
            // acts on it without asking again.
            m_issuer.decision = decision;
            continue;
        }
        if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
            if (!WaitUntil(fd, code == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                return Fail(progress, kUnableToConnect, m_lastError);
            continue;
        }
        // A refused certificate shows as EACCES, any other TLS failure as
        // EPROTO, a broken line as its own errno.
        int error = refused ? EACCES : EPROTO;
        // An errno still at 0 means the line ended without a system error, which is reported as
        // ECONNRESET.
        if (code == SSL_ERROR_SYSCALL && !refused)
            error = savedErrno != 0 ? savedErrno : ECONNRESET;
        return Fail(progress, kUnableToConnect, error);
    }
}

// The last check for a cancellation since the handshake or the connect. Send, Receive and HasData
// refuse to work until m_established is set here.
bool CConnection::Establish(std::uint64_t epoch, bool secure, const ProgressCallback& progress)
{
    bool cancelled = false;
    bool sessionMissing = false;
    {
        std::lock_guard lock(m_io);
        cancelled = CancelledLocked(epoch);
        sessionMissing = secure && !cancelled &&
                         (!SSL_get_session(m_tls) || !SSL_get0_peer_certificate(m_tls) ||
                          SSL_get_verify_result(m_tls) != X509_V_OK);
        m_established = !cancelled && !sessionMissing;
    }
    if (cancelled)
        return Fail(progress, kUnableToConnect, ECANCELED);
    if (sessionMissing)
        return Fail(progress, "WSAIoctl SO_SSL_GET_CONNECTION_INFO failed: %d", EPROTO);
    return true;
}

// Behaviour 1 accepts an untrusted issuer without asking and 2 refuses it; any other value asks
// the user. Without a callback the answer is a refusal.
int CConnection::ValidateServerCertificate(int flags, int behaviour,
                                           const UntrustedIssuerCallback& ask)
{
    if ((flags & kIssuerUntrusted) == 0 || behaviour == 1)
        return kAcceptCertificate;
    if (behaviour == 2)
        return kRefuseCertificate;
    return ask && ask() ? kAcceptCertificate : kRefuseCertificate;
}

// Per certificate: an untrusted issuer is noted and the checks go on, so that
// the name and the dates are still checked; any other fault ends them.
int CConnection::VerifyStep(int preverifyOk, X509_STORE_CTX* store)
{
    if (preverifyOk)
        return 1;
    if (!IsIssuerTrustFault(X509_STORE_CTX_get_error(store)))
        return 0;
    auto* check = static_cast<SIssuerCheck*>(SSL_get_ex_data(TlsOf(store), kIssuerSlot));
    check->untrusted = true;
    return 1;
}

// Called only when the server asks for a client certificate, which then goes.
int CConnection::OnCertificateRequest(SSL*, void* connection)
{
    static_cast<CConnection*>(connection)->m_certificatePresented = true;
    return 1;
}

// The whole chain: when its only fault is the issuer, the handshake pauses
// (SSL_ERROR_WANT_RETRY_VERIFY) so that Handshake can ask, once; the retry
// then comes back here with the decision.
int CConnection::VerifyChain(X509_STORE_CTX* store, void*)
{
    SSL* tls = TlsOf(store);
    auto* check = static_cast<SIssuerCheck*>(SSL_get_ex_data(tls, kIssuerSlot));
    // The answer applies to the issuer alone: name and dates passed in the earlier run, or the
    // question would not have been asked.
    if (check->decision == kAcceptCertificate)
        return 1;
    if (check->decision == kRefuseCertificate) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        return 0;
    }
    // Reset before the run, so that the flag tells only what VerifyStep finds during this
    // X509_verify_cert.
    check->untrusted = false;
    if (X509_verify_cert(store) <= 0)
        return 0;
    if (!check->untrusted)
        return 1;
    // Returning 1 does not accept the certificate here: with the retry set, OpenSSL suspends the
    // handshake instead.
    return SSL_set_retry_verify(tls) ? 1 : 0;
}

// Gives the number of bytes read, 0 when the peer has ended the stream, or -1 with the reason in
// LastError.
int CConnection::Receive(char* buffer, int size)
{
    if (!buffer || size <= 0) {
        m_lastError = EINVAL;
        return -1;
    }
    std::uint64_t epoch = 0;
    if (!BeginTransfer(epoch))
        return -1;
    return Transfer(epoch, [&] { return ReadLocked(buffer, size); });
}

// Sends everything or fails: the result is length or -1, and after -1 a part may already have gone
// out. A length of 0 sends nothing but still needs an established connection.
int CConnection::Send(const char* data, int length)
{
    if (length < 0 || (length > 0 && !data)) {
        m_lastError = EINVAL;
        return -1;
    }
    // Held for the whole message, so that two senders cannot mix their bytes. It also keeps an
    // unfinished SSL_write from being followed by another one, as OpenSSL expects the same data
    // again. Close takes only m_io and so need not wait for a stalled Send.
    std::lock_guard whole(m_send);
    std::uint64_t epoch = 0;
    if (!BeginTransfer(epoch))
        return -1;
    int done = 0;
    while (done < length) {
        // The limit starts anew with each part that gets through. With 5000 ms, a peer that takes
        // one part every 3 seconds never runs into it, however long the whole message lasts.
        const int written = Transfer(
            epoch, [&] { return WriteLocked(data + done, length - done); }, m_sendStallMs);
        if (written <= 0) {
            if (written == 0)
                m_lastError = EPIPE;
            return -1;
        }
        done += written;
    }
    return length;
}

// Takes the epoch that the following Transfer calls are tied to, so a Send cannot go on in a
// connection opened after it began.
bool CConnection::BeginTransfer(std::uint64_t& epoch)
{
    std::lock_guard lock(m_io);
    if (m_aborted || !m_established) {
        m_lastError = m_aborted ? ECANCELED : ENOTCONN;
        return false;
    }
    epoch = m_epoch;
    return true;
}

// Repeats call under m_io until it has a result, waiting between tries without the lock so that a
// reader and a sender can take turns. A negative limitMs means no time limit.
int CConnection::Transfer(std::uint64_t epoch, const std::function<SStep()>& call, int limitMs)
{
    const auto deadline =
        limitMs < 0 ? std::chrono::steady_clock::time_point::max()
                    : std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        SStep step;
        int fd = -1;
        {
            std::lock_guard lock(m_io);
            if (CancelledLocked(epoch) || !m_established) {
                // While Abort is in force this is ECANCELED; once Close has finished, m_aborted is
                // false again and the same call reports ENOTCONN.
                m_lastError = m_aborted ? ECANCELED : ENOTCONN;
                return -1;
            }
            fd = m_fd;
            step = call();
        }
        // The step names the event to wait for, since TLS may need to write in order to read and
        // the other way round; 0 means finished, with a result or a fault.
        if (step.wait == 0) {
            if (step.result < 0)
                m_lastError = step.error;
            return step.result;
        }
        if (!WaitUntil(fd, step.wait, deadline))
            return -1;
    }
}

CConnection::SStep CConnection::ReadLocked(char* buffer, int size)
{
    if (m_tls) {
        ERR_clear_error();
        errno = 0;
        return TlsStepLocked(SSL_read(m_tls, buffer, size));
    }
    const ssize_t received = ::recv(m_fd, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (received >= 0)
        return {static_cast<int>(received), 0, 0};
    if (WouldBlock(errno))
        return {0, POLLIN, 0};
    return {-1, 0, errno};
}

CConnection::SStep CConnection::WriteLocked(const char* data, int length)
{
    if (m_tls) {
        ERR_clear_error();
        errno = 0;
        return TlsStepLocked(SSL_write(m_tls, data, length));
    }
    const ssize_t sent =
        ::send(m_fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return {static_cast<int>(sent), 0, 0};
    if (WouldBlock(errno))
        return {0, POLLOUT, 0};
    return {-1, 0, errno};
}

// Turns the result of SSL_read or SSL_write into a step. The caller must have cleared the error
// queue and errno just before the call, and still hold m_io.
CConnection::SStep CConnection::TlsStepLocked(int result)
{
    const int savedErrno = errno;
    const int code = SSL_get_error(m_tls, result);
    ERR_clear_error();
    if (result > 0)
        return {result, 0, 0};
    switch (code) {
    case SSL_ERROR_WANT_READ:
        return {0, POLLIN, 0};
    case SSL_ERROR_WANT_WRITE:
        return {0, POLLOUT, 0};
    // The peer has closed the stream in order: Receive returns 0 for it, while Send turns it into
    // EPIPE.
    case SSL_ERROR_ZERO_RETURN:
        return {0, 0, 0};
    case SSL_ERROR_SYSCALL:
        // After a fatal error the session must not be shut down, so this keeps ReleaseLocked from
        // sending a close_notify.
        m_tlsBroken = true;
        return {-1, 0, savedErrno != 0 ? savedErrno : ECONNRESET};
    default:
        m_tlsBroken = true;
        return {-1, 0, EPROTO};
    }
}

// True means only "try again": the socket may be ready, the time may be up or Abort may have
// signalled. Each caller therefore checks for cancellation under m_io before using the socket
// again. poll passes over a negative m_wakeFd.
bool CConnection::WaitFor(int fd, short events)
{
    pollfd watched[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(watched, 2, kRecheckMs) < 0 && errno != EINTR) {
        m_lastError = errno;
        return false;
    }
    return true;
}

// The deadline is tested before the poll and not during it, so a wait can end up to kRecheckMs
// late.
bool CConnection::WaitUntil(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    if (std::chrono::steady_clock::now() >= deadline) {
        m_lastError = ETIMEDOUT;
        return false;
    }
    return WaitFor(fd, events);
}

// Tells whether Receive would return without waiting. That includes the end of the stream and a
// fault, which Receive then reports.
bool CConnection::HasData()
{
    std::lock_guard lock(m_io);
    if (m_aborted || !m_established)
        return false;
    pollfd probe{m_fd, POLLIN, 0};
    const bool readable = ::poll(&probe, 1, 0) > 0;
    if (!m_tls)
        return readable;
    // Bytes already decrypted sit inside the TLS object, where poll on the socket cannot see them.
    if (SSL_pending(m_tls) > 0)
        return true;
    if (!readable && !SSL_has_pending(m_tls))
        return false;
    // What arrived may be TLS records without application data (a session
    // ticket); only a peek tells whether Receive would wait.
    char next = 0;
    ERR_clear_error();
    const int peeked = SSL_peek(m_tls, &next, 1);
    const int code = SSL_get_error(m_tls, peeked);
    ERR_clear_error();
    // Any code other than the two waits, such as an ended stream or a failure, counts as data, so
    // that the caller goes on to Receive and learns of it.
    return peeked > 0 || (code != SSL_ERROR_WANT_READ && code != SSL_ERROR_WANT_WRITE);
}

// May return false before the time is up, after a Nudge or an Abort. A negative timeoutMs waits
// until something happens.
bool CConnection::WaitForData(int timeoutMs)
{
    // Asked before the poll, because data held inside the TLS object would not make the socket
    // readable and the wait could last its full time.
    if (HasData())
        return true;
    int fd = -1;
    {
        std::lock_guard lock(m_io);
        if (m_aborted || !m_established)
            return false;
        fd = m_fd;
    }
    pollfd watched[3] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_nudgeFd, POLLIN, 0}};
    ::poll(watched, 3, timeoutMs);
    // Only a nudge that was seen is drained. The wake signal is left for Close, so that other
    // waiting calls get it too.
    if (watched[2].revents & POLLIN)
        Drain(m_nudgeFd);
    return HasData();
}

void CConnection::Nudge()
{
    if (m_nudgeFd >= 0)
        Signal(m_nudgeFd);
}

// Tells that a socket is held, not that it is usable: this is already true while Open is still
// connecting.
bool CConnection::IsOpen() const
{
    return m_held;
}

int CConnection::LastError() const
{
    return m_lastError;
}

// Takes no lock, so it works while another call holds m_io. The flag is set before the signal, so
// whoever wakes finds it set. It stays set until Close, and until then a new Open ends with
// ECANCELED.
void CConnection::Abort()
{
    m_aborted = true;
    if (m_wakeFd >= 0)
        Signal(m_wakeFd);
}

// Aborts first, so that waiting calls leave soon, then releases under m_io, when no socket or TLS
// call is running. It can be called again, or with nothing open.
bool CConnection::Close()
{
    Abort();
    std::lock_guard lock(m_io);
    ReleaseLocked();
    // Cleared only after ReleaseLocked has raised the epoch, so a call that wakes too late to see
    // the flag still finds itself cancelled.
    m_aborted = false;
    if (m_wakeFd >= 0)
        Drain(m_wakeFd);
    return true;
}

// The epoch catches what the flag misses: an Open that began at 7 stays cancelled after Close has
// made it 8, even though m_aborted is false again.
bool CConnection::CancelledLocked(std::uint64_t epoch) const
{
    return m_aborted || m_epoch != epoch;
}

void CConnection::ReleaseLocked()
{
    // A polite close_notify when the session is sound; it never waits.
    if (m_tls && m_established && !m_tlsBroken)
        SSL_shutdown(m_tls);
    DropAttemptLocked();
    m_held = false;
    m_established = false;
    // Every call that still carries the old number counts as cancelled from here on.
    ++m_epoch;
}
