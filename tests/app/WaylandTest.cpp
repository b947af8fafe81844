/*
 * Starts the built program as a child process between a headless weston and a loopback IRC server,
 * and judges it from outside: by its protocol log, its status log, the lines the server received
 * and its exit code. The compositor has to be listening and the server's port known before the
 * program's INI file and environment can be written. ToplevelShown turns the protocol log into an
 * answer about the window and has a test of its own on a handwritten log. The server works on its
 * own thread, so its received bytes are shared under a mutex and its flags are atomic.
 */
#include "CRawServer.h"
#include "PollUntil.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds the wait for the program to exit after SIGTERM.
constexpr int kTimeoutMs = 30000;
// A bare name, resolved within XDG_RUNTIME_DIR. Each compositor has its own temporary folder, so
// the fixed name does not clash with another session's socket.
const QString kSocketName = u"tarvo-test"_s;

// The two fields are filled independently: appId can be set while shown is still false.
struct SWindowShown {
    bool shown = false;
    QString appId;
};

// From a client's WAYLAND_DEBUG log: whether a toplevel's surface was
// committed with a buffer attached, so the compositor has its window.
SWindowShown ToplevelShown(const QString& log)
{
    static const QRegularExpression request(uR"(-> (\w+)@(\d+)\.(\w+)\((.*)\)\s*$)"_s);
    static const QRegularExpression newXdgSurface(
        uR"(new id xdg_surface@(\d+), wl_surface@(\d+))"_s);
    static const QRegularExpression newToplevel(uR"(new id xdg_toplevel@(\d+))"_s);
    // A commit names only the wl_surface, so the toplevel is traced back to it in two steps:
    // xdg_surface 13 leads to surface 7, then toplevel 14, made from xdg_surface 13, leads to
    // surface 7 too.
    QHash<QString, QString> surfaceOfXdg;
    QHash<QString, QString> surfaceOfToplevel;
    // Surfaces whose latest attach named a buffer. A commit does not take them out, so order
    // matters only between attach and commit.
    QSet<QString> attached;
    SWindowShown result;
    for (const QString& line : log.split(u'\n')) {
        const QRegularExpressionMatch call = request.match(line);
        if (!call.hasMatch())
            continue;
        const QString object = call.captured(1);
        const QString id = call.captured(2);
        const QString name = call.captured(3);
        const QString args = call.captured(4);
        if (name == u"get_xdg_surface"_s) {
            const QRegularExpressionMatch made = newXdgSurface.match(args);
            if (made.hasMatch())
                surfaceOfXdg.insert(made.captured(1), made.captured(2));
        } else if (object == u"xdg_surface"_s && name == u"get_toplevel"_s) {
            const QRegularExpressionMatch made = newToplevel.match(args);
            if (made.hasMatch() && surfaceOfXdg.contains(id))
                surfaceOfToplevel.insert(made.captured(1), surfaceOfXdg.value(id));
        } else if (object == u"xdg_toplevel"_s && name == u"set_app_id"_s) {
            // The argument is logged in quotes; dropping the first and last character leaves the
            // bare id.
            result.appId = args.mid(1, args.size() - 2);
        } else if (object == u"wl_surface"_s && name == u"attach"_s) {
            // attach(nil, 0, 0) takes the buffer away, so a commit after it must not count as
            // showing the window.
            if (args.startsWith(u"wl_buffer@"_s))
                attached.insert(id);
            else
                attached.remove(id);
        } else if (object == u"wl_surface"_s && name == u"commit"_s && attached.contains(id) &&
                   std::find(surfaceOfToplevel.cbegin(), surfaceOfToplevel.cend(), id) !=
                       surfaceOfToplevel.cend()) {
            // Never goes back to false: the answer is whether the window was shown at some point
            // in the log, not whether it still is.
            result.shown = true;
        }
    }
    return result;
}

// A headless compositor of its own, on its own runtime folder and socket;
// ended with the test.
class CHeadlessCompositor
{
public:
    CHeadlessCompositor()
    {
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these two, weston and whatever it starts could find the desktop session the
        // tests are run from.
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        m_process.setProcessEnvironment(env);
        // Both streams go into one file, which a failing test prints. With a file there is also no
        // pipe that could fill up while nobody reads it.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(LogPath());
        // Returns without waiting, so WaitUntilListening has to come before a client is started.
        // --no-config keeps a user's weston.ini out of the test.
        m_process.start(u"weston"_s,
                        {u"--backend=headless-backend.so"_s, u"--socket="_s + kSocketName,
                         u"--idle-time=0"_s, u"--no-config"_s});
    }

