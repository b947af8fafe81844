#include "CChannelWindow.h"
#include "CRawServer.h"
#include "SessionFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;
const QByteArray kScriptLine = "AWAY :from the script\r\n";

// A session against raw peers on 127.0.0.1 with short reconnect waits; its
// [Connect] script sends one line the peer can look for.
class SessionReconnectTest : public SessionTest
{
protected:
    void StartAgainst(CRawServer& server)
    {
        m_folder.Write(u"Tarvo_events.ini"_s, "[Connect]\r\n/raw AWAY :from the script\r\n");
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = server.Port();
        m_session->Reconnector().Policy().SetBase(100ms);
        // The rejoins and the script's line go at once, before any silence limit.
        m_session->Link().SetPacing(20, 2000ms);
        m_labels = std::make_unique<QSignalSpy>(m_sessions, &CSessionList::ConnectLabelChanged);
    }

    static int Accepted(CRawServer& server)
    {
        int peer = -1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
        return peer;
    }

    static void Send(int peer, const QByteArray& bytes)
    {
        ASSERT_EQ(::send(peer, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }

    // Reads what the peer received until it holds needle.
    static bool WaitForReceived(int peer, QByteArray& received, const QByteArray& needle)
    {
        return QTest::qWaitFor(
            [&] {
                char buffer[4096];
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    received.append(buffer, n);
                return received.contains(needle);
            },
            kWaitMs);
    }

    // A peer that took the registration and sent the welcome.
    int Welcomed(CRawServer& server, QByteArray& received)
    {
        const int peer = Accepted(server);
        if (peer < 0 || !WaitForReceived(peer, received, "USER "))
            return -1;
        Send(peer, ":srv 001 tarvouser :Welcome\r\n");
        return peer;
    }

    QStringList Status() const { return Texts(StatusText()); }

    bool WaitForStatus(const QString& text, int count = 1) const
    {
        return QTest::qWaitFor([&] { return Status().count(text) >= count; }, kWaitMs);
    }

    QString Label() const
    {
        return m_labels->isEmpty() ? QString() : m_labels->last().at(0).toString();
    }

    std::unique_ptr<QSignalSpy> m_labels;
};

// However the link is lost, it comes back, joins the channels it had once
// each, whatever RejoinOnConnect says, and runs the script again.
TEST_F(SessionReconnectTest, ALostLinkComesBackRejoinsAndRunsTheScriptAgain)
{
    const struct {
        const char* name;
        int rejoinOnConnect;
        // How the server loses the first link; the Status line that says so.
        std::function<void(CRawServer&, int)> lose;
        QString said;
    } cases[] = {
        {"server closes", 1, [](CRawServer& server, int peer) { server.Drop(peer); },
         u"Connection closed by server."_s},
        {"ERROR, then close", 0,
         [](CRawServer& server, int peer) {
             Send(peer, "ERROR :Closing Link: tarvouser (Ping timeout)\r\n");
             server.Drop(peer);
         },
         u"ERROR: Closing Link: tarvouser (Ping timeout)"_s},
        {"server falls silent", 0, [](CRawServer&, int) {},
         u"No data from the server for 1.5 seconds: connection lost."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer server;
        StartAgainst(server);
        theSettings.RejoinOnConnect = c.rejoinOnConnect;
        m_session->Link().SetSilenceLimits(1500ms, 60s);
        m_session->Connect();
        QByteArray first;
        const int peer = Welcomed(server, first);
        ASSERT_GE(peer, 0);
        Send(peer, ":tarvouser!t@h JOIN :#a\r\n:tarvouser!t@h JOIN :#b\r\n");
        ASSERT_TRUE(WaitForReceived(peer, first, kScriptLine));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Names().size() == 4; }, kWaitMs));

        c.lose(server, peer);
        ASSERT_TRUE(WaitForStatus(u"Reconnecting in 0.1 seconds..."_s));
        EXPECT_TRUE(Status().contains(c.said)) << Status().join(u'|').toStdString();
        // The menu offers to stop it; the channel windows wait for the rejoin.
        EXPECT_EQ(Label(), u"Disconnect"_s);
        EXPECT_TRUE(m_session->IsConnectionWanted());
        EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s, u"#b"_s}));

        QByteArray second;
        const int again = Welcomed(server, second);
        ASSERT_GE(again, 0);
        ASSERT_TRUE(WaitForReceived(again, second, kScriptLine));
        EXPECT_EQ(second.count("JOIN #a\r\n"), 1) << second.toStdString();
        EXPECT_EQ(second.count("JOIN #b\r\n"), 1) << second.toStdString();
        Stop();
    }
}

