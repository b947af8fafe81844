#include "CRawServer.h"
#include "CServerLink.h"
#include "Codepage.h"
#include "CSettings.h"
#include "ConnectionHelpers.h"
#include "ISessionHost.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// Stands for the session: records what the link hands over and lets a test
// act inside a hand-over, as the session's handlers do.
class CFakeHost : public ISessionHost
{
public:
    void ShowConnectionMessage(const QString& text) override { messages << text; }
    void ShowSentLine(const QString& echo) override { echoes << echo; }
    void ShowNotConnected() override { messages << u"Not connected!"_s; }
    void LinesReceived(const QStringList& received) override
    {
        lines << received;
        if (onLines)
            onLines(received);
    }
    void KeepAliveDue() override
    {
        ++keepAlives;
        if (onKeepAlive)
            onKeepAlive();
        if (link)
            link->SendProbe(u"PING :keepalive"_s);
    }
    void ProbeWritten(std::chrono::steady_clock::time_point at) override
    {
        probesWritten.push_back(at);
    }
    bool AskUntrustedIssuer() override { return false; }
    void ConnectionEnded() override
    {
        ++ended;
        if (link)
            link->Disconnect();
    }

    CServerLink* link = nullptr;
    QStringList messages;
    QStringList echoes;
    QStringList lines;
    std::function<void(const QStringList&)> onLines;
    std::function<void()> onKeepAlive;
    int keepAlives = 0;
    std::vector<std::chrono::steady_clock::time_point> probesWritten;
    int ended = 0;
};

