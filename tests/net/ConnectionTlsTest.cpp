/*
 * Opens CConnection against CNgircdServer and against scripted TLS peers, and checks when a server
 * certificate is accepted, refused or put to the user. ConnectionTlsTest owns the certificates and
 * the trust environment; the two parameterised fixtures run tables of cases on top of it. A test
 * sets the trust store before it calls Open, because the outcome depends on it. The tests with a
 * CRawServer run the server side in a second thread, which reports through atomics. There the
 * order of closing and joining matters, since the peer may be reading until the client closes.
 */
#include "CConnection.h"
#include "CRawServer.h"
#include "ConnectionHelpers.h"
#include "IrcTestClient.h"
#include "NgircdServer.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <memory>
#include <thread>

namespace {

enum class ECertificate { Server, SelfSigned, Expired, OtherHost };

// One row of the certificate table. As the rows use it, behaviour 0 puts an unknown issuer to the
// user, 1 accepts it and 2 refuses it. The field answer is what the question callback returns, and
// asked is how often that callback must have run.
struct STlsCase {
    const char* name;
    ECertificate certificate;
    bool caTrusted;
    QByteArray host;
    int behaviour;
    bool answer;
    bool connects;
    int asked;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const STlsCase& c, std::ostream* out)
{
    *out << c.name;
}

// One set of throw-away certificates for the whole program; SSL_CERT_FILE
// decides per test whether the test CA is trusted, and SSL_CERT_DIR keeps the
// machine's own store out of it.
class ConnectionTlsTest : public ::testing::Test
{
public:
    // GoogleTest calls this once per test suite, and the fixtures derived from this class are
    // suites of their own. Each of them therefore makes its set here and drops it in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<CTestCertificates>();
        // The result is only stored here; SetUp asserts it, so a failed creation shows up in each
        // test together with the error text.
        s_created = s_certificates->Create();
    }
    static void TearDownTestSuite() { s_certificates.reset(); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_created) << s_certificates->Error().toStdString();
        m_emptyStore = s_certificates->Folder() + u"/no-authorities.pem"_s;
        // Opening for writing creates the file with nothing in it, and the temporary QFile closes
        // it again at once. A trust store without entries makes the test CA an unknown issuer.
        QFile(m_emptyStore).open(QIODevice::WriteOnly);
    }

    static const CTestCertificates& Certificates() { return *s_certificates; }

    static SCertificatePair Pair(ECertificate certificate)
    {
        switch (certificate) {
        case ECertificate::SelfSigned:
            return Certificates().SelfSigned();
        case ECertificate::Expired:
            return Certificates().Expired();
        case ECertificate::OtherHost:
            return Certificates().OtherHost();
        case ECertificate::Server:
            break;
        }
        return Certificates().Server();
    }

    // The caller keeps the returned object in a local variable that outlives the call to Open, so
    // that the chosen store is in force during the handshake.
    std::unique_ptr<CScopedEnvironment> TrustStore(bool caTrusted) const
    {
        return std::make_unique<CScopedEnvironment>(
            "SSL_CERT_FILE", caTrusted ? Certificates().CaFile() : m_emptyStore);
    }

    // This initialiser runs while the fixture is constructed, before SetUp, and dereferences
    // s_certificates. It relies on SetUpTestSuite having filled the pointer, which holds even when
    // Create failed.
    CScopedEnvironment m_certificateDir{"SSL_CERT_DIR", s_certificates->Folder()};
    QString m_emptyStore;

private:
    static inline std::unique_ptr<CTestCertificates> s_certificates;
    static inline bool s_created = false;
};

class TlsCaseTest : public ConnectionTlsTest, public ::testing::WithParamInterface<STlsCase>
{
};