// What the user ends stays ended, and the user can stop a pending attempt.
TEST_F(SessionReconnectTest, WhatTheUserEndsStaysEnded)
{
    const struct {
        const char* name;
        std::function<void(CRawServer&, int)> end;
    } cases[] = {
        {"/quit, then the server closes",
         [this](CRawServer& server, int peer) {
             m_sessions->ExecuteCommand(u"/quit good night"_s, false);
             QByteArray received;
             ASSERT_TRUE(WaitForReceived(peer, received, "QUIT :good night\r\n"));
             Send(peer, "ERROR :Closing Link: tarvouser (Quit: good night)\r\n");
             server.Drop(peer);
         }},
        {"/disconnect",
         [this](CRawServer&, int) { m_sessions->ExecuteCommand(u"/disconnect"_s, false); }},
        {"Disconnect while an attempt is pending",
         [this](CRawServer& server, int peer) {
             m_session->Reconnector().Policy().SetBase(60s);
             server.Drop(peer);
             ASSERT_TRUE(WaitForStatus(u"Reconnecting in 60 seconds..."_s));
             ASSERT_TRUE(m_session->IsConnectionWanted());
             m_session->Disconnect();
         }},
        {"Reconnecting turned off while an attempt is pending",
         [this](CRawServer& server, int peer) {
             m_session->Reconnector().Policy().SetBase(300ms);
             server.Drop(peer);
             ASSERT_TRUE(WaitForStatus(u"Reconnecting in 0.3 seconds..."_s));
             theSettings.AutoReconnect = 0;
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return !m_session->Reconnector().IsPending(); }, kWaitMs));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer server;
        StartAgainst(server);
        m_session->Connect();
        QByteArray received;
        const int peer = Welcomed(server, received);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WaitForReceived(peer, received, kScriptLine));
        c.end(server, peer);
        ASSERT_TRUE(WaitForStatus(u"Disconnected."_s));
        EXPECT_FALSE(m_session->IsConnectionWanted());
        EXPECT_FALSE(m_session->Reconnector().IsPending());
        EXPECT_EQ(Label(), u"Connect"_s);
        EXPECT_EQ(Status().filter(u"Reconnecting in 0.1"_s), QStringList());
        Stop();
    }
}

// A first connect that fails is left alone; in a run each failed attempt
// (closed before the welcome, no welcome in time) doubles the wait, and a
// connection that stays registered long enough brings back the first.
TEST_F(SessionReconnectTest, FailedAttemptsWaitLongerUntilWelcomedAgain)
{
    CRawServer server;
    StartAgainst(server);
    m_session->Link().SetSilenceLimits(90s, 1500ms);
    m_session->Connect();
    int peer = Accepted(server);
    ASSERT_GE(peer, 0);
    server.Drop(peer);
    ASSERT_TRUE(WaitForStatus(u"Disconnected."_s));
    EXPECT_FALSE(m_session->IsConnectionWanted());
    EXPECT_EQ(Label(), u"Connect"_s);

    m_session->Connect();
    QByteArray received;
    peer = Welcomed(server, received);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitForReceived(peer, received, kScriptLine));
    server.Drop(peer);
    for (int attempt = 0; attempt < 2; ++attempt) {
        peer = Accepted(server);
        ASSERT_GE(peer, 0);
        server.Drop(peer);
    }
    // This one takes the registration and never welcomes.
    ASSERT_GE(Accepted(server), 0);
    ASSERT_TRUE(WaitForStatus(u"Not registered within 1.5 seconds: connection closed."_s));
    // This one counts as settled at once.
    m_session->Reconnector().SetSettledAfter(0ms);
    received.clear();
    peer = Welcomed(server, received);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitForReceived(peer, received, kScriptLine));
    server.Drop(peer);
    ASSERT_TRUE(WaitForStatus(u"Reconnecting in 0.1 seconds..."_s, 2));
    EXPECT_EQ(Status().filter(u"Reconnecting in"_s),
              (QStringList{u"Reconnecting in 0.1 seconds..."_s, u"Reconnecting in 0.2 seconds..."_s,
                           u"Reconnecting in 0.4 seconds..."_s, u"Reconnecting in 0.8 seconds..."_s,
                           u"Reconnecting in 0.1 seconds..."_s}));
}

// A server that welcomes and closes at once is not hammered with a
// reconnect and a rejoin at the shortest wait: each wait doubles.
TEST_F(SessionReconnectTest, AServerThatWelcomesAndClosesAtOnceWaitsLonger)
{
    CRawServer server;
    StartAgainst(server);
    m_session->Connect();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QByteArray received;
        const int peer = Welcomed(server, received);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WaitForReceived(peer, received, kScriptLine));
        server.Drop(peer);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Status().filter(u"Reconnecting in"_s).size() == attempt; }, kWaitMs));
    }
    EXPECT_EQ(Status().filter(u"Reconnecting in"_s),
              (QStringList{u"Reconnecting in 0.1 seconds..."_s, u"Reconnecting in 0.2 seconds..."_s,
                           u"Reconnecting in 0.4 seconds..."_s}));
}

// The keep-alive is the probe: while it waits the wait is shown, its answer
// (PONG, or the ISON reply with a notify list) sets the lag shown, and
// nothing is shown once disconnected.
TEST_F(SessionReconnectTest, TheKeepAliveAnswerGivesTheLag)
{
    const struct {
        const char* name;
        QString notify;
        QByteArray probe;
        QByteArray answer;
    } cases[] = {
        {"PING", QString(), "PING :127.0.0.1\r\n", ":srv PONG srv :127.0.0.1\r\n"},
        {"ISON", u"alice"_s, "ISON alice \r\n", ":srv 303 tarvouser :alice\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer server;
        StartAgainst(server);
        if (!c.notify.isEmpty())
            m_sessions->ExecuteCommand(u"/notify "_s + c.notify, false);
        QSignalSpy lags(m_sessions, &CSessionList::LagChanged);
        m_session->Link().SetKeepAliveInterval(300ms);
        m_session->Connect();
        QByteArray received;
        const int peer = Welcomed(server, received);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WaitForReceived(peer, received, c.probe));
        // Unanswered, the wait so far shows and grows.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !lags.isEmpty() && lags.last().at(0).toString().startsWith(u"Lag >"_s); },
            kWaitMs));
        const QRegularExpression measured(u"^Lag \\d+\\.\\d s$"_s);
        Send(peer, c.answer);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !lags.isEmpty() && measured.match(lags.last().at(0).toString()).hasMatch();
            },
            kWaitMs));
        m_session->Disconnect();
        EXPECT_EQ(lags.last().at(0).toString(), QString());
        Stop();
    }
}

} // namespace