// Sends lines of 100 bytes, each ending in its number, from a thread of its own.
std::thread FloodWriter(int peer, int lines)
{
    return std::thread([peer, lines] {
        QByteArray flood;
        for (int i = 0; i < lines; ++i)
            flood += ":a!b@c PRIVMSG #x :" + QByteArray::number(i).rightJustified(78, '.') + "\r\n";
        for (qsizetype done = 0; done < flood.size();) {
            const ssize_t n = ::send(peer, flood.constData() + done,
                                     static_cast<std::size_t>(flood.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    });
}

class ServerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_host.link = &m_link;
    }

    // Connects to server and reads the registration; the peer's socket, or
    // -1 when nobody connected.
    int Registered(CRawServer& server)
    {
        m_link.Connect(LoopbackParams(server.Port()));
        const int peer = server.Accept();
        if (peer >= 0)
            ReadUntil(peer, "Real Name\r\n");
        return peer;
    }

    static void Write(int fd, const QByteArray& bytes)
    {
        ASSERT_EQ(::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }

    CFakeHost m_host;
    CServerLink m_link{m_host};
};

TEST_F(ServerLinkTest, RegistersWithNickAndUser)
{
    CRawServer server;
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(
        ReadUntil(peer, "Real Name\r\n"),
        QByteArray("CAP LS 302\r\nNICK me\r\nUSER tarvo \"dummy\" \"127.0.0.1\" :Real Name\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.echoes.size() == 3; }, kWaitMs));
    EXPECT_EQ(m_host.messages,
              (QStringList{u"Connecting to 127.0.0.1:%1..."_s.arg(server.Port()),
                           u"Address is an IP, skipping resolve..."_s, u"Connected."_s}));
    EXPECT_EQ(m_host.echoes,
              (QStringList{u"[>>] CAP LS 302"_s, u"[>>] NICK me"_s,
                           u"[>>] USER tarvo \"dummy\" \"127.0.0.1\" :Real Name"_s}));
    EXPECT_TRUE(m_link.IsWorkerActive());
}

TEST_F(ServerLinkTest, PasswordGoesBeforeTheNickAndIsNeverShown)
{
    CRawServer server;
    SConnectParams params = LoopbackParams(server.Port());
    params.password = u"s3cret"_s;
    m_link.Connect(params);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(
        ReadUntil(peer, "Real Name\r\n").startsWith("CAP LS 302\r\nPASS s3cret\r\nNICK me\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.echoes.size() == 4; }, kWaitMs));
    EXPECT_EQ(m_host.echoes.at(1), u"[>>] PASS "_s);
    EXPECT_FALSE(m_host.messages.join(u'\n').contains(u"s3cret"_s));
}

// Secret lines reach the server whole but show only their command, in any
// letter case: what a SASL exchange carries, and a typed password.
TEST_F(ServerLinkTest, SecretsAreNeverEchoed)
{
    m_link.SetPacing(10, std::chrono::milliseconds(1));
    CRawServer server;
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.echoes.size() == 3; }, kWaitMs));
    m_host.echoes.clear();
    struct SCase {
        QString line;
        QString echo;
    };
    const SCase cases[] = {
        {u"AUTHENTICATE PLAIN"_s, u"[>>] AUTHENTICATE ****"_s},
        {u"AUTHENTICATE dXNlcgB1c2VyAHMzY3JldA=="_s, u"[>>] AUTHENTICATE ****"_s},
        {u"authenticate dXNlcgB1c2VyAHMzY3JldA=="_s, u"[>>] authenticate ****"_s},
        {u"pass s3cret"_s, u"[>>] pass "_s},
        {u"  PASS s3cret"_s, u"[>>]   PASS "_s},
        {u"@label=1  AUTHENTICATE cGFzcw=="_s, u"[>>] @label=1  AUTHENTICATE ****"_s},
        {u"AUTHENTICATEX shown"_s, u"[>>] AUTHENTICATEX shown"_s},
    };
    QByteArray wire;
    QStringList echoes;
    for (const SCase& c : cases) {
        m_link.SendLine(c.line);
        wire += c.line.toUtf8() + "\r\n";
        echoes << c.echo;
    }
    EXPECT_EQ(m_host.echoes, echoes);
    EXPECT_EQ(ReadUntil(peer, "AUTHENTICATEX shown\r\n"), wire);
}

TEST_F(ServerLinkTest, LinesArriveWholeAndInOrder)
{
    CRawServer server;
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    Write(peer, ":srv 001 me :Welcome\r\nPING :a");
    QTest::qWait(50);
    Write(peer, "bc\r\n:srv 372 me :caf\xc3");
    QTest::qWait(50);
    Write(peer, "\xa9\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.lines.size() == 3; }, kWaitMs));
    EXPECT_EQ(m_host.lines,
              (QStringList{u":srv 001 me :Welcome"_s, u"PING :abc"_s, u":srv 372 me :café"_s}));
}

// A flood is handed over piece by piece, however far the UI thread is
// behind: memory stays bounded and the window fills as lines come.
TEST_F(ServerLinkTest, AFloodReachesASlowUiWholeInOrderAndInBoundedBursts)
{
    constexpr int kLines = 40000; // 4 MB, well past the socket buffers
    CRawServer server;
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    qsizetype largest = 0;
    // A slow UI thread: each burst takes a while to show.
    m_host.onLines = [&](const QStringList& burst) {
        largest = std::max(largest, burst.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    std::thread writer = FloodWriter(peer, kLines);
    // The UI thread looks away while the worker reads what it can.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.lines.size() == kLines; }, kWaitMs));
    writer.join();
    ASSERT_EQ(m_host.lines.size(), kLines);
    EXPECT_TRUE(m_host.lines.last().endsWith(QString::number(kLines - 1)));
    for (int i = 0; i < kLines; i += 997)
        EXPECT_TRUE(m_host.lines.at(i).endsWith(u'.' + QString::number(i))) << i;
    EXPECT_LE(largest, 3000) << largest; // about 256 KiB of 100-byte lines
}

// The next burst waits when one is done, but the UI thread still sees to
// its events between bursts instead of taking the whole flood in one go.
TEST_F(ServerLinkTest, AFloodLeavesTheEventLoopItsTurn)
{
    constexpr int kLines = 15000; // about six bursts
    CRawServer server;
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    qsizetype linesWhenEventsRan = -1;
    // From inside the first burst: runs once the event loop has its turn.
    m_host.onLines = [&](const QStringList&) {
        if (linesWhenEventsRan == -1) {
            linesWhenEventsRan = -2;
            QTimer::singleShot(0, [&] { linesWhenEventsRan = m_host.lines.size(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    std::thread writer = FloodWriter(peer, kLines);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.lines.size() == kLines; }, kWaitMs));
    writer.join();
    EXPECT_GT(linesWhenEventsRan, 0);
    EXPECT_LT(linesWhenEventsRan, kLines);
}

TEST_F(ServerLinkTest, ServerClosingEndsTheConnection)
{
    CRawServer server;
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    Write(peer, "ERROR :Closing Link\r\n");
    server.Drop(peer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.ended == 1; }, kWaitMs));
    EXPECT_EQ(m_host.lines, QStringList{u"ERROR :Closing Link"_s});
    EXPECT_EQ(m_host.messages.mid(3), (QStringList{u"Connection closed by server."_s,
                                                   u"Disconnecting..."_s, u"Disconnected."_s}));
    EXPECT_FALSE(m_link.IsWorkerActive());
    EXPECT_FALSE(m_link.IsOpen());
}

TEST_F(ServerLinkTest, RefusedConnectionEndsInDisconnect)
{
    int port = 0;
    {
        CRawServer closed; // bound once, then gone: nobody listens there
        port = closed.Port();
    }
    m_link.Connect(LoopbackParams(port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.ended == 1; }, kWaitMs));
    ASSERT_GE(m_host.messages.size(), 3);
    EXPECT_TRUE(m_host.messages.at(2).startsWith(u"Unable to connect: "_s));
    // The socket was made, so the disconnect closes it with both texts.
    EXPECT_EQ(m_host.messages.mid(3), (QStringList{u"Disconnecting..."_s, u"Disconnected."_s}));
    EXPECT_TRUE(m_host.echoes.isEmpty());
}

TEST_F(ServerLinkTest, KeepAliveIsSentOnTime)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(300);
    CRawServer server;
    std::vector<Clock::time_point> due;
    m_host.onKeepAlive = [&] { due.push_back(Clock::now()); };
    m_link.SetKeepAliveInterval(kInterval);
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    const Clock::time_point connected = Clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return due.size() >= 5; }, kWaitMs));
    // Each tick may reach the UI thread a little late, never early: four
    // intervals lie between the first and the fifth, give or take one delay.
    EXPECT_GE(due.front() - connected, kInterval - std::chrono::milliseconds(100));
    EXPECT_GE(due.at(4) - due.front(), 4 * kInterval - std::chrono::milliseconds(150));
    EXPECT_LT(due.at(4) - due.front(), 4 * kInterval + std::chrono::seconds(5));
    EXPECT_TRUE(ReadUntil(peer, "\r\n").contains("PING :keepalive\r\n"));
}

TEST_F(ServerLinkTest, DisconnectWhileLinesAreHandledDoesNotWait)
{
    CRawServer server;
    m_host.onLines = [this](const QStringList&) { m_link.Disconnect(); };
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    QElapsedTimer timer;
    timer.start();
    Write(peer, ":srv 001 me :Welcome\r\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_host.messages.contains(u"Disconnected."_s); }, kWaitMs));
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_FALSE(m_host.messages.contains(u"Thread stuck, terminating..."_s));
    EXPECT_FALSE(m_link.IsWorkerActive());
}

TEST_F(ServerLinkTest, DisconnectStopsAHangingConnect)
{
    CRawServer silent; // accepts and never answers the TLS handshake
    SConnectParams params = LoopbackParams(silent.Port());
    params.secure = true;
    m_link.Connect(params);
    ASSERT_GE(silent.Accept(), 0);
    QElapsedTimer timer;
    timer.start();
    m_link.Disconnect();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_FALSE(m_host.messages.contains(u"Thread stuck, terminating..."_s));
    EXPECT_FALSE(m_link.IsWorkerActive());
}

TEST_F(ServerLinkTest, LinesOfAnOldConnectionNeverReachTheNewOne)
{
    CRawServer first;
    CRawServer second;
    bool switched = false;
    m_host.onLines = [&](const QStringList& lines) {
        if (!switched && lines.first().startsWith(u"old"_s)) {
            switched = true;
            m_link.Disconnect();
            m_link.Connect(LoopbackParams(second.Port()));
        }
    };
    m_link.Connect(LoopbackParams(first.Port()));
    const int oldPeer = first.Accept();
    ASSERT_GE(oldPeer, 0);
    ReadUntil(oldPeer, "Real Name\r\n");
    QByteArray flood;
    for (int i = 0; i < 2000; ++i)
        flood += "old line " + QByteArray::number(i) + "\r\n";
    Write(oldPeer, flood);
    // The switch happens in a hand-over, so the event loop must run meanwhile.
    int newPeer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (newPeer = second.Accept(10)) >= 0; }, kWaitMs));
    ReadUntil(newPeer, "Real Name\r\n");
    Write(newPeer, "new line\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.lines.contains(u"new line"_s); }, kWaitMs));
    const qsizetype firstNew = m_host.lines.indexOf(u"new line"_s);
    for (qsizetype i = firstNew; i < m_host.lines.size(); ++i)
        EXPECT_FALSE(m_host.lines.at(i).startsWith(u"old"_s)) << i;
}

