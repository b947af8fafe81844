#include "CSingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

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

} // namespace

CSingleInstance::CSingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_serverPath(ServerPath(programFolder))
{
}

CSingleInstance::~CSingleInstance()
{
    if (m_server)
        m_server->close();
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
    // The running instance may hold the lock but not listen yet.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(m_serverPath);
        if (socket.waitForConnected(std::min<qint64>(1000, deadline.remainingTime()))) {
            socket.write(kActivateMessage);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

bool CSingleInstance::Listen()
{
    if (!m_lock || m_server)
        return m_server != nullptr;
    // Holding the lock, any socket file left here is from an instance that died.
    QLocalServer::removeServer(m_serverPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverPath)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CSingleInstance::OnReadyRead(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // Nothing a later start sends is this long: drop the talker.
        if (socket->bytesAvailable() > kActivateMessage.size())
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kActivateMessage.size() + 1);
    socket->disconnectFromServer();
    if (line == kActivateMessage)
        Q_EMIT ActivateRequested();
}
