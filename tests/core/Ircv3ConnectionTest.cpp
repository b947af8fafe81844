#include "CRawServer.h"
#include "RecordingPeer.h"
#include "ScriptedPrompt.h"
#include "ScopedEnvironment.h"
#include "SessionFixture.h"
#include "TestCertificates.h"

#include <QDateTime>
#include <QDirIterator>
#include <QTest>

#include <cerrno>
#include <future>

#include <poll.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

using CPeer = CRecordingPeer;

// The server's side of the handshake, while the session answers on this
// thread whatever it is asked.
bool Handshake(CTlsPeer& tls)
{
    // The future from std::async joins its thread when destroyed, so even after a timeout this
    // function returns only once tls.Handshake() has ended, and the reference to tls stays valid.
    auto done = std::async(std::launch::async, [&] { return tls.Handshake(); });
    const bool ended = QTest::qWaitFor(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs);
    return ended && done.get();
}

class Ircv3ConnectionTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(m_certificates.Create()) << m_certificates.Error().toStdString();
        m_store.emplace("SSL_CERT_FILE", m_certificates.CaFile());
    }

    void TrustTestCa(bool trusted)
    {
        // Only the client's trust changes: the server goes on showing the same certificate, while
        // none.pem is a file this test never writes.
        qputenv("SSL_CERT_FILE", QFile::encodeName(trusted ? m_certificates.CaFile()
                                                           : m_folder.File(u"none.pem"_s)));
    }

    // Tarvo.ini for a plain connection to the plain server, and the session.
    void StartPlain(const QByteArray& more = {})
    {
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_plain.Port()) +
              "\r\nLogging = 1\r\n" + more);
        m_sessions->SetPrompt(&m_prompt);
    }

    QString StatusShown() const { return Texts(StatusText()).join(u'\n'); }
    QString DebugShown() const { return Texts(DebugText()).join(u'\n'); }
    QByteArray StsFile() const { return m_folder.Read(u"sts.txt"_s); }
    QByteArray TlsPortText() const { return QByteArray::number(m_tlsServer.Port()); }
    void WriteSts(const QByteArray& bytes) const { m_folder.Write(u"sts.txt"_s, bytes); }
    // The trusted TLS server's side of a connection up to the end of the
    // capability talk, listing what it offers; the socket stays open.
    void TalkToTrustedServer(const QByteArray& listing, int* accepted = nullptr)
    {
        const int fd = m_tlsServer.Accept();
        ASSERT_GE(fd, 0);
        if (accepted)
            *accepted = fd;
        CTlsPeer tls(fd, m_certificates.Server());
        ASSERT_TRUE(Handshake(tls));
        CPeer peer(fd, &tls);
        ASSERT_TRUE(peer.WaitFor("USER "));
        ASSERT_TRUE(peer.Send(":srv CAP * LS :" + listing + "\r\n"));
        ASSERT_TRUE(peer.WaitFor("CAP END\r\n"));
    }
    static QByteArray Expiry(qint64 fromNow)
    {
        return QByteArray::number(QDateTime::currentSecsSinceEpoch() + fromNow);
    }

    CTestCertificates m_certificates;
    std::optional<CScopedEnvironment> m_store;
    CRawServer m_plain;
    CRawServer m_tlsServer;
    CScriptedPrompt m_prompt;
};