TEST_F(ServerLinkTest, SendingWhileNotConnected)
{
    m_link.SendLine(u"PRIVMSG #a :hello"_s);
    EXPECT_EQ(m_host.messages, QStringList{u"Not connected!"_s});
    EXPECT_TRUE(m_host.echoes.isEmpty());
    EXPECT_FALSE(m_link.Disconnect());
}

// Reads what a raw peer sends for a while and notes when each line came.
struct SArrival {
    QByteArray line;
    std::chrono::steady_clock::time_point at;
};

std::vector<SArrival> ReadLines(int fd, int count)
{
    std::vector<SArrival> arrivals;
    QByteArray pending;
    char buffer[4096];
    while (static_cast<int>(arrivals.size()) < count) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0;) {
            arrivals.push_back({pending.left(end), std::chrono::steady_clock::now()});
            pending.remove(0, end + 2);
        }
    }
    return arrivals;
}

// A paste goes out in a burst and then at the pace, in its order.
TEST_F(ServerLinkTest, LinesArePacedInOrder)
{
    constexpr auto kInterval = std::chrono::milliseconds(400);
    CRawServer server;
    m_link.SetPacing(5, kInterval);
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    QList<QByteArray> sent;
    for (int i = 1; i <= 8; ++i) {
        sent << "PRIVMSG #a :line " + QByteArray::number(i);
        m_link.SendLine(QString::fromLatin1(sent.last()));
    }
    const std::vector<SArrival> arrivals = ReadLines(peer, 8);
    ASSERT_EQ(arrivals.size(), 8u);
    QList<QByteArray> order;
    for (const SArrival& arrival : arrivals)
        order << arrival.line;
    EXPECT_EQ(order, sent);
    // However much of the burst is left, the last three wait an interval
    // each; a late read of the first line shortens that by its delay only.
    EXPECT_GE(arrivals.back().at - arrivals.front().at,
              3 * kInterval - std::chrono::milliseconds(300));
}

