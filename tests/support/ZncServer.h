#pragma once

#include "FreePorts.h"
#include "IrcTestClient.h"
#include "NgircdServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A real bouncer for integration tests: znc in the foreground on a free port
// of 127.0.0.1, its data folder (configuration, buffers, log) in a temporary
// folder, never the user's own, and a real ngircd behind it, both started
// here. One bouncer user with one network; the buffers are kept after they
// were played back, so each connection gets them. Start returns once the
// bouncer is registered on the network. Stopped (SIGTERM, then SIGKILL) by
// Stop or the destructor.
//
// Started as root the bouncer waits half a minute before it starts, so it
// runs as "nobody" then, in a data folder it owns.
class CZncServer
{
public:
    static constexpr const char* kUser = "tarvo";
    static constexpr const char* kNetwork = "test";
    static constexpr const char* kPassword = "Znc-Secret-5";
    // The nick the bouncer registers with on the network.
    static constexpr const char* kNick = "tarvouser";

    CZncServer() = default;
    ~CZncServer() { Stop(); }
    CZncServer(const CZncServer&) = delete;
    CZncServer& operator=(const CZncServer&) = delete;

    // Why the servers cannot run here, or nothing when both are installed;
    // tests skip rather than fail on a machine without them.
    static QString Missing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("znc")).isEmpty())
            return QStringLiteral("znc not found (install the znc package)");
        const QString ngircd = QStringLiteral("ngircd");
        if (QStandardPaths::findExecutable(ngircd).isEmpty() &&
            QStandardPaths::findExecutable(
                ngircd, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")})
                .isEmpty())
            return QStringLiteral("ngircd not found (install the ngircd package)");
        return {};
    }

    // Another process may take a chosen free port first, so a failed start
    // is tried again on new ports.
    bool Start()
    {
        if (!m_ircd.Start())
            return Failed("ngircd: " + m_ircd.Error().toLocal8Bit());
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (TryStart())
                return true;
            StopBouncer();
        }
        return false;
    }

    void Stop()
    {
        StopBouncer();
        m_ircd.Stop();
    }

    // The bouncer's port, for the user's clients.
    int Port() const { return m_port; }
    // The network's own port, for the other users.
    int IrcPort() const { return m_ircd.Port(); }
    // The server password that logs in to the bouncer user's network.
    static QByteArray Login() { return QByteArray(kUser) + '/' + kNetwork + ':' + kPassword; }
    QString Error() const { return m_error; }
    QByteArray Log() const
    {
        QFile log(m_dir.filePath(QStringLiteral("znc.out")));
        return (log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray()) + "--- ngircd\n" +
               m_ircd.Log();
    }

