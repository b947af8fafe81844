/*
 * Drives a session against loopback servers and checks how it logs in: with SASL PLAIN, with
 * EXTERNAL and a TLS client certificate, and with SCRAM-SHA-256. Mostly the test plays the server
 * by hand: it accepts the connection, waits for "USER ", then sends one line at a time and waits
 * for the session's answer before the next. The certificate test talks to a real ngircd instead
 * and reads the outcome from the Debug and Status texts. Waiting goes through QTest::qWaitFor,
 * because the session needs the event loop to turn while the test waits.
 */
#include "CRawServer.h"
#include "NgircdServer.h"
#include "RecordingPeer.h"
#include "SessionFixture.h"
#include "TestCertificates.h"

#include <QDirIterator>
#include <QTest>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so the full time
// is spent only when something fails.
constexpr int kWaitMs = 20000;

class AuthenticationTest : public SessionTest
{
protected:
    // Looks through all the text Debug holds at that moment, so a needle from an earlier
    // connection matches too. Tests that need only new lines remember a start index instead.
    bool DebugShows(const QString& needle) const
    {
        return Texts(DebugText()).join(u'\n').contains(needle);
    }

    // Everything the session keeps on disk, logs included.
    QByteArray FilesOnDisk() const
    {
        // The contents are run together in the order the iterator finds them, which is enough for
        // contains() and count(). A file that cannot be opened adds nothing.
        QByteArray all;
        QDirIterator files(m_folder.Path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }
};

// Takes what the session sent into sent until it holds needle, letting the
// session run meanwhile.
bool WaitForSent(int fd, QByteArray& sent, const QByteArray& needle)
{
    return QTest::qWaitFor(
        [&] {
            char buffer[4096];
            // MSG_DONTWAIT ends the loop with -1 once nothing more is waiting, and a closed
            // connection ends it with 0. Because sent keeps growing over several calls, a needle
            // that already arrived matches at once, so each call needs text that is new at that
            // point.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                sent.append(buffer, n);
            return sent.contains(needle);
        },
        kWaitMs);
}

// A whole PLAIN exchange and a typed AUTHENTICATE: the server gets the
// secret, neither Debug, Status nor any file ever shows it.
TEST_F(AuthenticationTest, SaslSecretsAreNeverShownOrLogged)
{
    CRawServer server;
    const QByteArray password = "hunter2-sasl";
    // Logging is switched on so that there are log files for the search on disk to look through.
    Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) +
          "\r\nSaslUser = account\r\nSaslPassword = " + password + "\r\nLogging = 1\r\n");
    // PLAIN's message is identity, NUL, account, NUL, password. The _ba literal knows its length
    // and so keeps the embedded NULs, where a plain C string would end at the first one.
    const QByteArray payload = QByteArray("account\0account\0"_ba + password).toBase64();
    m_session->Connect();
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    QByteArray sent;
    ASSERT_TRUE(WaitForSent(peer, sent, "USER "));
    struct SStep {
        QByteArray in;
        QByteArray expected;
    };
    // Each expected answer is text the session had not sent before its step, so finding it in the
    // growing buffer proves that this step caused it.
    const SStep steps[] = {
        {":srv CAP * LS :sasl=PLAIN\r\n", "CAP REQ :sasl\r\n"},
        {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
        {"AUTHENTICATE +\r\n", "AUTHENTICATE " + payload + "\r\n"},
        {":srv 903 tarvouser :SASL authentication successful\r\n", "CAP END\r\n"},
    };
    for (const SStep& step : steps) {
        // The returned size shows that the whole line was taken. MSG_NOSIGNAL turns a connection
        // closed by the session into a failed assertion instead of a SIGPIPE that ends the test
        // program.
        ASSERT_EQ(::send(peer, step.in.constData(), step.in.size(), MSG_NOSIGNAL), step.in.size());
        ASSERT_TRUE(WaitForSent(peer, sent, step.expected)) << sent.toStdString();
    }
    m_sessions->ExecuteCommand(u"/raw AUTHENTICATE "_s + QString::fromLatin1(payload), false);
    // The login already put the same AUTHENTICATE line into sent. The "CAP END" in front makes the
    // needle match only the typed one, which follows the end of registration.
    ASSERT_TRUE(WaitForSent(peer, sent, "CAP END\r\nAUTHENTICATE " + payload + "\r\n"));
    EXPECT_TRUE(DebugShows(u"[>>] AUTHENTICATE ****"_s));
    EXPECT_TRUE(Texts(StatusText()).contains(u"SASL authentication successful"_s));
    m_session->Disconnect();

    const QString shown = Texts(DebugText()).join(u'\n') + Texts(StatusText()).join(u'\n');
    const QByteArray onDisk = FilesOnDisk();
    // Shows that the logs were written and read back. Without this, finding no secret below would
    // prove nothing.
    EXPECT_TRUE(onDisk.contains("SASL authentication successful"));
    // The first 8 base64 characters stand for the payload's first 6 bytes, "accoun", so a payload
    // shown cut short is found as well as a whole one.
    for (const QByteArray& secret : {password, payload, payload.left(8)}) {
        EXPECT_FALSE(shown.contains(QString::fromLatin1(secret))) << secret.toStdString();
        // The settings file keeps the password itself; nothing else does.
        EXPECT_EQ(onDisk.count(secret), secret == password ? 1 : 0) << secret.toStdString();
    }
}

