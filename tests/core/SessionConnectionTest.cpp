/*
 * Checks how a session connects, registers, loses its server and comes back, mostly against real
 * ngircd servers on loopback. The tests start a server first, because its port goes into the
 * settings through StartAgainst(), and only then call Connect(). After that they poll with
 * QTest::qWaitFor, which keeps the event loop running so that the session can work, and judge the
 * result by the lines of the Status and Debug windows. Those windows keep the lines of earlier
 * attempts, so a test that connects twice counts matches or looks at the last attempt only.
 */
#include "CChannelWindow.h"
#include "CNickList.h"
#include "CRawServer.h"
#include "IrcTestClient.h"
#include "NgircdServer.h"
#include "ScriptedPrompt.h"
#include "SessionFixture.h"
#include "TestCertificates.h"

#include <QTest>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// A session against a real server on 127.0.0.1, with a second client that
// acts as another user.
class SessionConnectionTest : public SessionTest
{
protected:
    // Only prepares the session: Connect() is left to the test, which can still change a setting
    // in between. The settings are assigned after Start(), so they replace whatever it left there.
    void StartAgainst(int port, bool secure = false)
    {
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = port;
        theSettings.ServerSecure = secure;
        m_sessions->SetPrompt(&m_prompt);
    }

    // Joining the lines lets the needle be any part of a line, unlike WaitForStatus(), which wants
    // a whole one.
    bool DebugShows(const QString& needle) const
    {
        return Texts(DebugText()).join(u'\n').contains(needle);
    }

    // Matches a complete Status line anywhere in the history, so a text already shown by an
    // earlier attempt ends the wait at once.
    bool WaitForStatus(const QString& text) const
    {
        return QTest::qWaitFor([&] { return Texts(StatusText()).contains(text); }, kWaitMs);
    }

    // True at once if an earlier connection was welcomed; tests that expect a second welcome count
    // the 001 lines instead.
    bool WaitForWelcome() const
    {
        return QTest::qWaitFor([&] { return DebugShows(u" 001 tarvouser "_s); }, kWaitMs);
    }

    // The Status lines from the last "Connecting to" on.
    QStringList LastAttempt() const
    {
        const QStringList all = Texts(StatusText());
        qsizetype start = all.size() - 1;
        // Walks back from the end: with "Connecting to" at indexes 0 and 4 of six lines, start
        // goes from 5 to 4 and the last two lines are returned. Without such a line it stops at 0
        // and everything is returned.
        while (start > 0 && !all.at(start).startsWith(u"Connecting to"_s))
            --start;
        return all.mid(start);
    }

    // An operator of the server kills the session's user.
    static void KillFromOperator(CIrcTestClient& oper, int port)
    {
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_TRUE(oper.Connect(port));
        ASSERT_TRUE(oper.Register("oper"));
        oper.SendLine(QByteArray("OPER ") + CNgircdServer::kOperatorName + " " +
                      CNgircdServer::kOperatorPassword);
        // 381 confirms the operator status, without which the server would refuse the KILL.
        ASSERT_TRUE(oper.WaitForCommand("381").has_value());
        oper.SendLine("KILL tarvouser :enough");
    }

    // A member, not a local of StartAgainst(), because m_sessions is given its address.
    CScriptedPrompt m_prompt;
};

// Looks at registration from both ends: the lines the session sent, and what WHOIS tells another
// user about it.
TEST_F(SessionConnectionTest, RegistersAndIsSeenByOthers)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.Port());
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    EXPECT_TRUE(DebugShows(u"[>>] NICK tarvouser"_s));
    EXPECT_TRUE(DebugShows(u"[>>] USER tarvo \"dummy\" \"127.0.0.1\" :"_s + theSettings.Realname));

    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(server.Port()));
    ASSERT_TRUE(other.Register("other"));
    other.SendLine("WHOIS tarvouser");
    const auto whois = other.WaitForCommand("311");
    ASSERT_TRUE(whois.has_value());
    const QByteArray realname = theSettings.Realname.toUtf8();
    // A tilde marks a user name that no ident lookup confirmed, so either form is right, depending
    // on how the server does its lookup.
    EXPECT_TRUE(whois->contains(QByteArray("tarvouser ~tarvo 127.0.0.1 * :" + realname)) ||
                whois->contains(QByteArray("tarvouser tarvo 127.0.0.1 * :" + realname)))
        << whois->toStdString();
}