// Only PONG, the keep-alive and, until the welcome, the registration go
// ahead of paced lines: a NICK after the welcome keeps its place. What the
// disconnect leaves unsent is named, a password masked as in Debug.
TEST_F(ServerLinkTest, OnlyPongTheProbeAndRegistrationGoAhead)
{
    CRawServer server;
    m_link.SetPacing(1, std::chrono::seconds(60));
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    m_link.SendLine(u"PRIVMSG #a :first"_s);
    EXPECT_EQ(ReadUntil(peer, "\r\n"), QByteArray("PRIVMSG #a :first\r\n"));
    m_link.SendLine(u"PRIVMSG #a :second"_s);
    m_link.SendLine(u"NICK early"_s);
    m_link.Welcomed();
    m_link.SendLine(u"NICK late"_s);
    m_link.SendLine(u"PASS s3cret"_s);
    m_link.SendLine(u"PONG :srv"_s);
    m_link.SendProbe(u"PING :probe"_s);
    EXPECT_EQ(ReadUntil(peer, "PING :probe\r\n"),
              QByteArray("NICK early\r\nPONG :srv\r\nPING :probe\r\n"));
    m_host.messages.clear();
    EXPECT_TRUE(m_link.Disconnect());
    EXPECT_EQ(m_host.messages,
              (QStringList{u"Disconnecting..."_s, u"Not sent: PRIVMSG #a :second"_s,
                           u"Not sent: NICK late"_s, u"Not sent: PASS "_s, u"Disconnected."_s}));
    EXPECT_EQ(CRawServer::ReadAll(peer), QByteArray());
}