// The exchange of RFC 7677 through a real session and a loopback server:
// the proof goes, the server's signature is checked, and a wrong one ends
// the attempt with one Status line, "AUTHENTICATE *" and the end of the
// talk, never a second try with PLAIN. No step shows in Debug or a log.
TEST_F(Ircv3ConnectionTest, ScramSasl)
{
    const QByteArray serverFirst =
        "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
    // The proof fits this nonce, user and password together with the salt and count in
    // serverFirst; change one of them and this text no longer matches.
    const QByteArray clientFinal = "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                                   "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
    struct SCase {
        const char* name;
        QByteArray serverFinal;
        QByteArray answer;
        QString status;
    };
    // The two signatures differ in one character, the 4 or 5 before the closing =. In the second
    // case CAP END must follow the * at once, without waiting for a numeric from the server.
    const SCase cases[] = {
        {"Proven", "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", "AUTHENTICATE +\r\n",
         u"SASL authentication successful"_s},
        {"WrongSignature",
         "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G5=", "AUTHENTICATE *\r\nCAP END\r\n",
         u"SASL login abandoned: the server did not prove it knows the password"_s},
    };
    StartPlain("SaslUser = user\r\nSaslPassword = pencil\r\n");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_session->Connect();
        // Must be in place before the first AUTHENTICATE + is answered, since the client's opening
        // message carries the nonce.
        m_session->Caps().SetScramNonce("rOprNGfwEbeRWgbNEkqO");
        CPeer peer(m_plain.Accept());
        ASSERT_TRUE(peer.WaitFor("USER "));
        struct SStep {
            QByteArray in;
            QByteArray expected;
        };
        // The offer lists PLAIN first, yet SCRAM must be chosen. In WrongSignature CAP END has
        // already gone out when 903 arrives, so that wait is met by the earlier text, and the
        // count below checks that no second one follows. The last step sends a late challenge and
        // a 904 with nothing expected back.
        const SStep steps[] = {
            {":srv CAP * LS :sasl=PLAIN,SCRAM-SHA-256\r\n", "CAP REQ :sasl\r\n"},
            {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE SCRAM-SHA-256\r\n"},
            {"AUTHENTICATE +\r\n",
             "AUTHENTICATE " + QByteArray("n,,n=user,r=rOprNGfwEbeRWgbNEkqO").toBase64() + "\r\n"},
            {"AUTHENTICATE " + serverFirst.toBase64() + "\r\n",
             "AUTHENTICATE " + clientFinal.toBase64() + "\r\n"},
            {"AUTHENTICATE " + c.serverFinal.toBase64() + "\r\n", c.answer},
            {":srv 903 tarvouser :SASL authentication successful\r\n", "CAP END\r\n"},
            {"AUTHENTICATE +\r\n:srv 904 tarvouser :SASL authentication failed\r\n"
             ":srv 001 tarvouser :Welcome\r\n",
             {}},
        };
        for (const SStep& step : steps) {
            ASSERT_TRUE(peer.Send(step.in));
            if (!step.expected.isEmpty()) {
                ASSERT_TRUE(peer.WaitFor(step.expected)) << peer.Sent().toStdString();
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return DebugShown().contains(u"Welcome"_s); }, kWaitMs));
        EXPECT_TRUE(StatusShown().contains(c.status));
        EXPECT_EQ(peer.Sent().count("CAP END"), 1);
        EXPECT_FALSE(peer.Sent().contains("PLAIN")) << peer.Sent().toStdString();
        m_session->Disconnect();
    }
    QByteArray onDisk;
    QDirIterator files(m_folder.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.fileName().endsWith(u".pem"_s) && file.open(QIODevice::ReadOnly))
            onDisk += file.readAll();
    }
    // Shows that the log really was among the files read; an empty buffer would pass the searches
    // for secrets below without proving anything.
    EXPECT_TRUE(onDisk.contains("SASL login abandoned"));
    EXPECT_TRUE(DebugShown().contains(u"[<<] AUTHENTICATE ****"_s));
    // Base64 turns 3 bytes into 4 characters, so a prefix cut at a multiple of 4 is the same
    // whatever follows. The 12 characters taken from the signature stand for its first 9 bytes,
    // v=6rriTRB, which both cases share; the rest is dropped because padding there would not
    // match.
    for (const QByteArray& secret :
         {serverFirst.toBase64().left(16), clientFinal.toBase64().left(16),
          QByteArray("v=6rriTRBi23WpRR").toBase64().left(12)}) {
        EXPECT_FALSE(DebugShown().contains(QString::fromLatin1(secret))) << secret.toStdString();
        EXPECT_FALSE(onDisk.contains(secret)) << secret.toStdString();
    }
}

