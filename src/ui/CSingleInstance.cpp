#include "CSingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kActivateMessage = QByteArrayLiteral("activate\n");

QString RuntimeFolder()
{
    // The user's own folder (XDG_RUNTIME_DIR, else a private one Qt makes
    // and checks), so no other user can take the names first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// Plain sockets, not a network library: one small message at start-up is
// all this needs, and the program starts quicker without loading one.
bool SocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return true;
}

bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd ready{fd, events, 0};
    int result;
    do
        result = ::poll(&ready, 1, std::max(0, timeoutMs));
    while (result < 0 && errno == EINTR);
    return result == 1 && (ready.revents & events);
}

} // namespace

CSingleInstance::CSingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_serverPath(ServerPath(programFolder))
{
}

CSingleInstance::~CSingleInstance()
{
    if (m_listener < 0)
        return;
    delete m_accepting;
    ::close(m_listener);
    ::unlink(QFile::encodeName(m_serverPath).constData());
}

QString CSingleInstance::ServerPath(const QString& programFolder)
{
    QString canonical = QFileInfo(programFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return RuntimeFolder() + u"/tarvo-"_s + QString::number(::getuid()) + u'-' +
           QString::fromLatin1(hash);
}

bool CSingleInstance::TryLock()
{
    if (m_lock)
        return true;
    auto lock = std::make_unique<QLockFile>(m_serverPath + u".lock"_s);
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // A lock that cannot even be written (no runtime folder) must not
        // keep the program from starting.
        if (lock->error() != QLockFile::LockFailedError)
            return true;
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

bool CSingleInstance::ActivateRunningInstance(int timeoutMs)
{
    sockaddr_un address;
    if (!SocketAddress(m_serverPath, address))
        return false;
    // The running instance may hold the lock but not listen yet.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (peer < 0)
            return false;
        if (::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const ssize_t sent = ::send(peer, kActivateMessage.constData(),
                                        static_cast<size_t>(kActivateMessage.size()), MSG_NOSIGNAL);
            // Its closing tells the message was read.
            char ignored;
            if (sent == kActivateMessage.size() &&
                WaitFor(peer, POLLIN,
                        static_cast<int>(std::min<qint64>(1000, deadline.remainingTime()))))
                (void)::recv(peer, &ignored, 1, 0);
            ::close(peer);
            return sent == kActivateMessage.size();
        }
        ::close(peer);
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

bool CSingleInstance::Listen()
{
    if (!m_lock || m_listener >= 0)
        return m_listener >= 0;
    sockaddr_un address;
    if (!SocketAddress(m_serverPath, address))
        return false;
    // Holding the lock, any socket file left here is from an instance that died.
    ::unlink(address.sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return false;
    // Only the user may talk to it, whatever the folder allows.
    const mode_t previous = ::umask(0077);
    const bool bound =
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(listener, 8) != 0) {
        ::close(listener);
        return false;
    }
    m_listener = listener;
    m_accepting = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection()
{
    int peer;
    while ((peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        auto received = std::make_shared<QByteArray>();
        connect(notifier, &QSocketNotifier::activated, this,
                [this, peer, notifier, received] { OnReadable(peer, notifier, *received); });
    }
}

void CSingleInstance::OnReadable(int peer, QSocketNotifier* notifier, QByteArray& received)
{
    char buffer[64];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n > 0)
        received.append(buffer, n);
    // Nothing a later start sends is longer than the message: a line, a
    // longer talk or the end of it decides, and the talker is dropped.
    if (n > 0 && !received.contains('\n') && received.size() <= kActivateMessage.size())
        return;
    const bool activate = received == kActivateMessage;
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(peer);
    if (activate)
        Q_EMIT ActivateRequested();
}