    // Asks politely first and kills after five seconds, so a hanging compositor cannot hold up the
    // test run.
    ~CHeadlessCompositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool WaitUntilListening()
    {
        // A missing weston fails at waitForStarted. After that the socket's appearance is the
        // sign; the Running check keeps a socket file left by a dead compositor from counting.
        return m_process.waitForStarted() && WaitFor([this] {
                   return m_process.state() == QProcess::Running &&
                          QFileInfo(m_runtime.filePath(kSocketName)).exists();
               });
    }

    QString RuntimeFolder() const { return m_runtime.path(); }
    QString LogPath() const { return m_runtime.filePath(u"weston.log"_s); }

private:
    // Declared before the process, so it is destroyed after it and the folder outlives the
    // compositor using it.
    QTemporaryDir m_runtime;
    QProcess m_process;
};

// A loopback server that welcomes whoever sends NICK and USER and keeps
// what it is sent.
class CWelcomingServer
{
public:
    CWelcomingServer() : m_thread([this] { Run(); }) {}

    // Run looks at m_stop between waits of 50 ms, so the join is short. Destroying a thread that
    // is still joinable would end the whole test program.
    ~CWelcomingServer()
    {
        m_stop = true;
        m_thread.join();
    }

    int Port() const { return m_server.Port(); }

    // Returns a copy made under the lock. Trimming removes the '\r' of each line; the last element
    // is the unfinished rest, empty after a complete line.
    QList<QByteArray> Lines() const
    {
        const std::lock_guard lock(m_mutex);
        QList<QByteArray> lines = m_received.split('\n');
        for (QByteArray& line : lines)
            line = line.trimmed();
        return lines;
    }

    bool Welcomed() const { return m_welcomed; }

    // "NICK" matches "NICK waylander" but not "NICKNAME x". It locks through Lines, so a caller
    // must not already hold m_mutex.
    bool Received(const QByteArray& command) const
    {
        for (const QByteArray& line : Lines()) {
            if (line == command || line.startsWith(command + ' '))
                return true;
        }
        return false;
    }

private:
    void Run()
    {
        int peer = -1;
        while (peer < 0 && !m_stop)
            peer = m_server.Accept(50);
        while (peer >= 0 && !m_stop) {
            pollfd readable{peer, POLLIN, 0};
            // A timeout and an error both lead back to the loop condition, where m_stop is read
            // again.
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            {
                // The block ends the lock before Received takes it again below; std::mutex is not
                // recursive, so holding on would deadlock.
                const std::lock_guard lock(m_mutex);
                m_received.append(buffer, n);
            }
            // Looks at everything received so far, so NICK and USER may come in either order and
            // in separate reads.
            if (!m_welcomed && Received("NICK") && Received("USER")) {
                const QByteArray welcome =
                    ":irc.test 001 waylander :Welcome to the Wayland test\r\n";
                ::send(peer, welcome.constData(), static_cast<std::size_t>(welcome.size()),
                       MSG_NOSIGNAL);
                m_welcomed = true;
            }
        }
    }

    CRawServer m_server;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<bool> m_welcomed = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(WaylandParse, ToplevelShownOnlyOnceCommittedWithABuffer)
{
    const QString made = uR"(
[ 1.0]  -> wl_compositor@4.create_surface(new id wl_surface@7)
[ 1.1]  -> xdg_wm_base@12.get_xdg_surface(new id xdg_surface@13, wl_surface@7)
[ 1.2]  -> xdg_surface@13.get_toplevel(new id xdg_toplevel@14)
[ 1.3]  -> xdg_toplevel@14.set_app_id("io.github.tarvo.Tarvo")
[ 1.4]  -> wl_surface@7.commit()
[ 1.5]  -> wl_compositor@4.create_surface(new id wl_surface@17)
[ 1.6]  -> wl_surface@17.attach(wl_buffer@30, 0, 0)
[ 1.7]  -> wl_surface@17.commit()
)"_s;
    EXPECT_FALSE(ToplevelShown(made).shown); // a commit without a buffer; a buffer on no toplevel
    EXPECT_EQ(ToplevelShown(made).appId, u"io.github.tarvo.Tarvo"_s);
    // The nil attach leaves surface 7 without a buffer, so its second commit counts no more than
    // the first.
    EXPECT_FALSE(ToplevelShown(made + u"[ 1.8]  -> wl_surface@7.attach(nil, 0, 0)\n"
                                      u"[ 1.9]  -> wl_surface@7.commit()\n"_s)
                     .shown);
    // Surface 7 belongs to toplevel 14 and now has buffer 20 when it is committed; the damage
    // request in between changes nothing.
    EXPECT_TRUE(ToplevelShown(made + u"[ 1.8]  -> wl_surface@7.attach(wl_buffer@20, 0, 0)\n"
                                     u"[ 1.9]  -> wl_surface@7.damage_buffer(0, 0, 9, 9)\n"
                                     u"[ 2.0]  -> wl_surface@7.commit()\n"_s)
                    .shown);
}

