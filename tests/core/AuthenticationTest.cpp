/*
 * Drives a whole session through SASL login and TLS client certificates and checks what reaches
 * the server, the Debug and Status texts and the disk. Most tests play the server by hand: they
 * accept the session's connection, wait for its registration, then send one scripted line at a
 * time and wait for the expected answer. The certificate test runs a real ngircd instead and asks
 * it through WHOIS what it saw. Waiting goes through QTest::qWaitFor, which runs the event loop so
 * that the session can make progress between checks.
 */
#include "CRawServer.h"
#include "NgircdServer.h"
#include "SessionFixture.h"
#include "TestCertificates.h"

#include <QDirIterator>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An upper limit in milliseconds, not a fixed delay: each wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 20000;

class AuthenticationTest : public SessionTest
{
protected:
    // Lines are joined with a newline, so a needle without one can only match within a single
    // line.
    bool DebugShows(const QString& needle) const
    {
        return Texts(DebugText()).join(u'\n').contains(needle);
    }

    // Everything the session keeps on disk, logs included.
    QByteArray FilesOnDisk() const
    {
        // Files are appended in whatever order the folder lists them, with nothing in between, so
        // the result is good for searching and counting but not for comparing as a whole.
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
    // The bytes in sent pile up over calls, and the condition is true at once if the needle
    // arrived earlier. To wait for a repeated line, a caller must include something that sets the
    // new one apart.
    return QTest::qWaitFor(
        [&] {
            char buffer[4096];
            // Empties the socket without blocking. With MSG_DONTWAIT, recv gives -1 when nothing
            // is waiting and 0 when the other side has closed, and both end the loop.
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
    Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) +
          "\r\nSaslUser = account\r\nSaslPassword = " + password + "\r\nLogging = 1\r\n");
    // PLAIN sends authorization identity, user and password separated by NULs, all in base64. The
    // _ba literal knows its length and so keeps the NULs inside it.
    const QByteArray payload = QByteArray("account\0account\0"_ba + password).toBase64();
    m_session->Connect();
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    QByteArray sent;
    // USER shows that the session has begun to register; the capability answers are sent only
    // after that.
    ASSERT_TRUE(WaitForSent(peer, sent, "USER "));
    struct SStep {
        QByteArray in;
        QByteArray expected;
    };
    // Each line from the server unlocks the next one from the session: the offer brings the
    // request, the ACK the choice of mechanism, the "+" the secret, and 903 the end of
    // negotiation. The order cannot be changed.
    const SStep steps[] = {
        {":srv CAP * LS :sasl=PLAIN\r\n", "CAP REQ :sasl\r\n"},
        {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
        {"AUTHENTICATE +\r\n", "AUTHENTICATE " + payload + "\r\n"},
        {":srv 903 tarvouser :SASL authentication successful\r\n", "CAP END\r\n"},
    };
    for (const SStep& step : steps) {
        // With MSG_NOSIGNAL a connection that is already closed makes send fail here, rather than
        // ending the test program with SIGPIPE.
        ASSERT_EQ(::send(peer, step.in.constData(), step.in.size(), MSG_NOSIGNAL), step.in.size());
        ASSERT_TRUE(WaitForSent(peer, sent, step.expected)) << sent.toStdString();
    }
    m_sessions->ExecuteCommand(u"/raw AUTHENTICATE "_s + QString::fromLatin1(payload), false);
    // The payload was already sent once during the login, so the needle starts with the CAP END
    // that came after it. Only the typed copy can match.
    ASSERT_TRUE(WaitForSent(peer, sent, "CAP END\r\nAUTHENTICATE " + payload + "\r\n"));
    EXPECT_TRUE(DebugShows(u"[>>] AUTHENTICATE ****"_s));
    EXPECT_TRUE(Texts(StatusText()).contains(u"SASL authentication successful"_s));
    m_session->Disconnect();

    const QString shown = Texts(DebugText()).join(u'\n') + Texts(StatusText()).join(u'\n');
    const QByteArray onDisk = FilesOnDisk();
    // Proves that the search reaches the log. Without it the absence of the secrets below would
    // mean little if logging had not worked.
    EXPECT_TRUE(onDisk.contains("SASL authentication successful"));
    // The first eight base64 characters stand for the first six bytes, "accoun", so a payload that
    // was cut or split across lines is found as well.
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
    // The saved server is LocalHost, while the second step uses 127.0.0.1. Both lead to the same
    // listener, so only the name can make the session behave differently.
    Start("Server = LocalHost\r\nServerPort = " + QByteArray::number(server.Port()) +
          "\r\nSaslPassword = hunter2\r\n");
    struct SStep {
        QString command; // empty: the menu's Connect
        QByteArray answer;
    };
    // With a password for this server the session requests sasl; without one it ends the
    // negotiation at once, although the offer is the same.
    const SStep steps[] = {
        {QString(), "CAP REQ :sasl\r\n"},
        {u"/server 127.0.0.1 %1"_s.arg(server.Port()), "CAP END\r\n"},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        if (step.command.isEmpty())
            m_session->Connect();
        else
            m_sessions->ExecuteCommand(step.command, false);
        const int peer = server.Accept();
        ASSERT_GE(peer, 0);
        // Starts empty for each connection, so an answer from the previous one cannot satisfy the
        // wait.
        QByteArray sent;
        ASSERT_TRUE(WaitForSent(peer, sent, "USER "));
        const QByteArray offer = ":srv CAP * LS :sasl\r\n";
        ASSERT_EQ(::send(peer, offer.constData(), offer.size(), MSG_NOSIGNAL), offer.size());
        EXPECT_TRUE(WaitForSent(peer, sent, step.answer)) << sent.toStdString();
    }
    m_session->Disconnect();
}

// The fingerprint a server shows for a certificate file: SHA-256, lower-case hex.
QString Fingerprint(const QString& certificateFile)
{
    // Stays empty if the file cannot be opened, parsed or hashed. A SHA-256 digest has 32 bytes
    // and so gives 64 hex digits.
    QString hex;
    BIO* in = BIO_new_file(QFile::encodeName(certificateFile).constData(), "r");
    X509* certificate = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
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
    // OpenSSL takes its default trusted certificates from this variable. Pointing it at the test
    // CA lets the session accept the server's certificate, and the old value is kept to be put
    // back at the end.
    const QByteArray oldStore = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.CaFile()));
    CNgircdServer server(
        {true, certificates.Server().certificateFile, certificates.Server().keyFile, {}, {}});
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    Start();
    const SCertificatePair client = certificates.Client();
    // The setting names one file, so certificate and key are joined into a single PEM file.
    const QString whole =
        certificates.Joined(u"whole.pem"_s, {client.certificateFile, client.keyFile});
    // Each half is valid by itself, but the key is the server's, so the failure can only come from
    // comparing the two.
    const QString mismatched = certificates.Joined(
        u"mismatched.pem"_s, {client.certificateFile, certificates.Server().keyFile});
    // The first case names this copy just as mine.pem, which works only if relative paths start
    // from the program folder.
    ASSERT_TRUE(QFile::copy(whole, m_folder.Path() + u"/mine.pem"_s));

