#include "RealNetworkFixture.h"
#include "ScopedEnvironment.h"
#include "TestCertificates.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 30000;

// A real network with a TLS port whose certificate the test authority
// signed, and a policy of secure connections for "localhost".
class Ircv3StsTest : public Ircv3NetworkTest
{
protected:
    void BeforeStart() override
    {
        ASSERT_TRUE(m_certificates.Create()) << m_certificates.Error().toStdString();
        m_store.emplace("SSL_CERT_FILE", m_certificates.CaFile());
        m_server.ServeTlsWithSts(m_certificates.Server().certificateFile,
                                 m_certificates.Server().keyFile, "localhost", 300);
    }

    bool DebugShows(const QString& needle) const
    {
        return Texts(DebugText()).join(u'\n').contains(needle);
    }

    CTestCertificates m_certificates;
    std::optional<CScopedEnvironment> m_store;
};

// The plain port sends the client to TLS, the TLS port's policy is kept,
// and the next start goes to TLS at once.
TEST_F(Ircv3StsTest, UpgradedRememberedAndUsedAtTheNextStart)
{
    const QString tlsPort = QString::number(m_server.TlsPort());
    const QByteArray ini =
        "Server = localhost\r\nServerPort = " + QByteArray::number(m_server.Port()) + "\r\n";
    Start(ini);
    m_session->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DebugShows(u" 001 "_s); }, kWaitMs))
        << Texts(DebugText()).join(u'\n').toStdString() << m_server.Log().toStdString();
    EXPECT_TRUE(
        Texts(StatusText())
            .contains(
                u"Using TLS on port %1: this server asks for secure connections."_s.arg(tlsPort)));
    EXPECT_TRUE(DebugShows(u"Connecting to localhost:%1 (secure)..."_s.arg(tlsPort)));
    const QByteArray policy = m_folder.Read(u"sts.txt"_s);
    EXPECT_TRUE(policy.contains("\nlocalhost " + tlsPort.toLatin1() + ' ')) << policy.toStdString();
    m_session->Disconnect();
    Stop();

    Start(ini);
    m_session->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return DebugShows(u" 001 "_s); }, kWaitMs));
    EXPECT_FALSE(DebugShows(u"Connecting to localhost:%1..."_s.arg(m_server.Port())));
    EXPECT_TRUE(DebugShows(u"Connecting to localhost:%1 (secure)..."_s.arg(tlsPort)));
    m_session->Disconnect();
}

} // namespace
