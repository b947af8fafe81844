#pragma once

#include "FreePorts.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

struct SNgircdOptions {
    // A TLS port besides the plain one, serving this certificate.
    bool tls = false;
    QString certificateFile;
    QString keyFile;
    // The server password ([Global] Password); empty for none.
    QByteArray password;
    // Appended to the configuration as it is, for sections of a test's own.
    QByteArray extraConfig;
    // Listens on ::1 as well, on the same ports.
    bool ipv6 = false;
};

// A real IRC server for integration tests: ngircd in the foreground on
// 127.0.0.1 (and ::1 when asked), on free ports, with its configuration, MOTD and log in a
// temporary folder. Stopped (SIGTERM, then SIGKILL) by Stop or the destructor.
//
// Started as root it switches to "nobody" after reading its files, which is
// fine because it reads them all at start-up; Ident, DNS and PAM are off so
// that registration is immediate, and penalties are off so that tests may
// send quickly.
class CNgircdServer
{
public:
    static constexpr const char* kServerName = "irc.tarvo.test";
    static constexpr const char* kOperatorName = "tarvoop";
    static constexpr const char* kOperatorPassword = "operpass";

    explicit CNgircdServer(SNgircdOptions options = {}) : m_options(std::move(options)) {}
    ~CNgircdServer() { Stop(); }
    CNgircdServer(const CNgircdServer&) = delete;
    CNgircdServer& operator=(const CNgircdServer&) = delete;

    // Starts the server and waits until it accepts connections. Another
    // process may take a chosen free port first, so a failed start is tried
    // again on new ports.
    bool Start()
    {
        const QString program = FindProgram();
        if (program.isEmpty())
            return Failed("ngircd not found (install the ngircd package)");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (TryStart(program))
                return true;
            Stop();
        }
        return false;
    }

    void Stop()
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

    bool IsRunning() const { return m_pid > 0; }
    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    QString Error() const { return m_error; }
    QByteArray Log() const
    {
        QFile log(m_dir.filePath(QStringLiteral("ngircd.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

private:
    static QString FindProgram()
    {
        const QString name = QStringLiteral("ngircd");
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"),
                                                     QStringLiteral("/usr/local/sbin"),
                                                     QStringLiteral("/sbin")});
    }

    bool Failed(const QByteArray& error)
    {
        m_error = QString::fromLocal8Bit(error);
        return false;
    }

    bool TryStart(const QString& program)
    {
        int ports[2] = {0, 0};
        if (!FreePorts(ports))
            return Failed("no free port");
        m_port = ports[0];
        m_tlsPort = m_options.tls ? ports[1] : 0;
        if (!m_dir.isValid() || !WriteFiles())
            return Failed("cannot write the ngircd configuration");
        if (!Spawn(program))
            return false;
        return WaitUntilAccepting();
    }

    bool WriteFiles()
    {
        const QByteArray folder = QFile::encodeName(m_dir.path());
        QFile motd(m_dir.filePath(QStringLiteral("ngircd.motd")));
        if (!motd.open(QIODevice::WriteOnly) || motd.write("Tarvo test server\n") < 0)
            return false;
        QByteArray config = "[Global]\n"
                            "Name = " +
                            QByteArray(kServerName) +
                            "\n"
                            "Info = Tarvo test server\n"
                            "AdminInfo1 = Tarvo tests\n"
                            "AdminInfo2 = 127.0.0.1\n"
                            "AdminEMail = tests@tarvo.invalid\n"
                            "Listen = " +
                            QByteArray(m_options.ipv6 ? "127.0.0.1,::1" : "127.0.0.1") +
                            "\n"
                            "Ports = " +
                            QByteArray::number(m_port) +
                            "\n"
                            "MotdFile = " +
                            folder + "/ngircd.motd\n";
        if (!m_options.password.isEmpty())
            config += "Password = " + m_options.password + "\n";
        config += "[Limits]\n"
                  "MaxConnectionsIP = 0\n"
                  "MaxPenaltyTime = 0\n"
                  "[Options]\n"
                  "DNS = no\n"
                  "Ident = no\n"
                  "PAM = no\n";
        if (m_options.tls)
            config += "[SSL]\n"
                      "CertFile = " +
                      QFile::encodeName(m_options.certificateFile) +
                      "\n"
                      "KeyFile = " +
                      QFile::encodeName(m_options.keyFile) +
                      "\n"
                      "DHFile = " +
                      folder +
                      "/dh.pem\n"
                      "Ports = " +
                      QByteArray::number(m_tlsPort) + "\n";
        config += "[Operator]\n"
                  "Name = " +
                  QByteArray(kOperatorName) +
                  "\n"
                  "Password = " +
                  QByteArray(kOperatorPassword) + "\n";
        config += m_options.extraConfig;
        QFile file(m_dir.filePath(QStringLiteral("ngircd.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) < 0)
            return false;
        file.close();
        return !m_options.tls || WriteDhParameters();
    }

    // The published ffdhe2048 group (RFC 7919): without parameters the server
    // would spend its start making fresh ones.
    bool WriteDhParameters() const
    {
        QFile file(m_dir.filePath(QStringLiteral("dh.pem")));
        if (file.exists())
            return true;
        return file.open(QIODevice::WriteOnly) && file.write(kFfdhe2048) > 0;
    }

    // The server is told to end with the test program, so a crashed or timed
    // out test leaves none behind; it must therefore be started from a thread
    // that lives as long as it does (the test's own).
    bool Spawn(const QString& program)
    {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray config = QFile::encodeName(m_dir.filePath(QStringLiteral("ngircd.conf")));
        const QByteArray log = QFile::encodeName(m_dir.filePath(QStringLiteral("ngircd.log")));
        char* const arguments[] = {const_cast<char*>(path.constData()), const_cast<char*>("-n"),
                                   const_cast<char*>("-f"), const_cast<char*>(config.constData()),
                                   nullptr};
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int input = ::open("/dev/null", O_RDONLY);
            const int output = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (::getppid() != parent || input < 0 || output < 0 || ::dup2(input, 0) < 0 ||
                ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)
                ::_exit(127);
            ::execv(path.constData(), arguments);
            ::_exit(127);
        }
        if (m_pid < 0)
            return Failed("cannot start ngircd: " + QByteArray::number(errno));
        return true;
    }

    bool WaitUntilAccepting()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Reaped(std::chrono::milliseconds(0))) {
                m_pid = -1;
                return Failed("ngircd ended at start-up:\n" + Log());
            }
            if (Accepts(m_port) && (m_tlsPort == 0 || Accepts(m_tlsPort)) &&
                (!m_options.ipv6 || Accepts(m_port, AF_INET6)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Failed("ngircd does not accept connections:\n" + Log());
    }

    static bool Accepts(int port, int family = AF_INET)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        sockaddr_in6 address6{};
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        address6.sin6_port = address.sin_port;
        const bool connected =
            family == AF_INET6
                ? ::connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0
                : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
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

    static constexpr const char* kFfdhe2048 =
        "-----BEGIN DH PARAMETERS-----\n"
        "MIIBCAKCAQEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz\n"
        "+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a\n"
        "87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7\n"
        "YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi\n"
        "7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD\n"
        "ssbzSibBsu/6iGtCOGEoXJf//////////wIBAg==\n"
        "-----END DH PARAMETERS-----\n";

    SNgircdOptions m_options;
    QTemporaryDir m_dir;
    QString m_error;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_tlsPort = 0;
};
