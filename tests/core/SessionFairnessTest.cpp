/*
 * Measures how long one network's PING waits while another network floods the same program. The
 * test thread runs the event loop that serves both sessions, one thread sends the flood and
 * another sends PINGs and times the answers. The PONG to a PING placed behind the flood tells the
 * test that the flood has been worked through; only then is the pinger stopped and its slowest
 * time compared with the limit.
 */
#include "CRawServer.h"
#include "NetworkFiles.h"
#include "SessionFixture.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kFloodLines = 200000;
// What a user on the quiet network may wait for its server's PING to be
// answered. The checkers slow every line down several times.
#if defined(__SANITIZE_THREAD__)
constexpr auto kPongWithin = 3000ms;
#elif defined(__SANITIZE_ADDRESS__)
constexpr auto kPongWithin = 1000ms;
#else
constexpr auto kPongWithin = 200ms;
#endif

// send() may take only part of the bytes, so the rest is offered again. It blocks while the client
// reads too slowly, and a closed connection ends it quietly, as MSG_NOSIGNAL turns the signal into
// an error.
void SendAll(int peer, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(peer, bytes.constData() + done,
                                 static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

// Two networks on two loopback peers: the first floods, the second only
// sends its PINGs.
class SessionFairnessTest : public SessionTest
{
protected:
    // The shutdown comes first because the flood thread may be blocked in send(), and join() would
    // then wait for it without end.
    void TearDown() override
    {
        for (int peer : {m_flooder, m_quiet}) {
            if (peer >= 0)
                ::shutdown(peer, SHUT_RDWR);
        }
        if (m_floodThread.joinable())
            m_floodThread.join();
        SessionTest::TearDown();
    }

    // Accepts a network's connection and welcomes it.
    static int Welcome(CRawServer& server, const QByteArray& nick)
    {
        // Returns -1 when no connection came in time; the test asserts on that.
        int peer = -1;
        if (!QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs))
            return -1;
        SendAll(peer, ":srv 001 " + nick + " :Welcome\r\n");
        return peer;
    }

    CRawServer m_floodServer;
    CRawServer m_quietServer;
    int m_flooder = -1;
    int m_quiet = -1;
    std::thread m_floodThread;
};

// Both networks are connected and welcomed before the flood starts, so only the handling of lines
// is timed.
TEST_F(SessionFairnessTest, AFloodOnOneNetworkHoldsBackNoPongOfAnother)
{
    CSettings quiet;
    quiet.Server = u"127.0.0.1"_s;
    quiet.ServerPort = m_quietServer.Port();
    quiet.Nick1 = u"calm"_s;
    quiet.AutoConnect = 1;
    quiet.FloodProtection = 0;
    // Saved before Start(), so that the second session is there when the sessions are counted
    // below.
    ASSERT_TRUE(SaveNetworkFile(u"quiet"_s, quiet));
    Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_floodServer.Port()) +
          "\r\nNick1 = busy\r\nAutoConnect = 1\r\nLogging = 0\r\nFloodProtection = 0\r\n");
    ASSERT_EQ(m_sessions->Sessions().size(), 2u);
    m_flooder = Welcome(m_floodServer, "busy");
    m_quiet = Welcome(m_quietServer, "calm");
    ASSERT_GE(m_flooder, 0);
    ASSERT_GE(m_quiet, 0);
    CSession& calm = *m_sessions->FindSession(u"quiet"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Texts(calm.StatusWindow()).contains(u"Welcome"_s); },
                                kWaitMs));
    // Opens the channel window directly, as the raw server sends no JOIN, so the flood has a
    // window to go to.
    m_session->HandleServerLine(u":busy!u@h JOIN :#flood"_s);

    std::atomic<bool> flooding = true;
    m_floodThread = std::thread([&, peer = m_flooder] {
        QByteArray burst;
        for (int i = 0; i < kFloodLines; ++i) {
            burst += ":user" + QByteArray::number(i % 300) + "!u@h PRIVMSG #flood :line " +
                     QByteArray::number(i) + " of a flood that goes on and on\r\n";
            // Sends in blocks of a little over 64 KB instead of one call for each line, to keep
            // the client's input full.
            if (burst.size() > 64 * 1024) {
                SendAll(peer, burst);
                burst.clear();
            }
        }
        // Placed last on the same connection, so its PONG follows the handling of the lines before
        // it.
        SendAll(peer, burst + "PING :flood-done\r\n");
        flooding = false;
    });

    // PINGs from a thread of their own, timed there: the UI thread is the
    // one under test.
    std::atomic<bool> done = false;
    std::atomic<int> answered = 0;
    // Needs no atomic: only the pinger writes it, and the test reads it after the join.
    std::chrono::steady_clock::duration slowest{};
    std::thread pinger([&, peer = m_quiet] {
        QByteArray received;
        // A new token for each round keeps a late PONG from being taken for the answer to a newer
        // PING.
        for (int token = 0; !done; ++token) {
            const QByteArray ping = "PING :t" + QByteArray::number(token) + "\r\n";
            const QByteArray pong = "PONG t" + QByteArray::number(token) + "\r\n";
            const auto sent = std::chrono::steady_clock::now();
            SendAll(peer, ping);
            while (!received.contains(pong) && !done &&
                   std::chrono::steady_clock::now() - sent < 10s) {
                // Waits at most 5 ms at a time, so that a set done flag and the 10 second limit
                // are noticed soon.
                pollfd in{peer, POLLIN, 0};
                if (::poll(&in, 1, 5) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0)
                        received.append(buffer, n);
                }
            }
            // The round ended without its PONG, by done or by the limit; it is not counted and the
            // pinger stops.
            if (!received.contains(pong))
                break;
            slowest = std::max(slowest, std::chrono::steady_clock::now() - sent);
            ++answered;
            received.clear();
            std::this_thread::sleep_for(20ms);
        }
    });

    QByteArray floodEnd;
    // Reading the flooder's socket here also leaves the event loop free to handle lines between
    // polls.
    const bool floodHandled = QTest::qWaitFor(
        [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(m_flooder, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                floodEnd.append(buffer, n);
            return floodEnd.contains("PONG flood-done");
        },
        kWaitMs);
    // The pinger is stopped and joined before the first ASSERT, because leaving the test with a
    // thread still joinable would end the program.
    done = true;
    pinger.join();
    ASSERT_TRUE(floodHandled);
    EXPECT_FALSE(flooding);
    // Makes sure the slowest time rests on several measured rounds.
    EXPECT_GE(answered, 3);
    EXPECT_LE(slowest, kPongWithin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
    // The flood was handled, not dropped.
    const auto* flood =
        static_cast<const CChannelWindow*>(m_session->FindChannelWindow(u"#flood"_s));
    ASSERT_NE(flood, nullptr);
    EXPECT_EQ(flood->TextView()->Lines().Text(flood->TextView()->Lines().Count() - 1),
              u"<user"_s + QString::number((kFloodLines - 1) % 300) + u"> line "_s +
                  QString::number(kFloodLines - 1) + u" of a flood that goes on and on"_s);
}

} // namespace