// A capability offered after the welcome is asked for without a second
// end of the talk; one withdrawn is no longer held.
TEST_F(Ircv3ConnectionTest, CapNewAndDelAfterTheWelcome)
{
    StartPlain();
    m_session->Connect();
    CPeer peer(m_plain.Accept());
    ASSERT_TRUE(peer.WaitFor("USER "));
    ASSERT_TRUE(peer.Send(":srv CAP * LS :cap-notify\r\n"));
    ASSERT_TRUE(peer.WaitFor("CAP REQ :cap-notify\r\n"));
    ASSERT_TRUE(peer.Send(":srv CAP * ACK :cap-notify\r\n:srv 001 tarvouser :Welcome\r\n"
                          ":srv CAP tarvouser NEW :server-time sasl\r\n"));
    // NEW offers sasl too, but this ini names no SASL user, and the request must hold server-time
    // alone.
    ASSERT_TRUE(peer.WaitFor("CAP REQ :server-time\r\n")) << peer.Sent().toStdString();
    // The PING is a marker: lines are handled in order, so PONG one means the ACK before it has
    // taken effect and the state can be read. The DEL below is checked the same way.
    ASSERT_TRUE(peer.Send(":srv CAP tarvouser ACK :server-time\r\nPING :one\r\n"));
    ASSERT_TRUE(peer.WaitFor("PONG one\r\n"));
    EXPECT_TRUE(m_session->Caps().IsAcknowledged(ECap::ServerTime));
    ASSERT_TRUE(peer.Send(":srv CAP tarvouser DEL :server-time\r\nPING :two\r\n"));
    ASSERT_TRUE(peer.WaitFor("PONG two\r\n"));
    EXPECT_FALSE(m_session->Caps().IsAcknowledged(ECap::ServerTime));
    EXPECT_EQ(peer.Sent().count("CAP END"), 1);
    EXPECT_FALSE(peer.Sent().contains("AUTHENTICATE"));
    m_session->Disconnect();
}

// sts=port=P on a plain connection closes it before registering and makes
// it again over TLS to port P; the policy that connection gives lasts
// across a restart, and duration=0 ends it.
TEST_F(Ircv3ConnectionTest, StsUpgradeRememberedAndRemoved)
{
    StartPlain();
    m_session->Connect();
    {
        CPeer plain(m_plain.Accept());
        ASSERT_TRUE(plain.WaitFor("USER "));
        ASSERT_TRUE(plain.Send(":srv CAP * LS :multi-prefix sts=port=" + TlsPortText() +
                               ",duration=999\r\n"));
        ASSERT_TRUE(plain.WaitClosed());
        EXPECT_FALSE(plain.Sent().contains("CAP REQ")) << plain.Sent().toStdString();
        EXPECT_FALSE(plain.Sent().contains("CAP END"));
    }
    const int fd = m_tlsServer.Accept();
    ASSERT_GE(fd, 0);
    {
        CTlsPeer tls(fd, m_certificates.Server());
        ASSERT_TRUE(Handshake(tls));
        CPeer peer(fd, &tls);
        ASSERT_TRUE(peer.WaitFor("USER "));
        EXPECT_TRUE(StatusShown().contains(u"Using TLS on port %1: this server asks for secure "
                                           "connections."_s.arg(m_tlsServer.Port())));
        // Nothing is stored from a plain connection.
        EXPECT_TRUE(StsFile().isEmpty());
        ASSERT_TRUE(peer.Send(":srv CAP * LS :sts=duration=300,port=1\r\n"));
        ASSERT_TRUE(peer.WaitFor("CAP END\r\n"));
        EXPECT_TRUE(StsFile().contains("\n127.0.0.1 " + TlsPortText() + " "))
            << StsFile().toStdString();
    }
    m_session->Disconnect();

    // A restart reads the policy: TLS at once, the plain port never tried.
    Stop();
    StartPlain();
    m_session->Connect();
    ASSERT_NO_FATAL_FAILURE(TalkToTrustedServer("sts=duration=0"));
    m_session->Disconnect();
    EXPECT_EQ(m_plain.Accept(0), -1);
    EXPECT_FALSE(StsFile().contains("127.0.0.1"));
    m_session->Connect();
    EXPECT_GE(m_plain.Accept(), 0);
    m_session->Disconnect();
    EXPECT_TRUE(m_prompt.Questions().empty());
}

