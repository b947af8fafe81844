#include "CRawServer.h"
#include "Codepage.h"
#include "SessionFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;

// A session against a raw peer on 127.0.0.1 that reads what is sent and
// answers only what a test makes it answer.
class SessionSendQueueTest : public SessionTest
{
protected:
    void StartAgainst(CRawServer& server, const QByteArray& events = QByteArray())
    {
        m_folder.Write(u"Tarvo_events.ini"_s, events);
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = server.Port();
        theSettings.AutoReconnect = 0;
    }

    // Connects, takes the registration and sends the welcome.
    int Welcomed(CRawServer& server)
    {
        m_session->Connect();
        int peer = -1;
        if (!QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs) ||
            !WaitForReceived(peer, "USER "))
            return -1;
        Send(peer, ":srv 001 tarvouser :Welcome\r\n");
        return QTest::qWaitFor([&] { return Status().contains(u"Welcome"_s); }, kWaitMs) ? peer
                                                                                         : -1;
    }

    static void Send(int peer, const QByteArray& bytes)
    {
        ASSERT_EQ(::send(peer, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }

    QByteArray& Drain(int peer)
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_received.append(buffer, n);
        return m_received;
    }

    bool WaitForReceived(int peer, const QByteArray& needle)
    {
        return QTest::qWaitFor([&] { return Drain(peer).contains(needle); }, kWaitMs);
    }

    void Paste(int lines)
    {
        for (int i = 1; i <= lines; ++i)
            m_session->SendLine(u"PRIVMSG #a :paste %1"_s.arg(i));
    }

    QStringList Status() const { return Texts(StatusText()); }

    QByteArray m_received;
};

// A [Connect] script's lines go in the order it has them: a /nick no longer
// overtakes the /join lines before it.
TEST_F(SessionSendQueueTest, ScriptedLinesKeepTheirOrder)
{
    CRawServer server;
    StartAgainst(server, "[Connect]\r\n/join #a\r\n/join #b\r\n/nick other\r\n/raw AWAY :done\r\n");
    m_session->Link().SetPacing(20, 2000ms);
    const int peer = Welcomed(server);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitForReceived(peer, "AWAY :done\r\n"));
    EXPECT_TRUE(m_received.contains("\r\nJOIN #a\r\nJOIN #b\r\nNICK other\r\nAWAY :done\r\n"))
        << m_received.toStdString();
}

// A PING right behind the welcome: with a pace the PONG goes ahead of the
// [Connect] script's lines, without one it keeps its place behind them.
TEST_F(SessionSendQueueTest, APongGoesAheadOnlyWhereLinesArePaced)
{
    const struct {
        bool floodProtection;
        bool pongAhead;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.floodProtection ? "paced" : "not paced");
        CRawServer server;
        m_received.clear();
        StartAgainst(server, "[Connect]\r\n/join #a\r\n/join #b\r\n/raw AWAY :done\r\n");
        theSettings.FloodProtection = c.floodProtection;
        m_session->Link().SetPacing(1, 60s);
        m_session->Connect();
        int peer = -1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
        ASSERT_TRUE(WaitForReceived(peer, "USER "));
        Send(peer, ":srv 001 tarvouser :Welcome\r\nPING :x\r\n");
        ASSERT_TRUE(WaitForReceived(peer, "PONG x\r\n"));
        if (!c.pongAhead) {
            ASSERT_TRUE(WaitForReceived(peer, "AWAY :done\r\n"));
        }
        const qsizetype pong = m_received.indexOf("PONG x\r\n");
        const qsizetype scripted = m_received.indexOf("AWAY :done\r\n");
        EXPECT_EQ(scripted < 0 || pong < scripted, c.pongAhead) << m_received.toStdString();
        server.Drop(peer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_session->IsWorkerActive(); }, kWaitMs));
        Stop();
    }
}

// /set Codepage switches the open connection: the next line sent and the
// next one received are in the new code page.
TEST_F(SessionSendQueueTest, SetCodepageAppliesToTheOpenConnection)
{
    CRawServer server;
    StartAgainst(server);
    theSettings.Codepage = kCodepageUtf8;
    const int peer = Welcomed(server);
    ASSERT_GE(peer, 0);
    m_session->SendLine(u"PRIVMSG #a :caf\u00e9"_s);
    ASSERT_TRUE(WaitForReceived(peer, "PRIVMSG #a :caf\xc3\xa9\r\n"));
    m_sessions->ExecuteCommand(u"/set Codepage oem"_s, false);
    m_session->SendLine(u"PRIVMSG #a :caf\u00e9 2"_s);
    ASSERT_TRUE(WaitForReceived(peer, "PRIVMSG #a :caf\x82 2\r\n"));
    Send(peer, ":srv NOTICE tarvouser :caf\x82\r\n");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Texts(DebugText()).contains(u"[<<] :srv NOTICE tarvouser :caf\u00e9"_s); },
        kWaitMs))
        << Texts(DebugText()).join(u'\n').toStdString();
}

