#include "CRawServer.h"
#include "SessionFixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 60000;
// How soon a PING behind a flood is answered: a quarter of a second in a
// release build, up to three under the address checker on a busy machine;
// the thread checker slows everything down several times more.
#ifdef __SANITIZE_THREAD__
constexpr int kPongWithinMs = 30000;
#else
constexpr int kPongWithinMs = 10000;
#endif

// A server that abuses the capability talk, against a real session.
class SessionCapsTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = m_server.Port();
        theSettings.Logging = 0;
        m_session->Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return (m_peer = m_server.Accept(10)) >= 0; }, kWaitMs));
    }

    void TearDown() override
    {
        // A send still blocked on a client that stopped reading ends here.
        if (m_peer >= 0)
            ::shutdown(m_peer, SHUT_RDWR);
        if (m_sender.joinable())
            m_sender.join();
        SessionTest::TearDown();
    }

    // Sends from its own thread, so the client reads on while this thread
    // handles what it hands over.
    void Send(QByteArray bytes)
    {
        m_sender = std::thread([peer = m_peer, bytes = std::move(bytes)] {
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n =
                    ::send(peer, bytes.constData() + done,
                           static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
        });
    }

    QByteArray& Drain()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_sent.append(buffer, n);
        return m_sent;
    }

    // Lines of distinct names, about size bytes in all.
    static QByteArray CapLines(const QByteArray& head, qsizetype size)
    {
        QByteArray lines;
        QByteArray names;
        for (int k = 0; lines.size() < size; ++k) {
            names += 'c' + QByteArray::number(k) + ' ';
            if (names.size() >= 400) {
                lines += head + names + "\r\n";
                names.clear();
            }
        }
        return lines;
    }

    CRawServer m_server;
    int m_peer = -1;
    std::thread m_sender;
    QByteArray m_sent;
};

// Acknowledgements nobody asked for cost no more than any other line: the
// PING behind a megabyte of them is answered at once.
TEST_F(SessionCapsTest, UnrequestedAcksDoNotHoldUpThePing)
{
    QElapsedTimer clock;
    clock.start();
    Send(":irc.test 001 tarvouser :Welcome\r\n" + CapLines(":irc.test CAP * ACK :", 1 << 20) +
         "PING :after-acks\r\n");
    // Took 43 s when each name was checked against all earlier ones.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Drain().contains("PONG after-acks\r\n"); }, kPongWithinMs))
        << clock.elapsed() << " ms";
    EXPECT_TRUE(m_session->Caps().Acknowledged().isEmpty());
}

// A listing without end keeps nothing that grows with it, and its last line
// still asks for what was found early on.
TEST_F(SessionCapsTest, EndlessListingHoldsNothing)
{
    Send(":irc.test CAP * LS * :server-time\r\n" + CapLines(":irc.test CAP * LS * :", 1 << 20) +
         ":irc.test CAP * LS :multi-prefix\r\n");
    qsizetype held = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            held = std::max(held, m_session->Caps().HeldBytes());
            return Drain().contains("CAP REQ");
        },
        kWaitMs));
    EXPECT_LE(held, 4096);
    EXPECT_EQ(m_session->Caps().HeldBytes(), 0);
    EXPECT_TRUE(m_sent.contains("\r\nCAP REQ :server-time\r\n")) << m_sent.toStdString();
}

} // namespace