// An expired policy sends nothing to TLS; a damaged file says so once and
// its good lines still hold.
TEST_F(Ircv3ConnectionTest, StsExpiredAndDamagedFile)
{
    WriteSts("127.0.0.1 " + TlsPortText() + " " + Expiry(-1) + "\n");
    StartPlain();
    m_session->Connect();
    EXPECT_GE(m_plain.Accept(), 0);
    m_session->Disconnect();
    EXPECT_FALSE(StatusShown().contains(u"Using TLS"_s));
    Stop();

    const QByteArray damaged =
        "what is this\n127.0.0.1 " + TlsPortText() + " " + Expiry(3600) + "\nhost 12 34 56 78\n";
    WriteSts(damaged);
    StartPlain();
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_session->Connect();
        const int fd = m_tlsServer.Accept();
        ASSERT_GE(fd, 0);
        CTlsPeer tls(fd, m_certificates.Server());
        ASSERT_TRUE(Handshake(tls));
        CPeer peer(fd, &tls);
        ASSERT_TRUE(peer.WaitFor("USER "));
        m_session->Disconnect();
    }
    EXPECT_EQ(Texts(StatusText())
                  .filter(u"Secure-connection policies: 2 damaged lines in sts.txt skipped"_s)
                  .size(),
              1)
        << StatusShown().toStdString();
    EXPECT_EQ(StsFile(), damaged);
}

// A certificate nobody vouches for: a connection a policy made secure fails
// without a question and never goes plain, and one the user let through
// stores no policy.
TEST_F(Ircv3ConnectionTest, StsOnlyWithATrustedCertificate)
{
    TrustTestCa(false);
    WriteSts("127.0.0.1 " + TlsPortText() + " " + Expiry(3600) + "\n");
    StartPlain();
    m_session->Connect();
    {
        const int fd = m_tlsServer.Accept();
        ASSERT_GE(fd, 0);
        CTlsPeer tls(fd, m_certificates.Server());
        EXPECT_FALSE(Handshake(tls));
    }
    // The checks after this need a finished attempt; before the worker stops, a fall back to the
    // plain port could still come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_session->IsWorkerActive(); }, kWaitMs));
    EXPECT_TRUE(m_prompt.Questions().empty());
    EXPECT_EQ(m_plain.Accept(0), -1);
    m_session->Disconnect();
    Stop();

    // Clears the policy left from the first half, so that the ini alone makes this connection
    // secure and the user may be asked.
    WriteSts({});
    Start("Server = 127.0.0.1\r\nServerSecure = 1\r\nServerPort = " + TlsPortText() + "\r\n");
    m_sessions->SetPrompt(&m_prompt);
    // Queued before Connect, because the question comes up while Handshake below runs the event
    // loop, when the test has no chance to answer.
    m_prompt.AddAnswer(PromptAnswer::Yes);
    m_session->Connect();
    const int fd = m_tlsServer.Accept();
    ASSERT_GE(fd, 0);
    CTlsPeer tls(fd, m_certificates.Server());
    ASSERT_TRUE(Handshake(tls));
    CPeer peer(fd, &tls);
    ASSERT_TRUE(peer.WaitFor("USER "));
    EXPECT_EQ(m_prompt.Questions().size(), 1u);
    ASSERT_TRUE(peer.Send(":srv CAP * LS :sts=duration=300\r\n"));
    ASSERT_TRUE(peer.WaitFor("CAP END\r\n"));
    EXPECT_TRUE(StsFile().isEmpty()) << StsFile().toStdString();
    m_session->Disconnect();
}