// The SASL password saved with a server is offered to that server only,
// never to one named with /server.
TEST_F(AuthenticationTest, SaslGoesOnlyToTheServerItWasSavedFor)
{
    CRawServer server;
    // The host name here and the numeric address given to /server below reach the same listener,
    // so only the way the server is named differs between the two steps.
    Start("Server = LocalHost\r\nServerPort = " + QByteArray::number(server.Port()) +
          "\r\nSaslPassword = hunter2\r\n");
    struct SStep {
        QString command; // empty: the menu's Connect
        QByteArray answer;
    };
    const SStep steps[] = {
        {QString(), "CAP REQ :sasl\r\n"},
        {u"/server 127.0.0.1 %1"_s.arg(server.Port()), "CAP END\r\n"},
    };
    // The second step connects while the first connection is still open, with its login left
    // unfinished after the session's request.
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        if (step.command.isEmpty())
            m_session->Connect();
        else
            m_sessions->ExecuteCommand(step.command, false);
        const int peer = server.Accept();
        ASSERT_GE(peer, 0);
        // A new buffer for each connection, so that nothing sent on the first can answer for the
        // second.
        QByteArray sent;
        ASSERT_TRUE(WaitForSent(peer, sent, "USER "));
        // The offer names no mechanisms. It is the same in both steps, so the different answers
        // come from how the server was chosen.
        const QByteArray offer = ":srv CAP * LS :sasl\r\n";
        ASSERT_EQ(::send(peer, offer.constData(), offer.size(), MSG_NOSIGNAL), offer.size());
        EXPECT_TRUE(WaitForSent(peer, sent, step.answer)) << sent.toStdString();
    }
    m_session->Disconnect();
}

// The fingerprint a server shows for a certificate file: SHA-256, lower-case hex.
QString Fingerprint(const QString& certificateFile)
{
    // Stays empty when the file cannot be opened or holds no readable certificate.
    QString hex;
    BIO* in = BIO_new_file(QFile::encodeName(certificateFile).constData(), "r");
    X509* certificate = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-256 digest is 32 bytes, so the result is 64 hex digits.
    if (certificate && X509_digest(certificate, EVP_sha256(), digest, &length) == 1)
        hex = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
    // Both free functions accept null, so the failure paths need no branches of their own.
    X509_free(certificate);
    BIO_free(in);
    return hex;
}