// Over IPv6 to a real server that offers multi-prefix: the member list takes
// every prefix from a real NAMES, and taking one away leaves the other.
TEST_F(SessionConnectionTest, OverIpv6EveryPrefixFromARealNames)
{
    SNgircdOptions options;
    options.ipv6 = true;
    CNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(server.Port()));
    ASSERT_TRUE(other.Register("other"));
    // Creating the channel makes this client its operator, which it must be to give itself voice.
    other.SendLine("JOIN #mp");
    other.SendLine("MODE #mp +v other");
    // The session may join only once the voice is set, or its NAMES could arrive without the plus
    // sign.
    ASSERT_TRUE(other.WaitForLine([](const QByteArray& line) {
        return CIrcTestClient::CommandOf(line) == "MODE" && line.contains("+v other");
    }));

    StartAgainst(server.Port());
    // Has to follow StartAgainst(), which sets the IPv4 address.
    theSettings.Server = u"::1"_s;
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    EXPECT_TRUE(
        Texts(StatusText())
            .contains(u"Connecting to [::1]:"_s + QString::number(server.Port()) + u"..."_s));
    EXPECT_TRUE(DebugShows(u"[>>] CAP REQ :multi-prefix"_s));
    m_sessions->ExecuteCommand(u"/join #mp"_s, false);
    // Gives an empty list until the channel window exists, so it can be polled right after the
    // /join and also used in the failure text.
    const auto rows = [&] {
        const CChannelWindow* window = ChannelWindow(u"#mp"_s);
        return window ? window->NickList()->RowTexts() : QStringList();
    };
    // Without multi-prefix the server would name only the highest prefix, "@other".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rows() == QStringList{u"@+other"_s, u"tarvouser"_s};
        },
        kWaitMs))
        << rows().join(u' ').toStdString();

    // The voice must have been kept behind the operator sign: a list that knew only "@" would now
    // show a bare "other".
    other.SendLine("MODE #mp -o other");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rows() == QStringList{u"+other"_s, u"tarvouser"_s};
        },
        kWaitMs))
        << rows().join(u' ').toStdString();
}

// A kill with automatic reconnection off ends the worker for good, yet a connection made by hand
// afterwards still works.
TEST_F(SessionConnectionTest, KilledThenReconnects)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.Port());
    // Keeps a reconnect notice from following "Disconnected.", which is checked below as the last
    // line.
    theSettings.AutoReconnect = 0;
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());

    CIrcTestClient oper;
    ASSERT_NO_FATAL_FAILURE(KillFromOperator(oper, server.Port()));

    ASSERT_TRUE(WaitForStatus(u"Disconnected."_s));
    const QStringList attempt = LastAttempt();
    EXPECT_TRUE(attempt.contains(u"Connection closed by server."_s))
        << attempt.join(u'|').toStdString();
    EXPECT_EQ(attempt.mid(attempt.size() - 2),
              (QStringList{u"Disconnecting..."_s, u"Disconnected."_s}));
    EXPECT_FALSE(m_session->IsWorkerActive());
    EXPECT_FALSE(m_session->IsConnected());

    m_session->Connect();
    // The first welcome is still in the Debug window, so the new one makes two.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Texts(DebugText()).filter(u" 001 tarvouser "_s).size() == 2; }, kWaitMs));
}

// With AutoReconnect left at its default, losing the server stops the worker but not the wish to
// be connected.
TEST_F(SessionConnectionTest, ServerShutdownEndsTheConnectionAndSchedulesAnother)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.Port());
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    server.Stop();
    ASSERT_TRUE(WaitForStatus(u"Disconnected."_s));
    EXPECT_FALSE(m_session->IsWorkerActive());
    EXPECT_TRUE(m_session->IsConnectionWanted());
    // Read without another wait, so the reconnect notice must already be there when
    // "Disconnected." is seen.
    EXPECT_EQ(LastAttempt().mid(LastAttempt().size() - 3),
              (QStringList{u"Disconnecting..."_s, u"Disconnected."_s,
                           u"Reconnecting in 5 seconds..."_s}));
}

// Killed by an operator, the session comes back by itself and into its
// channel, as the other users see it.
TEST_F(SessionConnectionTest, KilledComesBackIntoItsChannel)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.Port());
    theSettings.RejoinOnConnect = 0;
    // Shortens the first delay from the default 5 seconds to 100 ms, which Status shows as 0.1
    // seconds.
    m_session->Reconnector().Policy().SetBase(std::chrono::milliseconds(100));
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    m_sessions->ExecuteCommand(u"/join #back"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#back"_s); }, kWaitMs));

    CIrcTestClient oper;
    ASSERT_NO_FATAL_FAILURE(KillFromOperator(oper, server.Port()));

    ASSERT_TRUE(WaitForStatus(u"Reconnecting in 0.1 seconds..."_s));
    // Counts the JOIN lines received for the session's own nick; the colon before the channel is
    // optional in the protocol.
    const auto joins = [&] {
        return Texts(DebugText())
            .filter(QRegularExpression(u"^\\[<<\\] :tarvouser!\\S+ JOIN :?#back$"_s))
            .size();
    };
    // One JOIN comes from the /join above, the second from the return after the kill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return joins() == 2; }, kWaitMs));
    oper.SendLine("NAMES #back");
    const auto names = oper.WaitForCommand("353");
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->contains("tarvouser")) << names->toStdString();
}

