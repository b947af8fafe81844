#pragma once

#include "IrcTestClient.h"

#include "FreePorts.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A real network that authenticates with SASL PLAIN, for integration tests:
// inspircd on 127.0.0.1 with atheme services linked to it, both in the
// foreground on free ports, with configurations, services database, pid
// files and logs in a temporary folder. Start returns once a client is
// offered the sasl capability and the account is registered with NickServ.
// Stopped (SIGTERM, then SIGKILL) by Stop or the destructor. Services kept
// in the foreground greet each new user with a NOTICE about debug mode.
class CSaslServer
{
public:
    static constexpr const char* kServerName = "irc.tarvo.test";
    static constexpr const char* kServicesName = "services.tarvo.test";

    // The IRCv3 modules of a network of today, and an operator a second
    // client may become (OperName, OperPassword) to change hosts.
    enum class EModules { SaslOnly, Ircv3 };

    explicit CSaslServer(EModules modules = EModules::SaslOnly) : m_modules(modules) {}
    ~CSaslServer() { Stop(); }
    CSaslServer(const CSaslServer&) = delete;
    CSaslServer& operator=(const CSaslServer&) = delete;

    // Why the servers cannot run here, or nothing when both are installed;
    // tests skip rather than fail on a machine without them.
    static QString Missing()
    {
        QStringList missing;
        if (FindProgram(QStringLiteral("inspircd")).isEmpty())
            missing << QStringLiteral("inspircd");
        if (FindProgram(QStringLiteral("atheme-services")).isEmpty())
            missing << QStringLiteral("atheme-services");
        if (missing.isEmpty())
            return {};
        return missing.join(QStringLiteral(" and ")) +
               QStringLiteral(" not found (install the inspircd and atheme-services packages)");
    }

    // Another process may take a chosen free port first, so a failed start
    // is tried again on new ports.
    bool Start()
    {
        const QString missing = Missing();
        if (!missing.isEmpty())
            return Failed(missing.toLocal8Bit());
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (TryStart())
                return true;
            Stop();
        }
        return false;
    }

    // Services first, so that the server does not report a lost link.
    void Stop()
    {
        End(m_services);
        End(m_ircd);
    }

    // Before Start: a TLS port too, with this certificate, and a policy of
    // secure connections for clients that name host in the handshake.
    void ServeTlsWithSts(const QString& certificateFile, const QString& keyFile,
                         const QByteArray& host, int duration)
    {
        m_tls = {certificateFile, keyFile, host, duration};
    }

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    QByteArray Account() const { return "tarvoacct"; }
    QByteArray Password() const { return "Sasl-Secret-7"; }
    QString Error() const { return m_error; }
    QByteArray OperName() const { return "tarvooper"; }
    QByteArray OperPassword() const { return "Oper-Secret-3"; }

    QByteArray Log() const
    {
        QByteArray all;
        for (const char* name : {"inspircd.out", "inspircd.log", "atheme.log"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly))
                all += QByteArray("--- ") + name + "\n" + file.readAll();
        }
        return all;
    }

