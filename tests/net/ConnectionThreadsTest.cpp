/*
 * Checks how CConnection behaves when several threads use it and when its peer stalls. Open,
 * Receive or Send run on helper threads while the test thread aborts, closes or sends, and then
 * waits for their futures with a generous limit. Short waits that must time out first prove that a
 * call is really blocked before it is interrupted. Peers are raw listeners that never answer, echo
 * slowly or disconnect, optionally speaking TLS with certificates shared by all the tests. Abort
 * and an expired time limit must both surface as ordinary failures, with ECANCELED or ETIMEDOUT as
 * the error.
 */
#include "CConnection.h"
#include "CRawServer.h"
#include "ConnectionHelpers.h"
#include "IrcTestClient.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Certificates for the TLS cases; made once for the program.
const CTestCertificates& Certificates()
{
    // A local static is initialised once even when several threads arrive together. A failed
    // Create is not reported here; it shows through Error, which SetUp checks.
    static const std::unique_ptr<CTestCertificates> certificates = [] {
        auto made = std::make_unique<CTestCertificates>();
        made->Create();
        return made;
    }();
    return *certificates;
}

class ConnectionThreadsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with missing
    // certificates.
    void SetUp() override
    {
        ASSERT_TRUE(Certificates().Error().isEmpty()) << Certificates().Error().toStdString();
    }

    // Being a member, this is set before SetUp and the test body run. OpenSSL takes its default CA
    // file from this variable, which lets the client accept the test CA.
    CScopedEnvironment m_trust{"SSL_CERT_FILE", Certificates().CaFile()};
};

// Waits up to 20000 ms. The result is also true when the peer has hung up or failed, since poll
// reports those conditions unasked.
bool WaitReadable(int fd)
{
    pollfd readable{fd, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) > 0;
}