// Against a real server that asks TLS clients for a certificate: the file in
// the settings is presented when it can be, else one line says why and the
// connection goes on without it. A plain connection never looks at it.
TEST_F(AuthenticationTest, ClientCertificateIsPresentedOrExplained)
{
    CTestCertificates certificates;
    ASSERT_TRUE(certificates.Create()) << certificates.Error().toStdString();
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The end of the test uses that difference to put back exactly what was there.
    const QByteArray oldStore = qgetenv("SSL_CERT_FILE");
    // OpenSSL's default trust lookup reads this variable. Pointing it at the test's own CA lets
    // the server's certificate be verified, so it has to be set before the session connects.
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.CaFile()));
    CNgircdServer server(
        {true, certificates.Server().certificateFile, certificates.Server().keyFile, {}, {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    Start();
    const SCertificatePair client = certificates.Client();
    const QString whole =
        certificates.Joined(u"whole.pem"_s, {client.certificateFile, client.keyFile});
    // The client's certificate with the server's key: both parts can be read, but they do not
    // belong together.
    const QString mismatched = certificates.Joined(
        u"mismatched.pem"_s, {client.certificateFile, certificates.Server().keyFile});
    // Placed in the session's folder, so that the bare name "mine.pem" in the first case can be
    // resolved against it.
    ASSERT_TRUE(QFile::copy(whole, m_folder.Path() + u"/mine.pem"_s));

    struct SCase {
        const char* name;
        QString setting;
        bool secure;
        QString status; // empty: nothing said about it
        bool presented;
    };
    const SCase cases[] = {
        {"RelativeToTheProgramFolder", u"mine.pem"_s, true, {}, true},
        {"Missing", u"missing.pem"_s, true,
         u"Client certificate %1/missing.pem not used: it cannot be read (No such file or "
         "directory)"_s.arg(m_folder.Path()),
         false},
        {"KeyOfAnother", mismatched, true,
         u"Client certificate %1 not used: its private key does not match the certificate"_s.arg(
             mismatched),
         false},
        {"PlainConnection", u"missing.pem"_s, false, {}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts keep the lines of earlier cases. Remembering their sizes before connecting
        // limits each check to what this case added.
        const qsizetype debugStart = Texts(DebugText()).size();
        const qsizetype statusStart = Texts(StatusText()).size();
        const auto debugShows = [&](const QString& needle) {
            return Texts(DebugText()).mid(debugStart).join(u'\n').contains(needle);
        };
        // The settings are changed directly between connections; each case sets all four values it
        // depends on, so none carries over from the case before.
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = c.secure ? server.TlsPort() : server.Port();
        theSettings.ServerSecure = c.secure;
        theSettings.ClientCertificate = c.setting;
        m_session->Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return debugShows(u" 001 tarvouser "_s); }, kWaitMs));
        const QStringList status = Texts(StatusText()).mid(statusStart);
        const QStringList said = status.filter(u"Client certificate"_s);
        // Compares the whole list, so a second line about the certificate fails as much as a
        // missing or differently worded one.
        EXPECT_EQ(said, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        m_sessions->ExecuteCommand(u"/raw WHOIS tarvouser"_s, false);
        // 318 ends a WHOIS reply, so a 276 line would have arrived by now. Only after this can its
        // absence be checked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return debugShows(u" 318 tarvouser "_s); }, kWaitMs));
        EXPECT_EQ(debugShows(u" 276 tarvouser tarvouser :has client certificate fingerprint "_s +
                             Fingerprint(client.certificateFile)),
                  c.presented);
        // The check above would also pass for a case without a certificate if the server reported
        // some other fingerprint. This one demands that there is no 276 line at all.
        EXPECT_EQ(debugShows(u" 276 "_s), c.presented);
        m_session->Disconnect();
    }
    if (oldStore.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", oldStore);
}

// What a TLS server may have asked for decides EXTERNAL: the certificate
// counts only when the handshake presented it.
TEST_F(AuthenticationTest, ExternalOnlyWithAPresentedCertificate)
{
    CTestCertificates certificates;
    ASSERT_TRUE(certificates.Create()) << certificates.Error().toStdString();
    const QByteArray oldStore = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.CaFile()));
    const SCertificatePair client = certificates.Client();
    CRawServer server;
    Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) +
          "\r\nServerSecure = 1\r\n");
    // The certificate is configured for both cases, so the only difference between them is whether
    // the server asks for it.
    theSettings.ClientCertificate =
        certificates.Joined(u"whole.pem"_s, {client.certificateFile, client.keyFile});

    struct SStep {
        QByteArray in;
        QByteArray expected;
    };
    struct SCase {
        const char* name;
        bool requested;
        std::vector<SStep> steps;
    };
    // EXTERNAL has no secret to send: the session answers the server's "+" with a "+" of its own.
    // The needle joins both lines to show that nothing was sent between them.
    const SCase cases[] = {
        {"Asked",
         true,
         {{":srv CAP * LS :sasl=EXTERNAL\r\n", "CAP REQ :sasl\r\n"},
          {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE EXTERNAL\r\n"},
          {"AUTHENTICATE +\r\n", "AUTHENTICATE EXTERNAL\r\nAUTHENTICATE +\r\n"},
          {":srv 903 tarvouser :SASL authentication successful\r\n", "CAP END\r\n"}}},
        {"NotAsked", false, {{":srv CAP * LS :sasl=EXTERNAL\r\n", "CAP END\r\n"}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_session->Connect();
        const int fd = server.Accept();
        ASSERT_GE(fd, 0);
        CTlsPeer tls(fd, certificates.Server());
        // Must come before the handshake, as that is when a server asks for a certificate.
        if (c.requested)
            tls.RequestClientCertificate();
        ASSERT_TRUE(tls.Handshake());
        // Confirms the setup itself: the peer holds a client certificate exactly when it asked for
        // one.
        EXPECT_EQ(SSL_get0_peer_certificate(tls.Handle()) != nullptr, c.requested);
        QByteArray sent;
        // The same idea as WaitForSent, but the bytes have to be read through OpenSSL because the
        // socket carries only encrypted records.
        const auto waitForSent = [&](const QByteArray& needle) {
            return QTest::qWaitFor(
                [&] {
                    pollfd ready{fd, POLLIN, 0};
                    char buffer[4096];
                    // A record can hold more than one read takes. The rest then waits decrypted
                    // inside OpenSSL, where poll() cannot see it, so SSL_pending is asked first.
                    // The zero timeout keeps the event loop from being held up.
                    while (SSL_pending(tls.Handle()) > 0 || ::poll(&ready, 1, 0) > 0) {
                        const int n = SSL_read(tls.Handle(), buffer, sizeof buffer);
                        // Without this a closed connection would loop forever, since poll() keeps
                        // reporting it as readable.
                        if (n <= 0)
                            break;
                        sent.append(buffer, n);
                    }
                    return sent.contains(needle);
                },
                kWaitMs);
        };
        ASSERT_TRUE(waitForSent("USER "));
        for (const SStep& step : c.steps) {
            ASSERT_TRUE(tls.Write(step.in));
            ASSERT_TRUE(waitForSent(step.expected)) << sent.toStdString();
        }
        EXPECT_EQ(sent.count("CAP END"), 1);
        m_session->Disconnect();
    }
    if (oldStore.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", oldStore);
}

// The server's side of SCRAM-SHA-256 for "user" with "pencil", worked out
// here with OpenSSL's own PBKDF2.
class CScramServerSide
{
public:
    explicit CScramServerSide(int iterations) : m_iterations(iterations) {}

    // Has to be called before Final, which signs over the two messages kept here.
    QByteArray First(const QByteArray& clientFirst)
    {
        // Drops the three characters "n,,", the header in front of the client's first message,
        // which is not part of the signed text.
        m_clientFirstBare = clientFirst.mid(3);
        // The server's nonce must begin with the client's own, so the client's "r" value is
        // repeated and a fixed tail is added to it.
        m_serverFirst = "r=" + Attribute(clientFirst, 'r') +
                        "3rfcNHYJY1ZVvWVs7j,s=" + QByteArray("tarvo-salt").toBase64() +
                        ",i=" + QByteArray::number(m_iterations);
        return m_serverFirst;
    }

    // The signature for a right proof; none for any other.
    std::optional<QByteArray> Final(const QByteArray& clientFinal) const
    {
        // The proof is the last attribute. What stands before ",p=" is part of the signed text,
        // and the base64 proof starts three characters further on.
        const qsizetype proofAt = clientFinal.indexOf(",p=");
        if (proofAt < 0)
            return std::nullopt;
        unsigned char salted[SHA256_DIGEST_LENGTH];
        const QByteArray salt = "tarvo-salt";
        PKCS5_PBKDF2_HMAC("pencil", 6, reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), m_iterations, EVP_sha256(), sizeof salted,
                          salted);
        const QByteArray key(reinterpret_cast<const char*>(salted), sizeof salted);
        // Both sides sign these three messages joined by commas. They must be byte for byte what
        // was sent, or a right password still gives a wrong proof.
        const QByteArray authMessage =
            m_clientFirstBare + ',' + m_serverFirst + ',' + clientFinal.left(proofAt);
        const QByteArray clientKey = Hmac(key, "Client Key");
        unsigned char stored[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(clientKey.constData()), clientKey.size(),
               stored);
        QByteArray proof =
            Hmac(QByteArray(reinterpret_cast<const char*>(stored), sizeof stored), authMessage);
        // The proof is the client key XORed with a signature made from the key's hash. Both are 32
        // bytes long, so the indices match.
        for (qsizetype i = 0; i < proof.size(); ++i)
            proof[i] = static_cast<char>(proof[i] ^ clientKey[i]);
        if (clientFinal.mid(proofAt + 3) != proof.toBase64())
            return std::nullopt;
        // Made from a second key derived from the same salted password, so only a server that
        // knows the password, or what is derived from it, can produce it.
        return "v=" + Hmac(Hmac(key, "Server Key"), authMessage).toBase64();
    }

private:
    // From "n,,n=user,r=abc" the letter r gives "abc": the parts are "n", "", "n=user" and
    // "r=abc", and the first one starting with "r=" wins. Empty when no part does.
    static QByteArray Attribute(const QByteArray& message, char letter)
    {
        for (const QByteArray& part : message.split(','))
            if (part.startsWith(QByteArray(1, letter) + '='))
                return part.mid(2);
        return {};
    }

    // Returns the 32 raw bytes, not hex, so that a result can serve directly as the key or the
    // data of a further step.
    static QByteArray Hmac(const QByteArray& key, const QByteArray& data)
    {
        unsigned char out[SHA256_DIGEST_LENGTH];
        unsigned int length = 0;
        HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.constData()),
             static_cast<std::size_t>(data.size()), out, &length);
        return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    }

    int m_iterations;
    QByteArray m_clientFirstBare;
    QByteArray m_serverFirst;
};