private:
    bool Failed(const QByteArray& error)
    {
        m_error = QString::fromLocal8Bit(error);
        return false;
    }

    bool TryStart()
    {
        int ports[1] = {0};
        if (!FreePorts(ports))
            return Failed("no free port");
        m_port = ports[0];
        if (!m_dir.isValid() || !WriteFiles())
            return Failed("cannot write the znc configuration");
        return Spawn() && WaitUntilAccepting() && WaitUntilOnNetwork();
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    bool WriteFiles()
    {
        // The buffers stay after a playback; without a delay the network is
        // joined at once. The version is the oldest that reads this.
        const QByteArray config = "Version = 1.8\n"
                                  "ConnectDelay = 0\n"
                                  "ServerThrottle = 0\n"
                                  "<Listener clients>\n"
                                  "\tHost = 127.0.0.1\n"
                                  "\tPort = " +
                                  QByteArray::number(m_port) +
                                  "\n"
                                  "\tIPv4 = true\n"
                                  "\tIPv6 = false\n"
                                  "\tSSL = false\n"
                                  "</Listener>\n"
                                  "<User " +
                                  QByteArray(kUser) +
                                  ">\n"
                                  "\t<Pass password>\n"
                                  "\t\tMethod = plain\n"
                                  "\t\tHash = " +
                                  QByteArray(kPassword) +
                                  "\n"
                                  "\t</Pass>\n"
                                  "\tNick = " +
                                  QByteArray(kNick) +
                                  "\n"
                                  "\tAltNick = tarvouse_\n"
                                  "\tIdent = tarvo\n"
                                  "\tRealName = Tarvo test user\n"
                                  "\tAutoClearChanBuffer = false\n"
                                  "\tAutoClearQueryBuffer = false\n"
                                  "\tChanBufferSize = 500\n"
                                  "\tQueryBufferSize = 500\n"
                                  "\tMaxQueryBuffers = 50\n"
                                  "\t<Network " +
                                  QByteArray(kNetwork) +
                                  ">\n"
                                  "\t\tServer = 127.0.0.1 " +
                                  QByteArray::number(m_ircd.Port()) +
                                  "\n"
                                  "\t\tFloodRate = 100\n"
                                  "\t\tFloodBurst = 100\n"
                                  "\t</Network>\n"
                                  "</User>\n";
        if (!QDir(m_dir.path()).mkpath(QStringLiteral("configs")))
            return false;
        QFile file(Path("configs/znc.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) < 0)
            return false;
        file.close();
        return GiveToRunner({"", "configs", "configs/znc.conf"});
    }

    // Root runs the bouncer as nobody, which must own its data folder.
    bool GiveToRunner(std::initializer_list<const char*> names)
    {
        if (::geteuid() != 0)
            return true;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return false;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        for (const char* name : names) {
            const QByteArray path = QFile::encodeName(Path(name));
            if (::chown(path.constData(), m_uid, m_gid) != 0)
                return false;
        }
        return true;
    }

    // The bouncer is told to end with the test program, so a crashed or
    // timed out test leaves none behind; it must therefore be started from a
    // thread that lives as long as it does (the test's own).
    bool Spawn()
    {
        const QByteArray program =
            QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("znc")));
        const QByteArray folder = QFile::encodeName(m_dir.path());
        const QByteArray output = QFile::encodeName(Path("znc.out"));
        const QByteArray home = "HOME=" + folder;
        char* const arguments[] = {
            const_cast<char*>(program.constData()), const_cast<char*>("--foreground"),
            const_cast<char*>("--no-color"),        const_cast<char*>("--datadir"),
            const_cast<char*>(folder.constData()),  nullptr};
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            const rlimit noCoreFile{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCoreFile);
            const int input = ::open("/dev/null", O_RDONLY);
            const int out = ::open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (input < 0 || out < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 ||
                ::dup2(out, 2) < 0)
                ::_exit(127);
            if (m_uid != 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0))
                ::_exit(126);
            // Set after the change of user, which clears it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent || ::putenv(const_cast<char*>(home.constData())) != 0)
                ::_exit(127);
            ::execv(program.constData(), arguments);
            ::_exit(127);
        }
        if (m_pid < 0)
            return Failed("cannot start znc: " + QByteArray::number(errno));
        return true;
    }

    bool WaitUntilAccepting()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Reaped(std::chrono::milliseconds(0))) {
                m_pid = -1;
                return Failed("znc ended at start-up:\n" + Log());
            }
            CIrcTestClient probe;
            if (probe.Connect(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Failed("znc does not accept connections:\n" + Log());
    }

    // A client of the bouncer before it is on the network would be welcomed
    // by the bouncer alone: the network is asked until it knows the nick.
    bool WaitUntilOnNetwork()
    {
        CIrcTestClient probe;
        if (!probe.Connect(m_ircd.Port()) || !probe.Register("zncprobe"))
            return Failed("cannot reach ngircd");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            probe.SendLine("ISON " + QByteArray(kNick));
            const std::optional<QByteArray> reply = probe.WaitForCommand("303");
            if (!reply)
                break;
            if (reply->endsWith(" :" + QByteArray(kNick)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Failed("znc does not join the network:\n" + Log());
    }

    void StopBouncer()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!Reaped(std::chrono::seconds(10))) {
            ::kill(m_pid, SIGKILL);
            Reaped(std::chrono::seconds(10));
        }
        m_pid = -1;
    }

    bool Reaped(std::chrono::steady_clock::duration patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
            if (done == m_pid || (done < 0 && errno == ECHILD))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    CNgircdServer m_ircd;
    QTemporaryDir m_dir;
    QString m_error;
    pid_t m_pid = -1;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_port = 0;
};