TEST_P(TlsCaseTest, ChecksTheServerCertificate)
{
    const STlsCase& c = GetParam();
    const SCertificatePair pair = Pair(c.certificate);
    CNgircdServer server({true, pair.certificateFile, pair.keyFile, {}, {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const auto trust = TrustStore(c.caTrusted);

    std::atomic<int> asked = 0;
    CProgressLog progress;
    CConnection connection;
    const bool connected = connection.Open(
        c.host, server.TlsPort(), progress.Callback(), true,
        [&] {
            ++asked;
            return c.answer;
        },
        c.behaviour);

    EXPECT_EQ(connected, c.connects);
    // A refusal alone does not show whether the user was consulted, so the number of questions is
    // checked apart from the result.
    EXPECT_EQ(asked, c.asked);
    const QStringList lines = progress.Lines();
    // A host name is reported with the address it resolved to, while a literal address gets the
    // fixed text. A refused certificate adds exactly one more line, built from LastError.
    const QString first = c.host == "localhost" ? u"Resolved to 127.0.0.1..."_s : kAddressIsIp;
    if (c.connects)
        EXPECT_EQ(lines, QStringList{first});
    else
        EXPECT_EQ(lines, (QStringList{first, ConnectFailure(connection.LastError())}));
    // The connection counts as open even after a refused handshake, so the caller has to call
    // Close in both outcomes.
    EXPECT_TRUE(connection.IsOpen());

    if (connected) {
        // Registering and waiting for the 001 reply shows that the accepted session carries data
        // in both directions, not merely that the handshake ended.
        ASSERT_TRUE(SendText(connection, "NICK secure\r\nUSER secure 0 * :Tarvo\r\n"));
        EXPECT_TRUE(ReceiveUntil(connection, " 001 secure ").has_value());
    }
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
}

// In the rows that expect no question, answer is the opposite of connects, so a question asked by
// mistake would also turn the result round. SelfSignedNeverAccept, for instance, has behaviour 2
// and answer true, yet must end with no connection and asked at 0. SelfSignedAskedNo has behaviour
// 0 and answer false, so it is asked once and then refused.
INSTANTIATE_TEST_SUITE_P(
    ConnectionTls, TlsCaseTest,
    ::testing::Values(
        // CA trusted, name and dates right: no question whatever the setting.
        STlsCase{"TrustedByName", ECertificate::Server, true, "localhost", 2, false, true, 0},
        STlsCase{"TrustedByAddress", ECertificate::Server, true, "127.0.0.1", 0, false, true, 0},
        // Only the issuer is unknown: the setting, or the user, decides.
        STlsCase{"SelfSignedAlwaysAccept", ECertificate::SelfSigned, true, "127.0.0.1", 1, false,
                 true, 0},
        STlsCase{"SelfSignedNeverAccept", ECertificate::SelfSigned, true, "localhost", 2, true,
                 false, 0},
        STlsCase{"SelfSignedAskedYes", ECertificate::SelfSigned, true, "localhost", 0, true, true,
                 1},
        STlsCase{"SelfSignedAskedNo", ECertificate::SelfSigned, true, "127.0.0.1", 0, false, false,
                 1},
        STlsCase{"UnknownCaAskedYes", ECertificate::Server, false, "localhost", 0, true, true, 1},
        STlsCase{"UnknownCaNeverAccept", ECertificate::Server, false, "127.0.0.1", 2, true, false,
                 0},
        // Any other fault refuses, and nobody is asked.
        STlsCase{"OtherHostAlwaysAccept", ECertificate::OtherHost, true, "localhost", 1, true,
                 false, 0},
        STlsCase{"OtherHostPrompt", ECertificate::OtherHost, true, "127.0.0.1", 0, true, false, 0},
        STlsCase{"ExpiredAlwaysAccept", ECertificate::Expired, true, "localhost", 1, true, false,
                 0},
        STlsCase{"ExpiredPrompt", ECertificate::Expired, true, "127.0.0.1", 0, true, false, 0},
        STlsCase{"UnknownCaAndOtherHostPrompt", ECertificate::OtherHost, false, "localhost", 0,
                 true, false, 0},
        STlsCase{"UnknownCaAndExpiredAlwaysAccept", ECertificate::Expired, false, "localhost", 1,
                 true, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SIpv6TlsCase {
    const char* name;
    QByteArray host;
    ECertificate certificate;
    bool connects;
};

void PrintTo(const SIpv6TlsCase& c, std::ostream* out)
{
    *out << c.name;
}

class Ipv6TlsTest : public ConnectionTlsTest, public ::testing::WithParamInterface<SIpv6TlsCase>
{
};

// An address literal is checked against the certificate's IP entries, and
// is never sent as a server name.
TEST_P(Ipv6TlsTest, ChecksTheAddressAndSendsNoServerName)
{
    const SIpv6TlsCase& c = GetParam();
    const auto trust = TrustStore(true);
    CRawServer listener(8, AF_INET6);
    ASSERT_NE(listener.Port(), 0);
    std::atomic<bool> handshaken = false;
    std::atomic<bool> named = false;
    // The thread uses the listener and both flags by reference, so it is declared after them: the
    // jthread destructor joins before they are destroyed.
    std::jthread peer([&] {
        const int fd = listener.Accept();
        if (fd < 0)
            return;
        CTlsPeer tls(fd, Pair(c.certificate));
        handshaken = tls.Handshake();
        // The name is read even when the handshake failed, because the client sends it in its
        // first message, before it has seen any certificate.
        named = SSL_get_servername(tls.Handle(), TLSEXT_NAMETYPE_host_name) != nullptr;
        // The client closes only after this line, so the peer never writes
        // into a closed socket.
        if (handshaken && tls.Write(":irc.tarvo.test NOTICE * :six\r\n"))
            tls.ReadAll();
    });
    CProgressLog progress;
    CConnection connection;
    // The CA is trusted here, so the issuer is never in doubt and the address is what decides.
    // Behaviour 2 also means that the empty question callback is not needed.
    EXPECT_EQ(connection.Open(c.host, listener.Port(), progress.Callback(), true, {}, 2),
              c.connects);
    if (!c.connects) {
        EXPECT_EQ(connection.LastError(), EACCES);
    }
    // QList::value gives an empty string when there are no lines, so a missing message fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(progress.Lines().value(0), kAddressIsIp);
    // A connected peer stays in ReadAll until the client closes, so joining it here would block
    // for ever. A refused peer has to finish by itself, before Close, which shows that the refusal
    // already ended its handshake.
    if (c.connects)
        EXPECT_TRUE(ReceiveUntil(connection, "\r\n").has_value());
    else
        peer.join();
    connection.Close();
    // The refused case has joined already, and a second join on the same thread would throw. The
    // flags are read after this point, when the peer can no longer change them.
    if (peer.joinable())
        peer.join();
    EXPECT_EQ(handshaken, c.connects);
    EXPECT_FALSE(named);
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionTls, Ipv6TlsTest,
    ::testing::Values(SIpv6TlsCase{"Bare", "::1", ECertificate::Server, true},
                      SIpv6TlsCase{"Bracketed", "[::1]", ECertificate::Server, true},
                      SIpv6TlsCase{"AddressNotCertified", "::1", ECertificate::OtherHost, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTlsTest, PlainOpenNeverAsksAndReportsNoTlsText)
{
    CNgircdServer server({true,
                          Certificates().SelfSigned().certificateFile,
                          Certificates().SelfSigned().keyFile,
                          {},
                          {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    int asked = 0;
    CProgressLog progress;
    CConnection connection;
    // Everything is set up to provoke a question under TLS: a self-signed certificate, behaviour 0
    // and a callback that counts and says yes. Only the false passed for TLS keeps the count at
    // zero.
    ASSERT_TRUE(connection.Open(
        "127.0.0.1", server.Port(), progress.Callback(), false, [&] { return ++asked > 0; }, 0));
    EXPECT_EQ(progress.Lines(), QStringList{kAddressIsIp});
    EXPECT_EQ(asked, 0);
}

// A TLS 1.3 server sends session tickets after the handshake: records, but
// no data, so HasData must stay false and must not lead Receive into a wait.
TEST_F(ConnectionTlsTest, SessionTicketsAreNotData)
{
    const auto trust = TrustStore(true);
    CRawServer listener;
    std::atomic<bool> handshaken = false;
    std::atomic<bool> release = false;
    std::jthread peer([&] {
        const int fd = listener.Accept();
        CTlsPeer tls(fd, Certificates().Server());
        handshaken = tls.Handshake();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tls.Write(":irc.tarvo.test NOTICE * :hello\r\n");
        tls.ReadAll();
    });
    CConnection connection;
    ASSERT_TRUE(connection.Open("localhost", listener.Port(), {}, true, {}, 2));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // In TLS 1.3 the client can finish before the server has handled its last message, and the
    // tickets follow that. Waiting for the server's side makes sure they have been written before
    // HasData is polled.
    while (!handshaken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(handshaken);
    // Twenty rounds of 10 ms watch for about 200 ms, as the tickets may arrive at any moment in
    // between.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(connection.HasData());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    release = true;
    const auto notice = ReceiveUntil(connection, "\r\n");
    connection.Close();
    ASSERT_TRUE(notice.has_value());
    // The exact comparison shows that the tickets neither added bytes to the text nor swallowed
    // any of it.
    EXPECT_EQ(*notice, ":irc.tarvo.test NOTICE * :hello\r\n");
}

TEST_F(ConnectionTlsTest, ServerClosingGivesZeroThenSendFailsWithoutSignal)
{
    // With the default action in force, a SIGPIPE raised by a late send would end the whole test
    // program.
    const CDefaultSigpipe sigpipe;
    const auto trust = TrustStore(true);
    CNgircdServer server(
        {true, Certificates().Server().certificateFile, Certificates().Server().keyFile, {}, {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CConnection connection;
    ASSERT_TRUE(connection.Open("localhost", server.TlsPort(), {}, true, {}, 2));
    ASSERT_TRUE(SendText(connection, "NICK leaver\r\nUSER leaver 0 * :r\r\nQUIT :bye\r\n"));
    const auto rest = ReceiveUntilEnd(connection);
    ASSERT_TRUE(rest.has_value());
    EXPECT_TRUE(rest->contains("\r\nERROR :")) << rest->toStdString();
    // The end of the stream has to count as something to read; a caller that receives only when
    // HasData is true would otherwise never learn of it.
    EXPECT_TRUE(connection.HasData());

    int sent = 0;
    // The first sends after the server has gone may still succeed, because the system accepts the
    // bytes before the reset comes back. The loop allows up to 100 tries, 5 ms apart.
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        sent = connection.Send("PING :x\r\n", 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(connection.LastError() == EPIPE || connection.LastError() == ECONNRESET)
        << connection.LastError();
}

} // namespace

namespace {

// An issuer the user accepted counts for that handshake only: the server
// cannot start a second one under the same decision.
TEST_F(ConnectionTlsTest, RenegotiationIsRefused)
{
    const auto trust = TrustStore(false);
    CRawServer listener;
    // The value -1 means that the peer never reached its verdict. The test expects 0, so a first
    // handshake that fails cannot pass for a refused second one.
    std::atomic<int> renegotiated = -1;
    std::atomic<bool> done = false;
    std::jthread peer([&] {
        const int fd = listener.Accept();
        CTlsPeer tls(fd, Certificates().Server());
        // TLS 1.3 has no renegotiation, so the peer is held to 1.2 before the handshake.
        SSL_set_max_proto_version(tls.Handle(), TLS1_2_VERSION);
        SSL_set_options(tls.Handle(), SSL_OP_NO_TICKET);
        if (!tls.Handshake())
            return;
        // SSL_renegotiate only schedules the new handshake; SSL_do_handshake then sends the
        // request to the client.
        const bool started = SSL_renegotiate(tls.Handle()) == 1;
        const int result = started ? SSL_do_handshake(tls.Handle()) : 0;
        // The client only takes the request in while reading.
        tls.Write(":irc.tarvo.test NOTICE * :hello\r\n");
        char byte = 0;
        // The client's reaction is processed inside this read. It counts as renegotiated only if
        // the request went out, a byte arrived and no renegotiation is pending any more.
        const int read = SSL_read(tls.Handle(), &byte, 1);
        renegotiated =
            started && result == 1 && read > 0 && SSL_renegotiate_pending(tls.Handle()) == 0 ? 1
                                                                                             : 0;
        done = true;
    });
    int asked = 0;
    CConnection connection;
    ASSERT_TRUE(connection.Open(
        "localhost", listener.Port(), {}, true, [&] { return ++asked > 0; }, 0));
    EXPECT_TRUE(ReceiveUntil(connection, "\r\n").has_value());
    // Gives the peer's SSL_read a byte to return if the client simply ignores the request.
    SendText(connection, "PING :x\r\n");
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Closing before the peer is done would make its read fail, and that would look like a
    // refusal.
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    connection.Close();
    peer.join();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(renegotiated, 0);
}

} // namespace