// A session logging in with SCRAM-SHA-256 to a loopback peer that speaks it.
class SessionScramTest : public AuthenticationTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since Start relies on it.
        AuthenticationTest::SetUp();
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_server.Port()) +
              "\r\nSaslUser = user\r\nSaslPassword = pencil\r\n");
    }

    // Takes the exchange up to the server's first message, which it sends.
    bool Challenge(CRecordingPeer& peer, CScramServerSide& scram)
    {
        struct SStep {
            QByteArray in;
            QByteArray expected;
        };
        // The last needle is only the start of the answer: "n," in base64 begins with "bi"
        // whatever nonce follows. The rest of the line may still be on its way, which is why
        // NextMessage then reads it whole.
        const SStep steps[] = {
            {":srv CAP * LS :sasl=SCRAM-SHA-256\r\n", "CAP REQ :sasl\r\n"},
            {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE SCRAM-SHA-256\r\n"},
            {"AUTHENTICATE +\r\n", "AUTHENTICATE bi"},
        };
        if (!peer.WaitFor("USER "))
            return false;
        for (const SStep& step : steps)
            if (!peer.Send(step.in) || !peer.WaitFor(step.expected))
                return false;
        // The line naming the mechanism is an AUTHENTICATE line too. Reading starts behind it, so
        // that NextMessage finds the client's first message and not the mechanism's name.
        const QByteArray start = "AUTHENTICATE SCRAM-SHA-256\r\n";
        m_read = peer.Sent().indexOf(start) + start.size();
        const std::optional<QByteArray> clientFirst = NextMessage(peer);
        return clientFirst &&
               peer.Send("AUTHENTICATE " + scram.First(*clientFirst).toBase64() + "\r\n");
    }

    // The payload of the next AUTHENTICATE line the session sent.
    std::optional<QByteArray> NextMessage(CRecordingPeer& peer)
    {
        qsizetype at = -1;
        qsizetype end = -1;
        const auto complete = [&] {
            // An empty needle only takes in what was sent.
            peer.WaitFor({});
            at = peer.Sent().indexOf("AUTHENTICATE ", m_read);
            // A line without its end yet gives -1, and both positions are looked up again on the
            // next try.
            end = at < 0 ? -1 : peer.Sent().indexOf("\r\n", at);
            return end >= 0;
        };
        if (!QTest::qWaitFor(complete, kWaitMs))
            return std::nullopt;
        // Left at the line's end, so the next call finds the following AUTHENTICATE line and not
        // this one again.
        m_read = end;
        // 13 is the length of "AUTHENTICATE ". For "AUTHENTICATE abcd" at position 0 the end is
        // 17, leaving 17 - 0 - 13 = 4 characters.
        return QByteArray::fromBase64(peer.Sent().mid(at + 13, end - at - 13));
    }

    // The Status lines since the last connect that say a login was abandoned.
    QStringList Abandoned() const
    {
        return Texts(StatusText()).mid(m_statusStart).filter(u"SASL login abandoned"_s);
    }

    CRawServer m_server;
    // A position in the current peer's sent bytes; Challenge sets it afresh for each connection.
    qsizetype m_read = 0;
    qsizetype m_statusStart = 0;
};

