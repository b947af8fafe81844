#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <sys/types.h>
#include <thread>

// How to start one client against its ports, given its throw-away folder.
struct SLaunch {
    QByteArrayList arguments;   // the program first
    QByteArrayList environment; // NAME=value, over our own environment
    bool terminal = false;      // runs in a pseudo-terminal of 80 x 24
};

struct SClientKind {
    QString name;
    // One port a network, the first the client's own (its main settings).
    std::function<SLaunch(const QString& folder, const QList<int>& ports)> launch;
    QString logFolder; // inside the throw-away folder; empty: the client keeps no log
};

// One running client in its own throw-away folder, which goes with it.
class CClientProcess
{
public:
    CClientProcess(const SClientKind& kind, int port) : CClientProcess(kind, QList<int>{port}) {}
    CClientProcess(const SClientKind& kind, const QList<int>& ports);
    ~CClientProcess();
    CClientProcess(const CClientProcess&) = delete;
    CClientProcess& operator=(const CClientProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // An interrupted bench ends its running clients instead of orphaning them.
    static void StopAllOnSignals();

    // From /proc while it runs: utime + stime, VmHWM, VmRSS.
    double CpuSeconds() const;
    long PeakKiB() const;
    long ResidentKiB() const;

    // Ends it as a user would (SIGTERM), and for good after a grace period.
    void Stop();

    // Lines holding the marker in every file of its log folder.
    long CountLogLines(const QByteArray& marker) const;

    // The end of what it printed, to explain a failure.
    QByteArray OutputTail() const;

private:
    QByteArray ProcField(const char* file, const QByteArray& key) const;
    void StartPlain(const SLaunch& launch);
    void StartInTerminal(const SLaunch& launch);
    void Drain();

    QTemporaryDir m_folder;
    QString m_logFolder;
    pid_t m_pid = -1;
    int m_terminal = -1;
    std::thread m_drain;
    std::atomic<bool> m_draining{false};
    QByteArray m_terminalTail;
};