// A paste to a quiet server: the keep-alive goes ahead of it, so the
// server's answers keep the link and give the lag. When the server then
// closes, the lines still queued are named in Status.
TEST_F(SessionSendQueueTest, APasteNeitherHoldsBackTheKeepAliveNorVanishes)
{
    CRawServer server;
    StartAgainst(server);
    m_session->Link().SetPacing(1, 60s);
    m_session->Link().SetKeepAliveInterval(150ms);
    m_session->Link().SetSilenceLimits(600ms, 60s);
    QSignalSpy lags(m_sessions, &CSessionList::LagChanged);
    const int peer = Welcomed(server);
    ASSERT_GE(peer, 0);
    Paste(60);
    // Three silence limits long, the server answers every probe.
    QElapsedTimer talking;
    talking.start();
    qsizetype answered = 0;
    while (talking.elapsed() < 1800) {
        for (const auto probes = Drain(peer).count("PING :127.0.0.1\r\n"); answered < probes;
             ++answered)
            Send(peer, ":srv PONG srv :127.0.0.1\r\n");
        QTest::qWait(20);
    }
    EXPECT_GE(answered, 3);
    EXPECT_FALSE(Status().join(u'\n').contains(u"No data from the server"_s))
        << Status().join(u'\n').toStdString();
    EXPECT_EQ(m_received.count("PRIVMSG"), 1);
    ASSERT_FALSE(lags.isEmpty());
    EXPECT_TRUE(
        QRegularExpression(u"^Lag \\d+\\.\\d s$"_s).match(lags.last().at(0).toString()).hasMatch())
        << lags.last().at(0).toString().toStdString();

    server.Drop(peer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(u"Disconnected."_s); }, kWaitMs));
    QStringList report;
    for (int i = 2; i <= 11; ++i)
        report << u"Not sent: PRIVMSG #a :paste %1"_s.arg(i);
    report << u"... and 49 more lines not sent"_s;
    const QStringList status = Status();
    const qsizetype first = status.indexOf(report.first());
    ASSERT_GE(first, 0) << status.join(u'\n').toStdString();
    EXPECT_EQ(status.mid(first, report.size()), report);
    EXPECT_LT(status.indexOf(u"Connection closed by server."_s), first);
}

// A QUIT behind a paste: the paste goes as the pace allows, the QUIT goes
// in time, and what it passed is named. At exit too, where the disconnect
// follows at once.
TEST_F(SessionSendQueueTest, AQuitBehindAPasteGoesInTimeAndNamesWhatItPassed)
{
    const struct {
        const char* name;
        std::function<void(CSessionList&)> quit;
        QByteArray sent;
    } cases[] = {
        {"/quit", [](CSessionList& sessions) { sessions.ExecuteCommand(u"/quit bye"_s, false); },
         "QUIT :bye\r\n"},
        {"exit", [](CSessionList& sessions) { sessions.OnDestroy(); },
         "QUIT :Standard Tarvo quit-message (meh)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer server;
        m_received.clear();
        StartAgainst(server);
        m_session->Link().SetPacing(1, 60s);
        const int peer = Welcomed(server);
        ASSERT_GE(peer, 0);
        Paste(3);
        c.quit(*m_sessions);
        ASSERT_TRUE(WaitForReceived(peer, c.sent));
        EXPECT_TRUE(m_received.endsWith("PRIVMSG #a :paste 1\r\n" + c.sent))
            << m_received.toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Status().contains(u"Not sent: PRIVMSG #a :paste 3"_s); }, kWaitMs));
        EXPECT_EQ(
            Status().filter(u"Not sent:"_s),
            (QStringList{u"Not sent: PRIVMSG #a :paste 2"_s, u"Not sent: PRIVMSG #a :paste 3"_s}));
        server.Drop(peer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_session->IsWorkerActive(); }, kWaitMs));
        Stop();
    }
}

// FloodProtection off: a bouncer or one's own server gets every line at
// once; with it on these thirty would take most of a minute.
TEST_F(SessionSendQueueTest, WithoutFloodProtectionEveryLineGoesAtOnce)
{
    CRawServer server;
    StartAgainst(server);
    theSettings.FloodProtection = 0;
    const int peer = Welcomed(server);
    ASSERT_GE(peer, 0);
    Paste(30);
    ASSERT_TRUE(WaitForReceived(peer, "PRIVMSG #a :paste 30\r\n"));
    EXPECT_EQ(m_received.count("PRIVMSG #a :paste "), 30);
}

} // namespace