// The keep-alive never waits behind a paste, is not queued twice, and its
// moment is the worker's write, not when the busy UI thread hears of it.
TEST_F(ServerLinkTest, TheProbeGoesAheadOfAPasteAndCountsFromItsWrite)
{
    using namespace std::chrono_literals;
    CRawServer server;
    m_link.SetPacing(5, 60s);
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.echoes.size() == 3; }, kWaitMs));
    for (int i = 1; i <= 60; ++i)
        m_link.SendLine(u"PRIVMSG #a :paste %1"_s.arg(i));
    m_host.echoes.clear();
    const auto queued = std::chrono::steady_clock::now();
    m_link.SendProbe(u"PING :probe"_s);
    std::this_thread::sleep_for(1s);
    const QByteArray read = ReadUntil(peer, "PING :probe\r\n");
    ASSERT_TRUE(read.contains("PING :probe\r\n")) << read.toStdString();
    EXPECT_LE(read.left(read.indexOf("PING")).count("PRIVMSG"), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.probesWritten.size() == 1; }, kWaitMs));
    EXPECT_LT(m_host.probesWritten.front() - queued, 1s);
    EXPECT_EQ(m_host.echoes, QStringList{u"[>>] PING :probe"_s});
}

// The connection keeps the code page it was opened with, for what it reads
// and what it writes, whatever the setting says meanwhile.
TEST_F(ServerLinkTest, TheConnectionKeepsItsCodePage)
{
    CRawServer server;
    theSettings.Codepage = 65001;
    SConnectParams params = LoopbackParams(server.Port());
    params.codepage = 1252;
    params.nick = u"n\u00e9"_s;
    m_link.Connect(params);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(ReadUntil(peer, "Real Name\r\n").contains("NICK n\xe9\r\n"));
    Write(peer, ":srv NOTICE n :caf\xc3\xa9\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_host.lines.isEmpty(); }, kWaitMs));
    EXPECT_EQ(m_host.lines.value(0), u":srv NOTICE n :caf\u00c3\u00a9"_s);
    m_link.SendLine(u"PRIVMSG #a :\u00e9"_s);
    EXPECT_EQ(ReadUntil(peer, "\r\n"), QByteArray("PRIVMSG #a :\xe9\r\n"));
}

// A new code page given to an open connection: what is sent after it is
// encoded in it, and every line whose end arrives after it is decoded in it,
// the one waiting for its end included. A line sent before keeps its bytes.
TEST_F(ServerLinkTest, ANewCodePageAppliesToWhatFollowsOnTheSameConnection)
{
    CRawServer server;
    SConnectParams params = LoopbackParams(server.Port());
    params.codepage = kCodepageUtf8;
    m_link.SetPacing(1, std::chrono::milliseconds(300));
    m_link.Connect(params);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");
    Write(peer, ":srv NOTICE n :one caf\xc3\xa9\r\n:srv NOTICE n :two caf\x82");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_host.lines.isEmpty(); }, kWaitMs));
    m_link.SendLine(u"PRIVMSG #a :\u00e9"_s);
    m_link.SendLine(u"PRIVMSG #b :\u00e9"_s); // held by the pace past the change
    m_link.SetCodepage(kCodepageOem);
    m_link.SendLine(u"PRIVMSG #c :\u00e9"_s);
    Write(peer, "\r\n:srv NOTICE n :three caf\x82\r\n");
    QByteArray sent = ReadUntil(peer, "#c :");
    if (!sent.endsWith("\r\n"))
        sent += ReadUntil(peer, "\r\n");
    EXPECT_EQ(sent, "PRIVMSG #a :\xc3\xa9\r\nPRIVMSG #b :\xc3\xa9\r\nPRIVMSG #c :\x82\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.lines.size() == 3; }, kWaitMs));
    EXPECT_EQ(m_host.lines,
              (QStringList{u":srv NOTICE n :one caf\u00e9"_s, u":srv NOTICE n :two caf\u00e9"_s,
                           u":srv NOTICE n :three caf\u00e9"_s}));
}