// On a Wayland compositor and nothing else, the program shows its window
// natively, registers with a loopback server and ends on SIGTERM with QUIT.
TEST(TarvoRun, NativeOnAHeadlessWaylandCompositor)
{
    CHeadlessCompositor compositor;
    ASSERT_TRUE(compositor.WaitUntilListening()) << ReadText(compositor.LogPath()).toStdString();
    CWelcomingServer server;
    ASSERT_NE(server.Port(), 0);

    CTempFolder temp;
    const QString home = temp.File(u"home"_s);
    QDir().mkpath(home);
    // AutoConnect makes the program register without any input, and the port is the one the server
    // was given at run time.
    temp.Write(u"home/Tarvo.ini"_s,
               "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) +
                   "\r\nNick1 = waylander\r\nAutoConnect = 1\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"TARVO_HOME"_s);
    // With no X display and the platform fixed to wayland, the window cannot come up through X11
    // instead.
    env.remove(u"DISPLAY"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    env.insert(u"WAYLAND_DISPLAY"_s, kSocketName);
    env.insert(u"XDG_RUNTIME_DIR"_s, compositor.RuntimeFolder());
    // Makes libwayland log the client's requests to stderr, which the merged output file collects
    // for ToplevelShown.
    env.insert(u"WAYLAND_DEBUG"_s, u"client"_s);
    // Mesa's EGL, loaded for the window's decorations, keeps an allocation
    // in a driver it unloads before the leak check. Its frames are found
    // only by the full unwinder (Mesa keeps no frame pointers), so that
    // the suppression can name the library; Tarvo's own leaks stay checked.
    const QString asan = env.value(u"ASAN_OPTIONS"_s);
    env.insert(u"ASAN_OPTIONS"_s,
               (asan.isEmpty() ? asan : asan + u':') + u"fast_unwind_on_malloc=0"_s);
    QProcess tarvo;
    tarvo.setProcessEnvironment(env);
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    const QString output = temp.File(u"tarvo.log"_s);
    tarvo.setStandardOutputFile(output);
    tarvo.start(QString::fromUtf8(TARVO_BINARY), {u"--home"_s, home});
    ASSERT_TRUE(tarvo.waitForStarted());
    // Covers the early returns of the ASSERTs below, so a failing test leaves no program running.
    const auto stopTarvo = qScopeGuard([&tarvo] {
        if (tarvo.state() != QProcess::NotRunning) {
            tarvo.kill();
            tarvo.waitForFinished();
        }
    });

    const QString statusLog = home + u"/logs/_Status.log"_s;
    // Window and connection become ready in no fixed order, so both are polled together. The
    // welcome text in the status log shows that the reply got all the way through the program.
    const bool ready = WaitFor([&] {
        return tarvo.state() == QProcess::Running && ToplevelShown(ReadText(output)).shown &&
               ReadText(statusLog).contains(u"Welcome to the Wayland test"_s);
    });
    ASSERT_TRUE(ready) << ReadText(output).right(4000).toStdString()
                       << ReadText(compositor.LogPath()).toStdString();
    // Needs no waiting: the welcome was sent only after both commands had been received.
    EXPECT_TRUE(server.Received("NICK waylander"));
    EXPECT_TRUE(server.Received("USER"));
    // The compositor can match the window to the installed desktop entry.
    EXPECT_EQ(ToplevelShown(ReadText(output)).appId, u"io.github.tarvo.Tarvo"_s);

    ::kill(static_cast<pid_t>(tarvo.processId()), SIGTERM);
    ASSERT_TRUE(tarvo.waitForFinished(kTimeoutMs));
    // A process ended by the signal itself would be reported as CrashExit, so this shows that the
    // program handles SIGTERM and exits by itself.
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvo.exitCode(), 0) << ReadText(output).right(4000).toStdString();
    // The server's thread may read the last bytes after the process is gone, so this one is
    // polled.
    EXPECT_TRUE(WaitFor([&] { return server.Received("QUIT"); }, 5000));
}

} // namespace