// At least 4096 iterations, and a login only once the server has proved it
// knows the password: a count below is refused before any proof goes, and a
// success claimed without the server's final message is no login. Either
// way one line says why and registration goes on.
TEST_F(SessionScramTest, TheServerMustProveItselfWithEnoughIterations)
{
    // What the server does after its challenge: sends its signature and then reports success,
    // reports success alone, or does neither because the session has already given up.
    enum class EEnd { Signature, SuccessAlone, None };
    struct SCase {
        const char* name;
        int iterations;
        EEnd end;
        QByteArray expected;
        QStringList abandoned;
    };
    const SCase cases[] = {
        {"Proven", 4096, EEnd::Signature, "AUTHENTICATE +\r\n", {}},
        {"TooFewIterations",
         4095,
         EEnd::None,
         "AUTHENTICATE *\r\nCAP END\r\n",
         {u"SASL login abandoned: the server asked for only 4095 iterations"_s}},
        {"SuccessWithoutTheSignature",
         4096,
         EEnd::SuccessAlone,
         "CAP END\r\n",
         {u"SASL login abandoned: the server did not prove it knows the password"_s}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_statusStart = Texts(StatusText()).size();
        m_session->Connect();
        CRecordingPeer peer(m_server.Accept());
        CScramServerSide scram(c.iterations);
        ASSERT_TRUE(Challenge(peer, scram)) << peer.Sent().toStdString();
        if (c.end != EEnd::None) {
            const std::optional<QByteArray> clientFinal = NextMessage(peer);
            ASSERT_TRUE(clientFinal);
            // Also checks the session's own proof: no signature comes back unless the proof
            // matches the one worked out here.
            const std::optional<QByteArray> signature = scram.Final(*clientFinal);
            ASSERT_TRUE(signature) << clientFinal->toStdString();
            if (c.end == EEnd::Signature) {
                ASSERT_TRUE(peer.Send("AUTHENTICATE " + signature->toBase64() + "\r\n"));
            }
            // Both remaining cases get the same success line, so only the signature sent before it
            // decides whether the login counts.
            ASSERT_TRUE(peer.Send(":srv 903 tarvouser :SASL authentication successful\r\n"));
        }
        ASSERT_TRUE(peer.WaitFor(c.expected)) << peer.Sent().toStdString();
        ASSERT_TRUE(peer.WaitFor("CAP END\r\n"));
        ASSERT_TRUE(peer.Send(":srv 001 tarvouser :Welcome\r\n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return DebugShows(u"Welcome"_s); }, kWaitMs));
        EXPECT_EQ(Abandoned(), c.abandoned);
        EXPECT_EQ(peer.Sent().count("CAP END"), 1);
        // With a signature there are four: the mechanism, the client's first message, the proof
        // and the closing "+". Success alone lacks the "+", and with too few iterations a "*"
        // takes the proof's place, so both give three.
        EXPECT_EQ(peer.Sent().count("AUTHENTICATE "), c.end == EEnd::Signature ? 4 : 3)
            << peer.Sent().toStdString();
        m_session->Disconnect();
    }
}

// The proof is worked out off the UI thread: with the most iterations a
// server may ask for, the event loop still turns between the server's
// challenge coming in and the proof going out.
TEST_F(SessionScramTest, TheEventLoopRunsWhileTheProofIsWorkedOut)
{
    // The turns while Debug's last line is the challenge: after it came in,
    // before the proof went out.
    int turns = 0;
    QTimer ticker;
    // An interval of 0 fires on each turn of the event loop, which makes the ticks a count of its
    // turns.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const CLineBuffer& lines = DebugText()->Lines();
        if (lines.Count() > 0 &&
            lines.Text(lines.Count() - 1).endsWith(u"[<<] AUTHENTICATE ****"_s))
            ++turns;
    });
    ticker.start();
    m_session->Connect();
    CRecordingPeer peer(m_server.Accept());
    CScramServerSide scram(600000);
    ASSERT_TRUE(Challenge(peer, scram)) << peer.Sent().toStdString();
    const std::optional<QByteArray> clientFinal = NextMessage(peer);
    ticker.stop();
    ASSERT_TRUE(clientFinal);
    // Had the proof been worked out on this thread, the loop could not have turned between the two
    // lines, and the count would have stayed 0.
    EXPECT_GT(turns, 0);
    const std::optional<QByteArray> signature = scram.Final(*clientFinal);
    ASSERT_TRUE(signature) << clientFinal->toStdString();
    ASSERT_TRUE(peer.Send("AUTHENTICATE " + signature->toBase64() + "\r\n"));
    EXPECT_TRUE(peer.WaitFor("AUTHENTICATE +\r\n"));
    m_session->Disconnect();
}

// The program ends while the proof is worked out: it ends without waiting
// the proof out, and the proof never goes.
TEST_F(SessionScramTest, TheProgramEndsDuringTheProof)
{
    m_session->Connect();
    CRecordingPeer peer(m_server.Accept());
    CScramServerSide scram(600000);
    ASSERT_TRUE(Challenge(peer, scram)) << peer.Sent().toStdString();
    // Challenge returns once its last line is sent, not once the session has read it. Waiting for
    // it in Debug makes sure that the session stops after the challenge came in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DebugShows(u"[<<] AUTHENTICATE ****"_s); }, kWaitMs));
    Stop();
    ASSERT_TRUE(peer.WaitClosed());
    // The mechanism and the client's first message make two; a proof would have been the third.
    EXPECT_EQ(peer.Sent().count("AUTHENTICATE "), 2) << peer.Sent().toStdString();
}

} // namespace