// A server that keeps talking but stops reading fills the buffers: sending
// never blocks the UI thread, and the link gives up as a lost connection.
TEST_F(ServerLinkTest, AServerThatStopsReadingLosesTheConnection)
{
    CRawServer server;
    m_link.SetPacing(1000000, std::chrono::milliseconds(0));
    m_link.SetTimeouts(CConnection::kOpenTimeoutMs, 300);
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    const QString text = u"PRIVMSG #a :"_s + QString(1900, u'x');
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 4000; ++i)
        m_link.SendLine(text);
    const qint64 queued = timer.elapsed();
    Write(peer, "PING :still here\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.ended == 1; }, kWaitMs));
    EXPECT_TRUE(m_host.messages.contains(u"Connection lost while writing: 110"_s))
        << m_host.messages.join(u'\n').toStdString();
    EXPECT_LT(queued, 5000);
    EXPECT_FALSE(m_link.IsWorkerActive());
}

// A disconnect gives the queue its two seconds at the pace, then names
// what is left: ten lines, then how many more.
TEST_F(ServerLinkTest, DisconnectGivesTheQueueItsTwoSecondsThenNamesTheRest)
{
    CRawServer server;
    m_link.SetPacing(2, std::chrono::milliseconds(500));
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    m_link.Welcomed();
    QList<QByteArray> lines;
    for (int i = 1; i <= 25; ++i) {
        lines << "PRIVMSG #a :line " + QByteArray::number(i);
        m_link.SendLine(QString::fromLatin1(lines.last()));
    }
    m_host.messages.clear();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_link.Disconnect());
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_LT(timer.elapsed(), 4000);
    QList<QByteArray> sent = CRawServer::ReadAll(peer).split('\n');
    ASSERT_EQ(sent.takeLast(), QByteArray());
    const auto count = sent.size();
    ASSERT_GE(count, 3);
    ASSERT_LT(count, 15);
    for (qsizetype i = 0; i < count; ++i)
        EXPECT_EQ(sent.at(i), lines.at(i) + '\r');
    QStringList expected{u"Disconnecting..."_s};
    for (qsizetype i = count; i < count + 10; ++i)
        expected << u"Not sent: "_s + QString::fromLatin1(lines.at(i));
    expected << u"... and %1 more lines not sent"_s.arg(25 - count - 10) << u"Disconnected."_s;
    EXPECT_EQ(m_host.messages, expected);
}

// A QUIT keeps its place behind paced lines, yet goes in time: at exit it
// is on the wire before the disconnect gives up, and the lines it passed
// are named. On a socket that takes nothing the disconnect waits about two
// seconds at most.
TEST_F(ServerLinkTest, AQuitGoesInTimeBehindPacedLines)
{
    CRawServer server;
    m_link.SetPacing(1, std::chrono::seconds(60));
    int peer = Registered(server);
    ASSERT_GE(peer, 0);
    m_link.Welcomed();
    m_link.SendLine(u"PRIVMSG #a :goes"_s);
    m_link.SendLine(u"PRIVMSG #a :waits too long"_s);
    m_link.SendLine(u"QUIT :bye"_s);
    m_host.messages.clear();
    EXPECT_TRUE(m_link.Disconnect());
    EXPECT_EQ(CRawServer::ReadAll(peer), QByteArray("PRIVMSG #a :goes\r\nQUIT :bye\r\n"));
    EXPECT_EQ(m_host.messages,
              (QStringList{u"Disconnecting..."_s, u"Not sent: PRIVMSG #a :waits too long"_s,
                           u"Disconnected."_s}));

    CRawServer stalled;
    m_link.SetPacing(1000000, std::chrono::milliseconds(0));
    peer = Registered(stalled);
    ASSERT_GE(peer, 0);
    for (int i = 0; i < 4000; ++i)
        m_link.SendLine(u"PRIVMSG #a :"_s + QString(1900, u'x'));
    m_link.SendLine(u"QUIT :bye"_s);
    m_host.messages.clear();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(m_link.Disconnect());
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_GE(timer.elapsed(), 1500);
    EXPECT_FALSE(m_host.messages.contains(u"Thread stuck, terminating..."_s));
    ASSERT_EQ(m_host.messages.size(), 13) << m_host.messages.join(u'\n').toStdString();
    EXPECT_TRUE(m_host.messages.at(11).startsWith(u"... and "_s));
    EXPECT_TRUE(m_host.messages.at(11).endsWith(u" more lines not sent"_s));
}