TEST_F(ConnectionThreadsTest, AbortStopsAConnectThatHangs)
{
    // A full accept queue makes the kernel drop the SYN: connect hangs.
    CRawServer listener(0);
    // Linux queues one connection even with a backlog of 0, so this client takes the only place
    // and has to stay connected for the whole test.
    CIrcTestClient filler;
    ASSERT_TRUE(filler.Connect(listener.Port()));
    CProgressLog progress;
    CConnection connection;
    // The future is declared after the objects its lambda refers to. Its destructor waits for the
    // thread and runs before theirs, so the thread never outlives them.
    auto opened = std::async(std::launch::async, [&] {
        return connection.Open("127.0.0.1", listener.Port(), progress.Callback(), false);
    });
    // A connect that had already ended would leave Abort nothing to interrupt, and the rest would
    // prove nothing.
    ASSERT_EQ(opened.wait_for(300ms), std::future_status::timeout) << "connect did not wait";

    connection.Abort();
    ASSERT_EQ(opened.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(progress.Lines(), (QStringList{kAddressIsIp, ConnectFailure(ECANCELED)}));
    // Abort ends the attempt but keeps the handle; giving it up is left to Close.
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
}

// ::1 with a full accept queue, so that a connect there hangs, and
// 127.0.0.1 listening on the same port.
class CHangingSixListeningFour
{
public:
    // Both sockets must bind the same port and listen before a try counts. A further socket then
    // connects to ::1 and occupies its accept queue, so that later connects there get no answer.
    CHangingSixListeningFour()
    {
        for (int tries = 0; tries < 20 && m_port == 0; ++tries) {
            Close();
            m_six = CRawServer::BindLoopback(AF_INET6, 0);
            const int port = m_six >= 0 ? CRawServer::PortOf(m_six) : 0;
            m_four = port != 0 ? CRawServer::BindLoopback(AF_INET, port) : -1;
            if (m_four >= 0 && ::listen(m_six, 0) == 0 && ::listen(m_four, 8) == 0)
                m_port = port;
        }
        // Opened only once the port is settled, and kept out of Close, which runs at the start of
        // each try.
        m_filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 six{};
        six.sin6_family = AF_INET6;
        six.sin6_addr = in6addr_loopback;
        six.sin6_port = htons(static_cast<std::uint16_t>(m_port));
        m_filled = ::connect(m_filler, reinterpret_cast<sockaddr*>(&six), sizeof six) == 0;
    }
    ~CHangingSixListeningFour()
    {
        Close();
        if (m_filler >= 0)
            ::close(m_filler);
    }
    CHangingSixListeningFour(const CHangingSixListeningFour&) = delete;
    CHangingSixListeningFour& operator=(const CHangingSixListeningFour&) = delete;

    // Gives 0 both when no common port was found and when the queue could not be filled, so one
    // check in the test covers either failure.
    int Port() const { return m_filled ? m_port : 0; }
    // A waiting connection makes the listening socket readable; the zero timeout only looks and
    // accepts nothing.
    bool FourReached() const
    {
        pollfd four{m_four, POLLIN, 0};
        return ::poll(&four, 1, 0) > 0;
    }

private:
    void Close()
    {
        for (int* fd : {&m_six, &m_four}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int m_six = -1;
    int m_four = -1;
    int m_filler = -1;
    int m_port = 0;
    bool m_filled = false;
};

// The time limit is shared: an address that hangs leaves time for the next.
TEST_F(ConnectionThreadsTest, AHangingAddressLeavesTimeForTheNext)
{
    CHangingSixListeningFour peer;
    ASSERT_NE(peer.Port(), 0);
    CProgressLog progress;
    CDualStackConnection connection;
    connection.SetTimeouts(600, CConnection::kSendStallMs);
    auto opened = std::async(std::launch::async, [&] {
        return connection.Open("localhost", peer.Port(), progress.Callback(), false);
    });
    ASSERT_EQ(opened.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(opened.get());
    EXPECT_TRUE(peer.FourReached());
    // Giving up on ::1 adds no failure line, because a later address succeeded.
    EXPECT_EQ(progress.Lines(),
              (QStringList{u"Resolved to [::1]..."_s, u"Resolved to 127.0.0.1..."_s}));
}

TEST_F(ConnectionThreadsTest, AbortStopsAllAddresses)
{
    CHangingSixListeningFour peer;
    ASSERT_NE(peer.Port(), 0);
    CProgressLog progress;
    CDualStackConnection connection;
    auto opened = std::async(std::launch::async, [&] {
        return connection.Open("localhost", peer.Port(), progress.Callback(), false);
    });
    // At this point Open is still held up by ::1, so the Abort below arrives before the second
    // address has had its turn.
    ASSERT_EQ(opened.wait_for(300ms), std::future_status::timeout) << "connect did not wait";

    connection.Abort();
    ASSERT_EQ(opened.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    EXPECT_FALSE(peer.FourReached());
    EXPECT_EQ(progress.Lines(),
              (QStringList{u"Resolved to [::1]..."_s, ConnectFailure(ECANCELED)}));
}

TEST_F(ConnectionThreadsTest, AbortStopsAHandshakeWithASilentServer)
{
    CRawServer listener;
    CProgressLog progress;
    CConnection connection;
    auto opened = std::async(std::launch::async, [&] {
        return connection.Open("127.0.0.1", listener.Port(), progress.Callback(), true, {}, 1);
    });
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    // Bytes from the client show that the TCP connect is over and the handshake has begun, so
    // Abort hits the handshake and not the connect.
    ASSERT_TRUE(WaitReadable(peer)) << "no ClientHello";
    ASSERT_EQ(opened.wait_for(100ms), std::future_status::timeout);

    connection.Abort();
    ASSERT_EQ(opened.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(opened.get());
    // An aborted handshake reads the same in the progress log as an aborted connect.
    EXPECT_EQ(progress.Lines(), (QStringList{kAddressIsIp, ConnectFailure(ECANCELED)}));
    EXPECT_TRUE(connection.Close());
}

TEST_F(ConnectionThreadsTest, AbortLastsUntilClose)
{
    CRawServer listener;
    CProgressLog progress;
    CConnection connection;
    // No Open is running yet. The request must be remembered and make the next Open fail before it
    // reports an address or creates a socket.
    connection.Abort();
    EXPECT_FALSE(connection.Open("127.0.0.1", listener.Port(), progress.Callback(), false));
    EXPECT_EQ(progress.Lines(), QStringList{ConnectFailure(ECANCELED)});
    EXPECT_FALSE(connection.IsOpen());

    // Close clears the remembered abort, and the same object can connect again.
    EXPECT_TRUE(connection.Close());
    EXPECT_TRUE(connection.Open("127.0.0.1", listener.Port(), {}, false));
    EXPECT_TRUE(SendText(connection, "NICK x\r\n"));
}

// The cases combine a plain or TLS connection with a stop by Abort or by Close.
struct SStopCase {
    const char* name;
    bool secure;
    bool close;
};

void PrintTo(const SStopCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StopReceiveTest : public ConnectionThreadsTest,
                        public ::testing::WithParamInterface<SStopCase>
{
};

// The session's disconnect runs on the user-interface thread while the worker
// waits in Receive.
TEST_P(StopReceiveTest, ReceiveReturnsPromptly)
{
    const SStopCase& c = GetParam();
    CRawServer listener;
    // Keeps the peer connected until the checks are done, so that Receive cannot end because the
    // other side went away.
    std::atomic<bool> release = false;
    std::jthread peer([&] {
        const int fd = listener.Accept();
        std::unique_ptr<CTlsPeer> tls;
        if (c.secure) {
            tls = std::make_unique<CTlsPeer>(fd, Certificates().Server());
            tls->Handshake();
        }
        while (!release)
            std::this_thread::sleep_for(5ms);
    });
    CConnection connection;
    ASSERT_TRUE(connection.Open("localhost", listener.Port(), {}, c.secure, {}, 2));
    auto received = std::async(std::launch::async, [&] {
        char buffer[1024];
        return connection.Receive(buffer, 1023);
    });
    // Shows that Receive is waiting when the stop arrives.
    EXPECT_EQ(received.wait_for(100ms), std::future_status::timeout);

    if (c.close)
        connection.Close();
    else
        connection.Abort();
    ASSERT_EQ(received.wait_for(kPatience), std::future_status::ready);
    // A local stop gives -1, which keeps it apart from the 0 that means the peer has closed.
    EXPECT_EQ(received.get(), -1);
    EXPECT_EQ(connection.IsOpen(), !c.close);
    EXPECT_FALSE(connection.HasData());
    char buffer[16];
    // Calls made after the stop must fail as well, without waiting for data that will not come.
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(connection.Send("x", 1), -1);
    // Without this the destructor of the peer thread would join a loop that never ends.
    release = true;
}

INSTANTIATE_TEST_SUITE_P(ConnectionAbort, StopReceiveTest,
                         ::testing::Values(SStopCase{"PlainAbort", false, false},
                                           SStopCase{"PlainClose", false, true},
                                           SStopCase{"TlsAbort", true, false},
                                           SStopCase{"TlsClose", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class SharedConnectionTest : public ConnectionThreadsTest,
                             public ::testing::WithParamInterface<bool>
{
};

constexpr int kLinesPerSender = 6;

// Builds 1048593 bytes for a one-digit index: 12 of command, letter, digit and space, 1048576 of
// filling, and the line end. The two senders' 12 lines make 12583116 bytes. The filling repeats
// the sender's letter, so a foreign piece inside a line is noticed.
QByteArray Line(char sender, int index)
{
    // Together far more than a loopback send buffer (about 4 MiB), so that
    // writes fill it and end part way through a line.
    return "PRIVMSG #t :" + QByteArray(1, sender) + QByteArray::number(index) + ' ' +
           QByteArray(1024 * 1024, sender) + "\r\n";
}

// Every line arrives whole; each sender's lines keep their order.
void ExpectWholeLines(const QByteArray& stream, const char* side)
{
    QList<QByteArray> lines = stream.split('\n');
    // Twelve lines that each end in a newline split into 13 pieces, the last of them empty.
    // Anything left in that last piece would be a cut line.
    ASSERT_EQ(lines.size(), 2 * kLinesPerSender + 1) << side << " got " << stream.size();
    EXPECT_TRUE(lines.takeLast().isEmpty());
    // The next index expected from A and from B. The two may alternate in any way, but each must
    // count up from 0.
    int next[2] = {0, 0};
    for (const QByteArray& line : lines) {
        // The command part fills positions 0 to 11, so the sender's letter stands at 12; a shorter
        // line gives '?' and fails the next check.
        const char sender = line.size() > 12 ? line[12] : '?';
        ASSERT_TRUE(sender == 'A' || sender == 'B') << line.left(40).toStdString();
        int& index = next[sender - 'A'];
        ASSERT_EQ(line + '\n', Line(sender, index)) << line.left(40).toStdString();
        ++index;
    }
}

// Lines from the worker and the user-interface thread at once, while the
// worker also receives: on the wire (and through the one TLS session) they
// never mix.
TEST_P(SharedConnectionTest, SendersNeverInterleaveWhileReceiving)
{
    const bool secure = GetParam();
    CRawServer listener;
    // Written by the peer thread alone and read here only after the join, so it needs no lock.
    QByteArray serverGot;
    std::jthread peer([&] {
        const int fd = listener.Accept();
        std::unique_ptr<CTlsPeer> tls;
        if (secure) {
            tls = std::make_unique<CTlsPeer>(fd, Certificates().Server());
            if (!tls->Handshake())
                return;
        }
        char buffer[65536];
        for (;;) {
            const int n = tls ? SSL_read(tls->Handle(), buffer, sizeof buffer)
                              : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
            if (n <= 0)
                return;
            serverGot.append(buffer, n);
            // A slow reader: the senders' writes fill up and end part way.
            std::this_thread::sleep_for(1ms);
            // The peer stops reading while its echo is blocked. MSG_NOSIGNAL turns a write to a
            // closed connection into an error instead of a signal.
            const bool echoed = tls ? SSL_write(tls->Handle(), buffer, n) == n
                                    : ::send(fd, buffer, n, MSG_NOSIGNAL) == n;
            if (!echoed)
                return;
        }
    });
    CConnection connection;
    ASSERT_TRUE(connection.Open("localhost", listener.Port(), {}, secure, {}, 2));
    qsizetype total = 0;
    // The exact size of all lines tells the echo reader when to stop, so the peer does not have to
    // close first.
    for (int i = 0; i < kLinesPerSender; ++i)
        total += Line('A', i).size() + Line('B', i).size();

    // Must run alongside the senders. If nobody took the echo, the peer would block in its write
    // and stop reading, and the senders would then stall too.
    auto echo = std::async(std::launch::async, [&] {
        QByteArray received;
        char buffer[1024];
        while (received.size() < total) {
            const int n = connection.Receive(buffer, 1023);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        return received;
    });
    auto sender = [&](char name) {
        // The name is captured by value, because the parameter is gone by the time the thread uses
        // it.
        return std::async(std::launch::async, [&connection, name] {
            for (int i = 0; i < kLinesPerSender; ++i)
                if (!SendText(connection, Line(name, i)))
                    return false;
            return true;
        });
    };
    auto first = sender('A');
    // Both senders start before either result is awaited; otherwise they would run one after the
    // other and never compete.
    auto second = sender('B');
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    ASSERT_EQ(echo.wait_for(kPatience), std::future_status::ready);
    const QByteArray echoed = echo.get();
    // Ends the peer's read loop. The join has to come afterwards, and only then is serverGot
    // complete.
    connection.Close();
    peer.join();

    ExpectWholeLines(serverGot, "server");
    ExpectWholeLines(echoed, "echo");
}

INSTANTIATE_TEST_SUITE_P(ConnectionSend, SharedConnectionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST_F(ConnectionThreadsTest, WritingToAClosedPeerRaisesNoSignal)
{
    // With the default action in place, a write that raised SIGPIPE would end the whole test
    // program.
    const CDefaultSigpipe sigpipe;
    CRawServer listener;
    CConnection connection;
    ASSERT_TRUE(connection.Open("127.0.0.1", listener.Port(), {}, false));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    listener.Drop(peer);

    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!connection.HasData() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    char buffer[16];
    // The peer's close is seen as 0 first, before the writes below turn it into an error.
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer), 0);
    int sent = 0;
    // The first writes may still succeed, since the kernel accepts bytes before it learns that the
    // peer is gone. The pauses give the reset time to arrive, over about half a second at most.
    for (int i = 0; i < 100 && sent >= 0; ++i) {
        sent = connection.Send("PING :x\r\n", 9);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(sent, -1);
    // Which of the two appears depends on when the reset arrives relative to the write.
    EXPECT_TRUE(connection.LastError() == EPIPE || connection.LastError() == ECONNRESET)
        << connection.LastError();
}

} // namespace

namespace {

// Nothing answers: the connect and the handshake each end after their limit
// as a failed connect, without anybody calling Abort.
TEST_F(ConnectionThreadsTest, ConnectAndHandshakeGiveUpAfterTheirLimit)
{
    CRawServer full(0);
    CIrcTestClient filler;
    ASSERT_TRUE(filler.Connect(full.Port()));
    // Nobody accepts here, yet the TCP connect succeeds through the backlog, so only the TLS
    // handshake is left without an answer.
    CRawServer silent;
    for (const bool secure : {false, true}) {
        // The plain round hangs in connect at the full queue, the secure one in the handshake.
        const int port = secure ? silent.Port() : full.Port();
        CProgressLog progress;
        CConnection connection;
        connection.SetTimeouts(300, CConnection::kSendStallMs);
        auto opened = std::async(std::launch::async, [&] {
            return connection.Open("127.0.0.1", port, progress.Callback(), secure, {}, 1);
        });
        ASSERT_EQ(opened.wait_for(kPatience), std::future_status::ready) << secure;
        EXPECT_FALSE(opened.get());
        EXPECT_EQ(connection.LastError(), ETIMEDOUT);
        // Both stages report the expiry with the same line, so a caller cannot tell from the log
        // which one ran out of time.
        EXPECT_EQ(progress.Lines(), (QStringList{kAddressIsIp, ConnectFailure(ETIMEDOUT)}));
        EXPECT_TRUE(connection.Close());
    }
}

// A peer that takes nothing: a write fails with ETIMEDOUT once no byte has
// gone for the limit, instead of waiting for ever.
TEST_F(ConnectionThreadsTest, SendGivesUpWhenThePeerTakesNothing)
{
    CRawServer listener;
    CConnection connection;
    // Only the limit for a stalled write is shortened; opening keeps its usual time.
    connection.SetTimeouts(CConnection::kOpenTimeoutMs, 300);
    ASSERT_TRUE(connection.Open("127.0.0.1", listener.Port(), {}, false));
    // The connection is accepted but never read, so the buffers on both sides fill up.
    ASSERT_GE(listener.Accept(), 0);
    const QByteArray line = "PRIVMSG #a :" + QByteArray(2000, 'x') + "\r\n";
    int sent = 0;
    // Each line has 2014 bytes, so 20000 of them would be about 40 MB, far more than loopback
    // buffers usually hold. The loop ends at the first failed write.
    for (int i = 0; i < 20000 && sent >= 0; ++i)
        sent = connection.Send(line.constData(), static_cast<int>(line.size()));
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(connection.LastError(), ETIMEDOUT);
    EXPECT_TRUE(connection.Close());
}

} // namespace