    struct SCase {
        const char* name;
        QString setting;
        bool secure;
        QString status; // empty: nothing said about it
        bool presented;
    };
    // A file that cannot be used costs one status line and never the connection. The last case
    // names the same absent file as the second but connects without TLS, so silence there shows
    // that the setting was not looked at.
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
        // The texts keep growing over the cases, so each case remembers where it began and looks
        // only at what came after.
        const qsizetype debugStart = Texts(DebugText()).size();
        const qsizetype statusStart = Texts(StatusText()).size();
        const auto debugShows = [&](const QString& needle) {
            return Texts(DebugText()).mid(debugStart).join(u'\n').contains(needle);
        };
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = c.secure ? server.TlsPort() : server.Port();
        theSettings.ServerSecure = c.secure;
        theSettings.ClientCertificate = c.setting;
        m_session->Connect();
        // 001 is the server's welcome, so registration has gone through even where the certificate
        // was refused.
        ASSERT_TRUE(QTest::qWaitFor([&] { return debugShows(u" 001 tarvouser "_s); }, kWaitMs));
        const QStringList status = Texts(StatusText()).mid(statusStart);
        const QStringList said = status.filter(u"Client certificate"_s);
        EXPECT_EQ(said, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        m_sessions->ExecuteCommand(u"/raw WHOIS tarvouser"_s, false);
        // 318 ends the WHOIS reply. Only after it does the lack of a 276 line mean that the server
        // saw no certificate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return debugShows(u" 318 tarvouser "_s); }, kWaitMs));
        EXPECT_EQ(debugShows(u" 276 tarvouser tarvouser :has client certificate fingerprint "_s +
                             Fingerprint(client.certificateFile)),
                  c.presented);
        // Looks for any 276 at all, so a certificate other than the expected one would be noticed
        // in the cases that present none.
        EXPECT_EQ(debugShows(u" 276 "_s), c.presented);
        m_session->Disconnect();
    }
    // Unset and set to nothing are different states, and isNull tells them apart, so the
    // environment ends up as it was.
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
    // Set for both cases, so the only difference between them is whether the server asks for the
    // certificate.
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
    // When asked, the session picks EXTERNAL and answers the server's "+" with its own "+", an
    // empty response, because the certificate already says who it is. When not asked, the same
    // offer is declined with CAP END, since the server has no certificate to go by.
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
        // Has to come before the handshake, as the request for a certificate is part of it.
        if (c.requested)
            tls.RequestClientCertificate();
        ASSERT_TRUE(tls.Handshake());
        // Confirms the setup from the server's side before SASL is judged. The get0 form lends the
        // pointer, so there is nothing to free.
        EXPECT_EQ(SSL_get0_peer_certificate(tls.Handle()) != nullptr, c.requested);
        QByteArray sent;
        const auto waitForSent = [&](const QByteArray& needle) {
            return QTest::qWaitFor(
                [&] {
                    pollfd ready{fd, POLLIN, 0};
                    char buffer[4096];
                    // SSL_pending is asked first because bytes already decrypted sit inside
                    // OpenSSL, where poll on the socket cannot see them. The zero timeout returns
                    // control to the event loop when nothing is waiting.
                    while (SSL_pending(tls.Handle()) > 0 || ::poll(&ready, 1, 0) > 0) {
                        const int n = SSL_read(tls.Handle(), buffer, sizeof buffer);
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
        // Negotiation must end exactly once on each connection, whether or not a login took place.
        EXPECT_EQ(sent.count("CAP END"), 1);
        m_session->Disconnect();
    }
    if (oldStore.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", oldStore);
}

} // namespace