// A connection lost while a disconnect waits for the queue ends the wait.
TEST_F(ServerLinkTest, DisconnectStopsWaitingWhenTheConnectionIsLost)
{
    CRawServer server;
    m_link.SetPacing(1, std::chrono::seconds(60));
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    m_link.SendLine(u"PRIVMSG #a :first"_s);
    ReadUntil(peer, "first\r\n");
    m_link.SendLine(u"PRIVMSG #a :waits"_s);
    std::thread reset([&server, peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const linger now{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        server.Drop(peer);
    });
    QElapsedTimer timer;
    timer.start();
    m_link.Disconnect();
    reset.join();
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_TRUE(m_host.messages.contains(u"Not sent: PRIVMSG #a :waits"_s));
}

TEST_F(ServerLinkTest, ResetByServerIsLostWhileReading)
{
    CRawServer server;
    const int peer = Registered(server);
    ASSERT_GE(peer, 0);
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    server.Drop(peer);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_host.ended == 1; }, kWaitMs));
    EXPECT_TRUE(m_host.messages.contains(u"Connection lost while reading: 104"_s))
        << m_host.messages.join(u'\n').toStdString();
}

// The address as typed reaches the server in USER; the connection line
// brackets an IPv6 address so that its port stands apart.
TEST_F(ServerLinkTest, AnIpv6ServerIsShownInBracketsAndKeptAsTyped)
{
    CRawServer server(8, AF_INET6);
    ASSERT_NE(server.Port(), 0);
    for (const QString& host : {u"::1"_s, u"[::1]"_s}) {
        SConnectParams params = LoopbackParams(server.Port());
        params.server = host;
        m_host.messages.clear();
        m_link.Connect(params);
        const int peer = server.Accept();
        ASSERT_GE(peer, 0);
        EXPECT_TRUE(ReadUntil(peer, "Real Name\r\n")
                        .contains("USER tarvo \"dummy\" \"" + host.toLatin1() + "\" :Real Name"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_host.messages.isEmpty(); }, kWaitMs));
        EXPECT_EQ(m_host.messages.value(0), u"Connecting to [::1]:%1..."_s.arg(server.Port()));
        m_link.Disconnect();
    }
}

} // namespace

namespace {

// Lines keep coming, yet only the welcome counts as registered; once
// welcomed, only silence ends the link.
TEST_F(ServerLinkTest, ALinkWithoutWelcomeOrWithoutDataIsGivenUp)
{
    using namespace std::chrono_literals;
    const struct {
        const char* name;
        bool welcomed;
        QString given;
    } cases[] = {
        {"never welcomed", false, u"Not registered within 0.3 seconds: connection closed."_s},
        {"welcomed, then silent", true,
         u"No data from the server for 1.5 seconds: connection lost."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.messages.clear();
        m_host.ended = 0;
        CRawServer server;
        m_link.SetSilenceLimits(1500ms, 300ms);
        m_link.Connect(LoopbackParams(server.Port()));
        if (c.welcomed)
            m_link.Welcomed();
        const int peer = server.Accept();
        ASSERT_GE(peer, 0);
        // Talking for twice the silence limit, a line every fifteenth of it.
        for (int i = 0; i < 30 && m_host.ended == 0; ++i) {
            Write(peer, ":srv NOTICE me :still here\r\n");
            QTest::qWait(100);
        }
        EXPECT_EQ(m_host.ended, c.welcomed ? 0 : 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.ended == 1; }, kWaitMs));
        EXPECT_EQ(m_host.messages.count(c.given), 1) << m_host.messages.join(u'|').toStdString();
        EXPECT_EQ(m_host.messages.mid(m_host.messages.indexOf(c.given)),
                  (QStringList{c.given, u"Disconnecting..."_s, u"Disconnected."_s}));
        EXPECT_FALSE(m_link.IsWorkerActive());
    }
}

} // namespace
