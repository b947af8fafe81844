#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// The flood: 200 000 channel lines of 80 to 120 bytes, then a PING, sent by
// a loopback server to Tarvo (headless, logging on) and to a null client that
// only reads lines and answers PING. Time from the first flood byte to the
// PONG, the client's CPU seconds and peak memory, and the log complete.
namespace {

constexpr int kLines = 200000;

struct SResult {
    double seconds = 0;
    double cpu = 0;
    long peakKiB = 0;
};

int Listen(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

QByteArray ReadUntil(int fd, const QByteArray& needle)
{
    QByteArray all;
    char buffer[65536];
    while (!all.contains(needle)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

void SendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray Flood()
{
    QByteArray flood;
    for (int i = 0; i < kLines; ++i) {
        QByteArray line =
            ":user" + QByteArray::number(i % 300) + "!u@host.example PRIVMSG #flood :";
        if (i % 5 == 0)
            line += "\x03"
                    "04,12";
        line += "flood line " + QByteArray::number(i) + " with words";
        while (line.size() < 80 + i % 41)
            line += " filler";
        flood += line.left(80 + i % 41) + "\r\n";
    }
    return flood + "PING :flood-done\r\n";
}

// Registers the client, joins it to #flood, floods, waits for the PONG.
double Serve(int listener)
{
    const int peer = ::accept(listener, nullptr, nullptr);
    ReadUntil(peer, "USER");
    SendAll(peer, ":irc.bench 001 tarvouser :Welcome\r\n:tarvouser!t@h JOIN :#flood\r\n"
                  ":irc.bench 366 tarvouser #flood :End of NAMES list\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const QByteArray flood = Flood();
    QElapsedTimer timer;
    timer.start();
    std::thread reader([peer] { ReadUntil(peer, "PONG"); });
    SendAll(peer, flood);
    reader.join();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    ::close(peer);
    return seconds;
}

double CpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 15
               ? (fields[13].toDouble() + fields[14].toDouble()) / sysconf(_SC_CLK_TCK)
               : 0;
}

long PeakKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

SResult RunTarvo(const char* tarvo, int* logLines)
{
    QTemporaryDir home;
    int port = 0;
    const int listener = Listen(&port);
    QFile ini(home.filePath(QStringLiteral("Tarvo.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(port) +
              "\r\nAutoConnect = 1\r\n");
    ini.close();
    const QByteArray homeArg = QFile::encodeName(home.path());
    char* const arguments[] = {const_cast<char*>(tarvo), const_cast<char*>("--home"),
                               const_cast<char*>(homeArg.constData()), nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = 0;
    posix_spawn(&pid, tarvo, nullptr, nullptr, arguments, environ);
    SResult result;
    result.seconds = Serve(listener);
    result.cpu = CpuSeconds(pid);
    result.peakKiB = PeakKiB(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    QFile log(home.filePath(QStringLiteral("logs/#flood.log")));
    *logLines =
        log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count("flood line ")) : 0;
    ::close(listener);
    return result;
}

SResult RunNullClient()
{
    int port = 0;
    const int listener = Listen(&port);
    std::thread client([port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        SendAll(fd, "NICK tarvouser\r\nUSER t t t :t\r\n");
        QByteArray pending;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            pending.append(buffer, n);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("PING "))
                    SendAll(fd, "PONG " + line.mid(6).trimmed() + "\r\n");
            }
        }
        ::close(fd);
    });
    SResult result;
    result.seconds = Serve(listener);
    client.join();
    ::close(listener);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tarvo = argc > 1 ? argv[1] : "build/tarvo";
    const SResult null = RunNullClient();
    int logLines = 0;
    const SResult tarvoResult = RunTarvo(tarvo, &logLines);
    std::printf("flood: 200 000 lines\n");
    std::printf("  null client  %.2f s\n", null.seconds);
    std::printf(
        "  Tarvo        %.2f s (%.1f x null), %.2f CPU s, peak %.1f MiB, log %d of %d lines\n",
        tarvoResult.seconds, tarvoResult.seconds / null.seconds, tarvoResult.cpu,
        tarvoResult.peakKiB / 1024.0, logLines, kLines);
    return 0;
}