// A kept policy outranks the certificate choice of a network set to TLS:
// after the trusted server gave it, a stand-in with a self-signed
// certificate on the same host and port is a failed connect, asked
// nothing, and never gets the password.
TEST_F(Ircv3ConnectionTest, StsPolicyOutranksTheCertificateChoice)
{
    struct SCase {
        const char* name;
        QByteArray behaviour;
    };
    const SCase cases[] = {{"Ask", "0"}, {"Accept", "1"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSts({});
        Start("Server = 127.0.0.1\r\nServerSecure = 1\r\nServerPort = " + TlsPortText() +
              "\r\nServerSecureBehaviour = " + c.behaviour +
              "\r\nServerPass = hunter2\r\nSaslUser = user\r\nSaslPassword = sesame\r\n");
        // Said yes to, were it asked.
        CScriptedPrompt prompt{PromptAnswer::Yes};
        m_sessions->SetPrompt(&prompt);
        m_session->Connect();
        ASSERT_NO_FATAL_FAILURE(TalkToTrustedServer("sts=duration=300"));
        m_session->Disconnect();
        const QByteArray policy = StsFile();
        ASSERT_TRUE(policy.contains("\n127.0.0.1 " + TlsPortText() + " ")) << policy.toStdString();

        m_session->Connect();
        const int fd = m_tlsServer.Accept();
        ASSERT_GE(fd, 0);
        CTlsPeer tls(fd, m_certificates.SelfSigned());
        EXPECT_FALSE(Handshake(tls));
        CPeer peer(fd, &tls);
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_FALSE(peer.Sent().contains("PASS")) << peer.Sent().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_session->IsWorkerActive(); }, kWaitMs));
        EXPECT_TRUE(prompt.Questions().empty());
        EXPECT_TRUE(StatusShown().contains(QString::asprintf("Unable to connect: %d", EACCES)))
            << StatusShown().toStdString();
        EXPECT_EQ(StsFile(), policy);
        m_session->Disconnect();
        Stop();
    }
}

// The end of a connection under a policy, by the server or by the user,
// sets its expiry again from the duration last seen: a policy of 8 s on a
// link that stayed up 13 s still holds 6 s after the close.
TEST_F(Ircv3ConnectionTest, StsExpiryRearmedWhenTheConnectionEnds)
{
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    for (const bool serverCloses : {true, false}) {
        SCOPED_TRACE(serverCloses ? "ServerCloses" : "UserDisconnects");
        qint64 now = start;
        WriteSts("127.0.0.1 " + TlsPortText() + " " + QByteArray::number(start + 8) + "\n");
        StartPlain();
        m_sessions->StsPolicies().SetClock([&now] { return now; });
        m_session->Connect();
        int fd = -1;
        ASSERT_NO_FATAL_FAILURE(TalkToTrustedServer("sts=duration=8", &fd));
        now = start + 13;
        if (serverCloses)
            m_tlsServer.Drop(fd);
        else
            m_session->Disconnect();
        const QByteArray rearmed =
            "\n127.0.0.1 " + TlsPortText() + " " + QByteArray::number(start + 21) + " 8\n";
        EXPECT_TRUE(QTest::qWaitFor([&] { return StsFile().contains(rearmed); }, kWaitMs))
            << StsFile().toStdString();
        now = start + 19;
        m_session->Connect();
        EXPECT_GE(m_tlsServer.Accept(), 0);
        m_session->Disconnect();
        EXPECT_EQ(m_plain.Accept(0), -1);
        Stop();
    }
}

} // namespace
