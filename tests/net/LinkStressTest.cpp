#include "CRawServer.h"
#include "CServerLink.h"
#include "CSettings.h"
#include "ConnectionHelpers.h"
#include "ISessionHost.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 60000;
const QString kStuck = u"Thread stuck, terminating..."_s;

// Stands for the session: records the hand-overs and, as the session does,
// answers PING from inside the hand-over and disconnects when the link ends.
class CRecordingHost : public ISessionHost
{
public:
    void ShowConnectionMessage(const QString& text) override { messages << text; }
    void ShowSentLine(const QString&) override {}
    void ShowNotConnected() override { messages << u"Not connected!"_s; }
    void LinesReceived(const QStringList& received) override
    {
        for (const QString& line : received) {
            lines << line;
            if (line.startsWith(u"PING :"_s))
                link->SendLine(u"PONG "_s + line.mid(6));
        }
    }
    void KeepAliveDue() override {}
    bool AskUntrustedIssuer() override { return false; }
    void ConnectionEnded() override { link->Disconnect(); }

    CServerLink* link = nullptr;
    QStringList messages;
    QStringList lines;
};

class LinkStressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        theSettings.Codepage = 65001;
        m_host.link = &m_link;
    }

    // As the session does when it goes, so no worker outlives the test.
    void TearDown() override { m_link.Disconnect(); }

    CRecordingHost m_host;
    CServerLink m_link{m_host};
};

QByteArray FloodLine(int index)
{
    // Every thousandth line wants an answer, sent by the UI thread while the
    // worker goes on reading the same connection.
    if (index % 1000 == 999)
        return "PING :p" + QByteArray::number(index) + "\r\n";
    return ":bob!b@h PRIVMSG #f :line " + QByteArray::number(index) + "\r\n";
}

TEST_F(LinkStressTest, FloodArrivesWholeAndInOrder)
{
    constexpr int kLines = 20000;
    CRawServer server;
    m_link.Connect(LoopbackParams(server.Port()));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ReadUntil(peer, "Real Name\r\n");

    QByteArray flood;
    QByteArray pongs;
    for (int i = 0; i < kLines; ++i) {
        flood += FloodLine(i);
        if (i % 1000 == 999)
            pongs += "PONG p" + QByteArray::number(i) + "\r\n";
    }
    // Odd-sized writes, so lines are cut across reads.
    std::jthread writer([&] {
        for (qsizetype at = 0; at < flood.size();) {
            const ssize_t n = ::send(peer, flood.constData() + at,
                                     std::min<qsizetype>(997, flood.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += n;
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_host.lines.size() >= kLines; }, kWaitMs))
        << m_host.lines.size() << " lines";
    writer.join();

    ASSERT_EQ(m_host.lines.size(), kLines);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(m_host.lines.at(i).toUtf8() + "\r\n", FloodLine(i)) << "line " << i;
    EXPECT_EQ(ReadUntil(peer, "PONG p" + QByteArray::number(kLines - 1) + "\r\n"), pongs);
    EXPECT_EQ(m_host.messages.size(), 3) << m_host.messages.join(u'|').toStdString();
    EXPECT_TRUE(m_link.IsWorkerActive());
}

qsizetype EntriesIn(const char* folder)
{
    qsizetype count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// The next connection that really talks: a connection left in the backlog
// by an earlier attempt that was stopped at once is closed and skipped.
int AcceptLive(CRawServer& server)
{
    for (;;) {
        const int fd = server.Accept();
        if (fd < 0)
            return -1;
        pollfd readable{fd, POLLIN, 0};
        char first = 0;
        if (::poll(&readable, 1, kWaitMs) > 0 && ::recv(fd, &first, 1, MSG_PEEK) > 0)
            return fd;
        server.Drop(fd);
    }
}

enum class EStop { AtOnce, Registered, InHandshake };

// Connect and Disconnect against one listener, stopping the worker before it
// has a socket, while it idles after registering, and inside a TLS handshake
// the server never answers. Every worker must end: no thread and no
// descriptor may stay behind.
TEST_F(LinkStressTest, ConnectDisconnectCyclesLeaveNothingBehind)
{
    constexpr int kCycles = 200;
    // No handshake gets as far as the certificate: an empty trust store
    // spares reading the system's for every attempt.
    const CScopedEnvironment trust("SSL_CERT_FILE", u"/dev/null"_s);
    CRawServer server(64);
    qint64 slowest = 0;
    const auto cycle = [&](int i) {
        const auto stop = static_cast<EStop>(i % 3);
        m_link.Connect(LoopbackParams(server.Port(), stop == EStop::InHandshake));
        int peer = -1;
        if (stop != EStop::AtOnce) {
            peer = AcceptLive(server);
            ASSERT_GE(peer, 0) << "cycle " << i;
            if (stop == EStop::Registered)
                ReadUntil(peer, "Real Name\r\n");
        }
        QElapsedTimer timer;
        timer.start();
        m_link.Disconnect();
        slowest = std::max(slowest, timer.elapsed());
        if (peer >= 0)
            server.Drop(peer);
        // The worker's last posts hold its state until the event loop runs.
        QCoreApplication::processEvents();
    };

    // One round first, so that what the libraries set up once is counted in.
    for (int i = 0; i < 3; ++i)
        cycle(i);
    ASSERT_FALSE(HasFatalFailure());
    const qsizetype threads = EntriesIn("/proc/self/task");
    const qsizetype descriptors = EntriesIn("/proc/self/fd");

    for (int i = 0; i < kCycles && !HasFatalFailure(); ++i)
        cycle(i);
    QCoreApplication::processEvents();

    EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
    EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptors);
    EXPECT_FALSE(m_host.messages.contains(kStuck));
    // Far below the five seconds after which a worker is abandoned.
    EXPECT_LT(slowest, 4000);
}

} // namespace
