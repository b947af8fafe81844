#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QSocketNotifier;

// One running Tarvo per program folder. The first start holds a lock for
// the folder and listens on a local socket; a later start finds the lock
// taken and asks the running one to bring its window to the front.
class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit CSingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when no other instance holds the folder; this one then holds it
    // until it is destroyed. Needs no application object.
    bool TryLock();

    // For a later start: asks the running instance to show its window.
    // Waits up to timeoutMs for it to answer. Needs a QCoreApplication.
    bool ActivateRunningInstance(int timeoutMs);

    // For the instance holding the lock: answers later starts from now on.
    bool Listen();

    // The socket's path for a program folder: in the user's runtime folder,
    // named after a hash of the folder's canonical path.
    static QString ServerPath(const QString& programFolder);

Q_SIGNALS:
    void ActivateRequested();

private:
    void OnNewConnection();
    void OnReadable(int peer, QSocketNotifier* notifier, QByteArray& received);

    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    int m_listener = -1;
    QSocketNotifier* m_accepting = nullptr;
};
