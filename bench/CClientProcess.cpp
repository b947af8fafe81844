/*
 * Runs one client as a child process, measures it through /proc and ends it. The constructor asks
 * the client kind for its launch, then starts it either plainly, with output going to a file, or
 * in a pseudo-terminal whose output a thread keeps reading. Process figures have to be read before
 * Stop, which forgets the pid; logs and output can still be read afterwards, until the folder goes
 * with the object. A process-wide list of pids lets a signal handler end the running clients.
 */
#include "CClientProcess.h"

#include <QDirIterator>
#include <QFile>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qsizetype kTailBytes = 16384;

// Zero marks a free slot. Atomics let the signal handler read the list without a lock, which it
// could not safely take.
std::atomic<pid_t> g_running[16];

void Remember(pid_t pid)
{
    for (std::atomic<pid_t>& slot : g_running) {
        // Set anew for each slot, because a failed exchange overwrites it with the value found
        // there.
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

void Forget(pid_t pid)
{
    for (std::atomic<pid_t>& slot : g_running) {
        pid_t mine = pid;
        slot.compare_exchange_strong(mine, 0);
    }
}

extern "C" void StopAllAndDie(int signal)
{
    for (std::atomic<pid_t>& slot : g_running) {
        const pid_t pid = slot.load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    // With the default action restored, raising the signal again ends the bench by that signal, so
    // its parent sees the true cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Pointers into the byte arrays, ending with a null, as exec wants them.
std::vector<char*> Pointers(QByteArrayList& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

QByteArrayList Environment(const QByteArrayList& extra)
{
    QByteArrayList all;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        // The name keeps its "=", so an extra "HOME=/x" replaces "HOME=/y" but leaves "HOMEPAGE=z"
        // alone.
        const QByteArray name = variable.left(variable.indexOf('=') + 1);
        bool replaced = false;
        for (const QByteArray& mine : extra)
            replaced = replaced || mine.startsWith(name);
        if (!replaced)
            all.append(variable);
    }
    return all + extra;
}

} // namespace

CClientProcess::CClientProcess(const SClientKind& kind, const QList<int>& ports)
{
    // Without a folder nothing is started: m_pid stays -1 and Started() is false.
    if (!m_folder.isValid())
        return;
    if (!kind.logFolder.isEmpty())
        m_logFolder = m_folder.filePath(kind.logFolder);
    const SLaunch launch = kind.launch(m_folder.path(), ports);
    if (launch.terminal)
        StartInTerminal(launch);
    else
        StartPlain(launch);
}

void CClientProcess::StopAllOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, StopAllAndDie);
}

CClientProcess::~CClientProcess()
{
    Stop();
}

void CClientProcess::StartPlain(const SLaunch& launch)
{
    QByteArrayList arguments = launch.arguments;
    QByteArrayList environment = Environment(launch.environment);
    const QByteArray output = QFile::encodeName(m_folder.filePath(u"output.txt"_s));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Comes after the open of 1, since the actions run in order and stderr has to join the output
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, arguments.first().constData(), &actions, nullptr,
                    Pointers(arguments).data(), Pointers(environment).data()) == 0) {
        m_pid = pid;
        Remember(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void CClientProcess::StartInTerminal(const SLaunch& launch)
{
    // Everything the child needs is built before the fork: after it only
    // exec and _exit are safe in a process with threads.
    QByteArrayList arguments = launch.arguments;
    QByteArrayList environment = Environment(launch.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    winsize size{24, 80, 0, 0};
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    // The child leaves by _exit, so a failed exec runs none of the parent's exit handlers and
    // flushes none of its copied buffers.
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return;
    m_pid = pid;
    Remember(pid);
    m_terminal = terminal;
    // Set before the thread starts, or Drain could find it false and leave at once.
    m_draining = true;
    m_drain = std::thread([this] { Drain(); });
}

// A terminal program blocks once its screen output is not read.
void CClientProcess::Drain()
{
    char buffer[65536];
    while (m_draining) {
        pollfd readable{m_terminal, POLLIN, 0};
        // The 100 ms limit lets the loop notice that m_draining was cleared even when the client
        // prints nothing.
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_terminalTail.append(buffer, n);
        // Trimmed only past 65536 bytes, back to the last 16384, so that not every read moves the
        // whole tail.
        if (m_terminalTail.size() > 4 * kTailBytes)
            m_terminalTail = m_terminalTail.right(kTailBytes);
    }
}

// Does nothing the second time, as each part resets its own state; the destructor relies on this
// after an explicit call.
void CClientProcess::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Zero means still running. Draining goes on during this wait, because a terminal client
        // that writes while it shuts down would otherwise block and never end.
        while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                break;
            }
            ::usleep(20000);
        }
        Forget(m_pid);
        m_pid = -1;
    }
    // The thread has to be joined before the terminal is closed, since it still polls and reads
    // that descriptor.
    m_draining = false;
    if (m_drain.joinable())
        m_drain.join();
    if (m_terminal >= 0)
        ::close(m_terminal);
    m_terminal = -1;
}

// An empty key returns the whole file; otherwise the first word after the key, so "VmRSS:    5120
// kB" gives "5120". Without a running client the result is empty, which the KiB readers turn into
// 0.
QByteArray CClientProcess::ProcField(const char* file, const QByteArray& key) const
{
    QFile proc(u"/proc/%1/%2"_s.arg(m_pid).arg(QLatin1StringView(file)));
    if (m_pid <= 0 || !proc.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = proc.readAll();
    if (key.isEmpty())
        return all;
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first();
    }
    return {};
}

double CClientProcess::CpuSeconds() const
{
    // The name in parentheses may hold spaces; utime and stime are the 12th
    // and 13th fields after it.
    const QByteArray stat = ProcField("stat", {});
    // Skips the parenthesis and the space after it, so fields[0] is the process state. An empty
    // text splits into a single field and gives -1 below.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Both times are in clock ticks: 150 + 50 at 100 ticks a second is 2.0 s.
    return (fields[11].toDouble() + fields[12].toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

long CClientProcess::PeakKiB() const
{
    return ProcField("status", "VmHWM:").toLong();
}

long CClientProcess::ResidentKiB() const
{
    return ProcField("status", "VmRSS:").toLong();
}

// Returns -1 for a client that keeps no log, as distinct from 0 for a log without the marker.
long CClientProcess::CountLogLines(const QByteArray& marker) const
{
    if (m_logFolder.isEmpty())
        return -1;
    long count = 0;
    QDirIterator files(m_logFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile log(files.next());
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : log.readAll().split('\n'))
            count += line.contains(marker) ? 1 : 0;
    }
    return count;
}

// A plain client's text comes from output.txt and a terminal client's from m_terminalTail. At most
// the last 4096 bytes are returned.
QByteArray CClientProcess::OutputTail() const
{
    QFile output(m_folder.filePath(u"output.txt"_s));
    const QByteArray printed = output.open(QIODevice::ReadOnly) ? output.readAll() : QByteArray();
    return QByteArray(printed + m_terminalTail).right(kTailBytes / 4);
}
