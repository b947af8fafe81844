#include "CRawServer.h"
#include "TempFolder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kFloodLines = 40000;
constexpr int kLinesBeforePing = 15000;
constexpr int kTimeoutMs = 60000;

// The built program with its own program folder; killed with SIGKILL, and
// reaped, however the test ends.
class CKillableTarvo
{
public:
    explicit CKillableTarvo(const QString& home)
    {
        const QByteArray homeArg = QFile::encodeName(home);
        char* const arguments[] = {const_cast<char*>(TARVO_BINARY), const_cast<char*>("--home"),
                                   const_cast<char*>(homeArg.constData()), nullptr};
        if (::posix_spawn(&m_pid, TARVO_BINARY, nullptr, nullptr, arguments, environ) != 0)
            m_pid = -1;
    }

    ~CKillableTarvo() { KillNow(); }

    CKillableTarvo(const CKillableTarvo&) = delete;
    CKillableTarvo& operator=(const CKillableTarvo&) = delete;

    bool Started() const { return m_pid > 0; }

    // True when it was still running and SIGKILL ended it.
    bool KillNow()
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        const bool reaped = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = -1;
};

void SendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + done,
                                 static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// Reads what the client sends until needle has come; false on silence,
// hang-up or the deadline.
bool ReadUntil(int fd, const QByteArray& needle)
{
    const QDeadlineTimer deadline(kTimeoutMs);
    QByteArray received;
    char buffer[4096];
    while (!received.contains(needle)) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        received.append(buffer, n);
    }
    return true;
}

// Channel lines of varied length from a few senders; index i is in the text.
QString FloodText(int i)
{
    QString text = u"flood line "_s + QString::number(i);
    while (text.size() < 40 + i % 97)
        text += u" words"_s;
    return text;
}

QString FloodSender(int i)
{
    return u"user"_s + QString::number(i % 7);
}

QByteArray FloodLine(int i)
{
    return (u':' + FloodSender(i) + u"!u@host.example PRIVMSG #crash :"_s + FloodText(i) +
            u"\r\n"_s)
        .toUtf8();
}

// The whole records of a channel log that hold flood lines, without their
// time stamps; a record the kill may have cut at the end is left out.
QStringList FloodRecords(const QByteArray& log)
{
    static const QRegularExpression timestamp(u"\\A\\[\\d\\d:\\d\\d:\\d\\d\\] "_s);
    QList<QByteArray> lines = log.split('\n');
    lines.removeLast();
    QStringList records;
    for (const QByteArray& line : lines) {
        QString record = QString::fromUtf8(line);
        if (!record.contains(u"> flood line "_s))
            continue;
        EXPECT_TRUE(record.endsWith(u'\r')) << record.toStdString();
        record.chop(1);
        EXPECT_TRUE(timestamp.match(record).hasMatch()) << record.toStdString();
        records << record.remove(timestamp);
    }
    return records;
}

// The server proves with a PING that every line before it was handled: the
// answer comes from the same queue. Killed right then, mid-flood, the
// program must have logged every one of those lines, whole and in order.
TEST(CrashLog, KilledMidFloodKeepsEveryHandledLine)
{
    CTempFolder home;
    CRawServer server;
    ASSERT_NE(server.Port(), 0);
    home.Write(u"Tarvo.ini"_s, "Server = 127.0.0.1\r\nServerPort = " +
                                   QByteArray::number(server.Port()) + "\r\nAutoConnect = 1\r\n");
    CKillableTarvo tarvo(home.Path());
    ASSERT_TRUE(tarvo.Started());

    const int peer = server.Accept(kTimeoutMs);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(ReadUntil(peer, "USER "));
    SendAll(peer, ":irc.test 001 tarvouser :Welcome\r\n"
                  ":tarvouser!t@h JOIN :#crash\r\n"
                  ":irc.test 366 tarvouser #crash :End of NAMES list\r\n");

    const QByteArray token = "handled-" + QByteArray::number(::getpid());
    QByteArray flood;
    for (int i = 0; i < kFloodLines; ++i) {
        if (i == kLinesBeforePing)
            flood += "PING :" + token + "\r\n";
        flood += FloodLine(i);
    }
    std::thread flooder([peer, &flood] { SendAll(peer, flood); });
    const bool answered = ReadUntil(peer, "PONG " + token);
    const bool killed = tarvo.KillNow();
    // With the program gone the rest of the flood fails at once.
    ::shutdown(peer, SHUT_RDWR);
    flooder.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(killed);

    const QStringList records = FloodRecords(home.Read(u"logs/#crash.log"_s));
    ASSERT_GE(records.size(), kLinesBeforePing);
    // Lines after the PING may be logged too, but only whole and in order.
    for (int i = 0; i < records.size(); ++i) {
        const QString expected = u'<' + FloodSender(i) + u"> "_s + FloodText(i);
        ASSERT_EQ(records.at(i), expected) << "record " << i;
    }
}

} // namespace