private:
    using Clock = std::chrono::steady_clock;

    static QString FindProgram(const QString& name)
    {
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

    bool TryStart()
    {
        int ports[3] = {0, 0, 0};
        if (!FreePorts(ports))
            return Failed("no free port");
        m_port = ports[0];
        m_linkPort = ports[1];
        m_tlsPort = ports[2];
        // An attempt before may have registered the account already.
        QFile::remove(m_dir.filePath(QStringLiteral("services.db")));
        if (!m_dir.isValid() || !WriteFiles())
            return Failed("cannot write the configurations");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // inspircd refuses root unless told that it is meant.
        QList<QByteArray> ircd = {"--nofork", "--config", Path("inspircd.conf")};
        if (::geteuid() == 0)
            ircd << "--runasroot";
        if (!Spawn(m_ircd, FindProgram(QStringLiteral("inspircd")), ircd, "inspircd.out") ||
            !WaitUntilAccepting(deadline))
            return false;
        const QList<QByteArray> services = {"-n",
                                            "-c",
                                            Path("atheme.conf"),
                                            "-l",
                                            Path("atheme.log"),
                                            "-p",
                                            Path("atheme.pid"),
                                            "-D",
                                            QFile::encodeName(m_dir.path())};
        return Spawn(m_services, FindProgram(QStringLiteral("atheme-services")), services,
                     "atheme.out") &&
               WaitUntilSaslOffered(deadline) && RegisterAccount(deadline);
    }

    QByteArray Path(const char* name) const
    {
        return QFile::encodeName(m_dir.filePath(QString::fromLatin1(name)));
    }

    bool WriteFiles() const
    {
        const QByteArray port = QByteArray::number(m_port);
        const QByteArray linkPort = QByteArray::number(m_linkPort);
        const QByteArray server(kServerName);
        const QByteArray services(kServicesName);
        // No host name lookups and no fake lag, so that registration is
        // immediate and tests may send quickly.
        const QByteArray ircd =
            "<server name=\"" + server +
            "\" description=\"Tarvo test server\" network=\"TarvoTest\">\n"
            "<admin name=\"Tarvo tests\" nick=\"tarvo\" email=\"tests@tarvo.invalid\">\n"
            "<bind address=\"127.0.0.1\" port=\"" +
            port +
            "\" type=\"clients\">\n"
            "<bind address=\"127.0.0.1\" port=\"" +
            linkPort +
            "\" type=\"servers\">\n"
            "<connect allow=\"*\" timeout=\"60\" threshold=\"1000\" pingfreq=\"120\" "
            "localmax=\"1000\" globalmax=\"1000\" maxconnwarn=\"no\" resolvehostnames=\"no\" "
            "fakelag=\"no\" hardsendq=\"1048576\" softsendq=\"65536\" recvq=\"65536\">\n"
            "<pid file=\"" +
            Path("inspircd.pid") +
            "\">\n"
            "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" "
            "target=\"" +
            Path("inspircd.log") +
            "\">\n"
            "<module name=\"cap\">\n"
            "<module name=\"sasl\">\n"
            "<module name=\"services_account\">\n"
            "<module name=\"spanningtree\">\n"
            "<sasl target=\"" +
            services +
            "\">\n"
            "<link name=\"" +
            services + "\" ipaddr=\"127.0.0.1\" port=\"" + linkPort +
            "\" allowmask=\"127.0.0.0/8\" sendpass=\"linkpass\" recvpass=\"linkpass\">\n"
            "<uline server=\"" +
            services + "\" silent=\"yes\">\n" + Ircv3Configuration() + TlsConfiguration();
        // Passwords are kept in plain text: no crypto module, and no mail.
        // recontime 1 retries the link each second should it go first.
        const QByteArray atheme =
            "loadmodule \"modules/protocol/inspircd\";\n"
            "loadmodule \"modules/backend/opensex\";\n"
            "loadmodule \"modules/nickserv/main\";\n"
            "loadmodule \"modules/nickserv/register\";\n"
            "loadmodule \"modules/saslserv/main\";\n"
            "loadmodule \"modules/saslserv/plain\";\n"
            "serverinfo {\n"
            " name = \"" +
            services +
            "\"; desc = \"Tarvo test services\"; numeric = \"00A\"; recontime = 1;\n"
            " netname = \"TarvoTest\"; hidehostsuffix = \"users.tarvo.test\";\n"
            " adminname = \"Tarvo tests\"; adminemail = \"tests@tarvo.invalid\";\n"
            " registeremail = \"tests@tarvo.invalid\"; mta = \"/bin/false\";\n"
            " loglevel = { error; info; admin; network; register; };\n"
            " maxlogins = 5; maxusers = 5; mdlimit = 30; emaillimit = 10; emailtime = 300;\n"
            " auth = none; casemapping = rfc1459;\n"
            "};\n"
            "uplink \"" +
            server + "\" { host = \"127.0.0.1\"; password = \"linkpass\"; port = " + linkPort +
            "; };\n"
            "nickserv { nick = \"NickServ\"; user = \"NickServ\"; host = \"" +
            services +
            "\"; real = \"Nickname Services\"; };\n"
            "saslserv { nick = \"SaslServ\"; user = \"SaslServ\"; host = \"" +
            services +
            "\"; real = \"SASL Authentication Agent\"; };\n"
            "general { commit_interval = 5; };\n";
        return Write("inspircd.conf", ircd) && Write("atheme.conf", atheme);
    }

    QByteArray Ircv3Configuration() const
    {
        if (m_modules != EModules::Ircv3)
            return {};
        QByteArray modules;
        for (const char* name :
             {"ircv3", "ircv3_echomessage", "ircv3_chghost", "ircv3_accounttag", "ircv3_batch",
              "ircv3_capnotify", "ircv3_invitenotify", "ircv3_labeledresponse", "ircv3_servertime",
              "ircv3_msgid", "ircv3_ctctags", "monitor", "setname", "chghost"})
            modules += QByteArray("<module name=\"") + name + "\">\n";
        return modules +
               "<monitor maxentries=\"30\">\n"
               "<class name=\"TarvoAll\" commands=\"*\" privs=\"*\" usermodes=\"*\" "
               "chanmodes=\"*\" snomasks=\"*\">\n"
               "<type name=\"TarvoAdmin\" classes=\"TarvoAll\">\n"
               "<oper name=\"" +
               OperName() + "\" password=\"" + OperPassword() +
               "\" host=\"*@*\" type=\"TarvoAdmin\">\n";
    }

    QByteArray TlsConfiguration() const
    {
        if (m_tls.certificateFile.isEmpty())
            return {};
        const QByteArray port = QByteArray::number(m_tlsPort);
        return "<module name=\"ssl_gnutls\">\n"
               "<sslprofile name=\"tarvo\" provider=\"gnutls\" certfile=\"" +
               QFile::encodeName(m_tls.certificateFile) + "\" keyfile=\"" +
               QFile::encodeName(m_tls.keyFile) +
               "\" dhfile=\"\" hash=\"sha256\" requestclientcert=\"no\">\n"
               "<bind address=\"127.0.0.1\" port=\"" +
               port +
               "\" type=\"clients\" sslprofile=\"tarvo\">\n"
               "<module name=\"ircv3_sts\">\n"
               "<sts host=\"" +
               m_tls.host + "\" port=\"" + port + "\" duration=\"" +
               QByteArray::number(m_tls.duration) + "\">\n";
    }

    bool Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) >= 0;
    }

    // Each server is told to end with the test program, so a crashed or timed
    // out test leaves none behind; it must therefore be started from a thread
    // that lives as long as it does (the test's own).
    bool Spawn(pid_t& pid, const QString& program, const QList<QByteArray>& arguments,
               const char* output)
    {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray outputPath = Path(output);
        std::vector<char*> argv = {const_cast<char*>(path.constData())};
        for (const QByteArray& argument : arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // inspircd with its TLS module may crash while shutting down, after
            // the test is over; its core file has no place in the working folder.
            const rlimit noCoreFile{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCoreFile);
            const int input = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outputPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (::getppid() != parent || input < 0 || out < 0 || ::dup2(input, 0) < 0 ||
                ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
                ::_exit(127);
            ::execv(path.constData(), argv.data());
            ::_exit(127);
        }
        if (pid < 0)
            return Failed("cannot start " + path + ": " + QByteArray::number(errno));
        return true;
    }

    // A server that ended is reaped here, so that nothing is left to wait for.
    bool Ended()
    {
        for (pid_t* pid : {&m_ircd, &m_services})
            if (*pid > 0 && Reaped(*pid, std::chrono::milliseconds(0))) {
                *pid = -1;
                return true;
            }
        return false;
    }

    bool WaitUntilAccepting(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            if (Ended())
                return Failed("inspircd ended at start-up:\n" + Log());
            if (Accepts(m_port) && Accepts(m_linkPort))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Failed("inspircd does not accept connections:\n" + Log());
    }

    // The server offers sasl only while the services it names are linked.
    bool WaitUntilSaslOffered(Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            if (Ended())
                return Failed("a server ended at start-up:\n" + Log());
            CIrcTestClient probe;
            if (probe.Connect(m_port) && probe.SendLine("CAP LS 302") &&
                probe.WaitForLine(
                    [](const QByteArray& line) {
                        return CIrcTestClient::CommandOf(line) == "CAP" && line.contains(" LS :");
                    },
                    Left(deadline)) &&
                OffersSasl(probe.Received()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Failed("the services do not link:\n" + Log());
    }

    // Every CAP LS line, continuations included.
    static bool OffersSasl(const QList<QByteArray>& lines)
    {
        for (const QByteArray& line : lines) {
            if (CIrcTestClient::CommandOf(line) != "CAP" || !line.contains(" LS "))
                continue;
            const qsizetype list = line.indexOf(" :");
            for (const QByteArray& cap : line.mid(list + 2).split(' '))
                if (cap == "sasl" || cap.startsWith("sasl="))
                    return true;
        }
        return false;
    }

    // NickServ may be introduced a moment after the link.
    bool RegisterAccount(Clock::time_point deadline)
    {
        CIrcTestClient client;
        if (!client.Connect(m_port) || !client.Register(Account()))
            return Failed("cannot register the account's nick:\n" + Log());
        while (Clock::now() < deadline) {
            client.SendLine("PRIVMSG NickServ :REGISTER " + Password() + " " + Account() +
                            "@tarvo.invalid");
            const auto answer = client.WaitForLine(
                [](const QByteArray& line) {
                    const QByteArray command = CIrcTestClient::CommandOf(line);
                    return command == "401" ||
                           (command == "NOTICE" && line.startsWith(":NickServ!"));
                },
                Left(deadline));
            if (!answer)
                break;
            if (CIrcTestClient::CommandOf(*answer) == "NOTICE") {
                if (!answer->contains(" is now registered"))
                    return Failed("NickServ refuses the account: " + *answer);
                // The nick is free again once the server has seen it go.
                client.SendLine("QUIT");
                if (!client.WaitForCommand("ERROR", Left(deadline)))
                    return Failed("the account's client does not quit");
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Failed("NickServ does not answer:\n" + Log());
    }

    static int Left(Clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return std::max(1, static_cast<int>(left.count()));
    }

    static bool Accepts(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    static void End(pid_t& pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        if (!Reaped(pid, std::chrono::seconds(10))) {
            ::kill(pid, SIGKILL);
            Reaped(pid, std::chrono::seconds(10));
        }
        pid = -1;
    }

    static bool Reaped(pid_t pid, Clock::duration patience)
    {
        const auto deadline = Clock::now() + patience;
        for (;;) {
            const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD))
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const EModules m_modules;
    QTemporaryDir m_dir;
    QString m_error;
    pid_t m_ircd = -1;
    pid_t m_services = -1;
    int m_port = 0;
    int m_linkPort = 0;
    int m_tlsPort = 0;
    struct STls {
        QString certificateFile;
        QString keyFile;
        QByteArray host;
        int duration = 0;
    } m_tls;
};