// A /server during a live connection closes the old one completely before the new one is opened.
TEST_F(SessionConnectionTest, ServerCommandWhileConnectedMovesOn)
{
    CNgircdServer first;
    CNgircdServer second;
    ASSERT_TRUE(first.Start()) << first.Error().toStdString();
    ASSERT_TRUE(second.Start()) << second.Error().toStdString();
    StartAgainst(first.Port());
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());

    m_sessions->ExecuteCommand(u"/server 127.0.0.1 %1"_s.arg(second.Port()), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(DebugText()).filter(u" 001 tarvouser "_s).size() == 2; }, kWaitMs));
    const QStringList status = Texts(StatusText());
    const qsizetype stop = status.indexOf(u"Disconnecting..."_s);
    ASSERT_GE(stop, 0);
    // Three neighbouring lines prove the order: nothing may come between the end of the first
    // connection and the start of the second.
    EXPECT_EQ(status.mid(stop, 3),
              (QStringList{u"Disconnecting..."_s, u"Disconnected."_s,
                           u"Connecting to 127.0.0.1:%1..."_s.arg(second.Port())}));
    EXPECT_EQ(theSettings.ServerPort, second.Port());
}

// The raw server never sends a welcome, so this also shows that a PING is answered before
// registration is complete.
TEST_F(SessionConnectionTest, AnswersPing)
{
    CRawServer server;
    StartAgainst(server.Port());
    m_session->Connect();
    int peer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
    const QByteArray ping = "PING :token123\r\n";
    ASSERT_EQ(::send(peer, ping.constData(), ping.size(), MSG_NOSIGNAL), ping.size());
    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Must not block, since the session answers from the event loop that runs between
            // polls. The bytes are collected because the PONG may arrive in pieces or behind the
            // registration lines.
            char buffer[1024];
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, n);
            return received.contains("PONG token123\r\n");
        },
        kWaitMs));
    EXPECT_TRUE(DebugShows(u"[<<] PING :token123"_s));
    EXPECT_TRUE(DebugShows(u"[>>] PONG token123"_s));
}

// Adds certificates made for the test and has OpenSSL trust their CA through SSL_CERT_FILE, an
// environment variable of the whole process, so the old value is put back afterwards.
class SessionTlsTest : public SessionConnectionTest
{
protected:
    void SetUp() override
    {
        SessionConnectionTest::SetUp();
        ASSERT_TRUE(m_certificates.Create()) << m_certificates.Error().toStdString();
        m_oldCertFile = qEnvironmentVariable("SSL_CERT_FILE");
        qputenv("SSL_CERT_FILE", QFile::encodeName(m_certificates.CaFile()));
    }

    void TearDown() override
    {
        // An unset variable reads as an empty string, so empty means removing it again.
        if (m_oldCertFile.isEmpty())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", QFile::encodeName(m_oldCertFile));
        SessionConnectionTest::TearDown();
    }

    CTestCertificates m_certificates;
    QString m_oldCertFile;
};

// A certificate issued by the trusted CA connects without any question to the user.
TEST_F(SessionTlsTest, TrustedCertificateConnects)
{
    CNgircdServer server(
        {true, m_certificates.Server().certificateFile, m_certificates.Server().keyFile, {}, {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.TlsPort(), true);
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    EXPECT_TRUE(Texts(StatusText())
                    .contains(u"Connecting to 127.0.0.1:%1 (secure)..."_s.arg(server.TlsPort())));
    EXPECT_TRUE(m_prompt.Questions().empty());
}

// A self-signed certificate leads to one question; No ends the attempt and Yes lets it go on to
// the welcome.
TEST_F(SessionTlsTest, UntrustedIssuerAsksOncePerAttempt)
{
    CNgircdServer server({true,
                          m_certificates.SelfSigned().certificateFile,
                          m_certificates.SelfSigned().keyFile,
                          {},
                          {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    StartAgainst(server.TlsPort(), true);

    // Answers are queued before Connect(), as the scripted prompt has nobody to ask.
    m_prompt.AddAnswer(PromptAnswer::No);
    m_session->Connect();
    ASSERT_TRUE(WaitForStatus(u"Disconnected."_s));
    ASSERT_EQ(m_prompt.Questions().size(), 1u);
    EXPECT_EQ(
        m_prompt.Questions().at(0),
        (SPromptQuestion{
            u"The certificate issuer for this server is unknown. Still accept the certificate?"_s,
            u"Tarvo SSL"_s, PromptButtons::YesNo, PromptIcon::Question}));
    EXPECT_FALSE(LastAttempt().filter(u"Unable to connect: "_s).isEmpty());

    m_prompt.AddAnswer(PromptAnswer::Yes);
    m_session->Connect();
    ASSERT_TRUE(WaitForWelcome());
    // Two questions over two attempts: the refusal was not remembered, and accepting did not ask
    // again.
    EXPECT_EQ(m_prompt.Questions().size(), 2u);
}

} // namespace
