#include "CChannelWindow.h"
#include "CRawServer.h"
#include "SessionFixture.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 60000;

// A server that sends everything a broken or hostile peer might: the session
// must keep every good line, stay bounded and send nothing of its own making.
class HostileServerTest : public SessionTest
{
protected:
    // Reads what the client sends without blocking the event loop.
    QByteArray& Drain(int fd)
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_sent.append(buffer, n);
        return m_sent;
    }

    CTextWindow* Channel() const
    {
        auto* window = m_session->FindChatWindow(u"#h"_s);
        return window ? window->findChild<CTextWindow*>() : nullptr;
    }

    // Connects to a server that sends burst and then ends the stream, and
    // waits until the session has handled all of it.
    void Serve(const QByteArray& burst)
    {
        CRawServer server;
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = server.Port();
        theSettings.Logging = 0;
        m_session->Connect();
        int peer = -1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));

        // The burst goes out from its own thread: the client only reads on while
        // this thread keeps handling what it hands over.
        std::thread sender([peer, &burst] {
            for (qsizetype done = 0; done < burst.size();) {
                const ssize_t n =
                    ::send(peer, burst.constData() + done,
                           static_cast<std::size_t>(burst.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += n;
            }
            // An orderly end of the stream; closing with unread input would reset
            // the connection and drop what is still in flight.
            ::shutdown(peer, SHUT_WR);
        });
        const bool ended = QTest::qWaitFor(
            [&] {
                Drain(peer);
                return Texts(StatusText()).contains(u"Disconnected."_s);
            },
            kWaitMs);
        sender.join();
        ASSERT_TRUE(ended);
        Drain(peer);
    }

    QByteArray m_sent;
};

QByteArray HostileBurst()
{
    QByteArray burst = ":irc.test 001 tarvouser :Welcome\r\n:tarvouser!t@h JOIN :#h\r\n";
    burst += ":bob!b@h PRIVMSG #h :" + QByteArray(10 * 1024 * 1024, 'A') + "\r\n";
    static constexpr char kWithZero[] = ":bob!b@h PRIVMSG #h :before\0after\r\n";
    burst += QByteArray(kWithZero, sizeof kWithZero - 1);
    burst += ":bob!b@h PRIVMSG #h :\xff\xfe not utf-8 \xc3\r\n";
    for (int i = 0; i < 100000; i += 40) {
        QByteArray names = ":irc.test 353 tarvouser = #h :";
        for (int k = i; k < i + 40; ++k)
            names += (k % 10 == 0 ? "@" : "") + QByteArray("n") + QByteArray::number(k) + ' ';
        burst += names + "\r\n";
    }
    burst += ":irc.test 366 tarvouser #h :End of NAMES list\r\n";
    burst += ":bob!b@h PRIVMSG tarvouser :\x01PING 123\rQUIT :owned\x01\r\n";
    for (int i = 0; i < 5000; ++i) {
        burst += ":j" + QByteArray::number(i) + "!u@h JOIN :#h\r\n";
        burst += ":j" + QByteArray::number(i) + "!u@h PART #h :bye\r\n";
    }
    burst += "PING :still-alive\r\n";
    burst += ":bob!b@h PRIVMSG #h :marker after the bad lines\r\n";
    burst += ":bob!b@h PRIVMSG #h :cut in the mid";
    return burst;
}

TEST_F(HostileServerTest, KeepsEveryGoodLineAndSendsNothingOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Serve(HostileBurst()));

    const CTextWindow* channel = Channel();
    ASSERT_NE(channel, nullptr);
    const QStringList shown = Texts(channel);
    EXPECT_TRUE(shown.filter(u"marker after the bad lines"_s).size() == 1) << shown.size();
    EXPECT_TRUE(shown.filter(u"before"_s).size() == 1);
    EXPECT_TRUE(shown.filter(u"not utf-8"_s).size() == 1);
    EXPECT_TRUE(shown.filter(u"cut in the mid"_s).isEmpty());
    EXPECT_TRUE(Texts(DebugText()).contains(u"[>>] PONG still-alive"_s));

    // Only what the protocol sends: registration, the CTCP answer, the PONG,
    // and the keep-alive when the burst takes long (as under a thread checker).
    const QByteArray keepAlive = "PING :" + theSettings.Server.toUtf8();
    for (const QByteArray& line : m_sent.split('\n')) {
        const QByteArray command = line.trimmed().split(' ').first();
        if (!command.isEmpty()) {
            EXPECT_TRUE(command == "CAP" || command == "NICK" || command == "USER" ||
                        command == "NOTICE" || command == "PONG" || line.trimmed() == keepAlive)
                << line.toStdString();
        }
    }
    EXPECT_TRUE(m_sent.contains("PONG still-alive\r\n"));
    EXPECT_FALSE(m_sent.contains("\nQUIT"));
}

// One nick listed 100 000 times over the replies of one NAMES is one member
// found at once; a flood of 60 KB lines leaves Debug's copy of them within
// its bounds while the channel keeps every line.
TEST_F(HostileServerTest, RepeatedNamesAndLongLinesStayBounded)
{
    QByteArray burst = ":irc.test 001 tarvouser :Welcome\r\n:tarvouser!t@h JOIN :#h\r\n";
    burst += ":irc.test 353 tarvouser = #h :@Dup alice\r\n";
    for (int reply = 0; reply < 250; ++reply)
        burst += ":irc.test 353 tarvouser = #h :" + QByteArray("dup +DUP ").repeated(200) + "\r\n";
    burst += ":irc.test 366 tarvouser #h :End of NAMES list\r\n";
    constexpr int kLongLines = 700;
    const QByteArray body(60000, 'x');
    for (int i = 0; i < kLongLines; ++i)
        burst += ":bob!b@h PRIVMSG #h :" + QByteArray::number(i) + ' ' + body + "\r\n";
    burst += ":bob!b@h PRIVMSG #h :marker after the long lines\r\n";
    ASSERT_NO_FATAL_FAILURE(Serve(burst));

    auto* channel = qobject_cast<CChannelWindow*>(m_session->FindChatWindow(u"#h"_s));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->MemberNicks(), (QStringList{u"Dup"_s, u"alice"_s}));
    ASSERT_NE(channel->FindMember(u"dup"_s), nullptr);
    EXPECT_EQ(channel->FindMember(u"dup"_s)->prefixModes, 1u);
    EXPECT_EQ(Texts(Channel()).filter(u" xxxxxxxx"_s).size(), kLongLines);

    const CLineBuffer& debug = DebugText()->Lines();
    EXPECT_LE(debug.StoredBytes(), CTextWindow::kDebugBytes);
    EXPECT_LT(debug.MemoryUsed(), CTextWindow::kDebugBytes + 1024 * 1024);
    EXPECT_LT(debug.Count(), kLongLines);
    EXPECT_TRUE(Texts(DebugText()).filter(u"marker after the long lines"_s).size() == 1);
}

// What a server tells of users the user shares no channel with, or of
// members that come and go, leaves no state behind; a member's stays.
TEST_F(HostileServerTest, MemberStatesStayWithinTheMembers)
{
    const QByteArray caps = "away-notify account-notify extended-join account-tag chghost setname";
    QByteArray burst = ":irc.test CAP * LS :" + caps + "\r\n:irc.test CAP * ACK :" + caps + "\r\n";
    burst += ":irc.test 001 tarvouser :Welcome\r\n:tarvouser!t@h JOIN #h * :Me\r\n";
    burst += ":irc.test 353 tarvouser = #h :@tarvouser bob\r\n:irc.test 366 tarvouser #h :End\r\n";
    for (int i = 0; i < 5000; ++i) {
        const QByteArray n = "n" + QByteArray::number(i) + "!u@h ";
        burst += ":" + n + "AWAY :gone\r\n:" + n + "ACCOUNT acct\r\n:" + n + "CHGHOST u h2\r\n";
        burst += ":" + n + "SETNAME :Name\r\n@account=a :" + n + "PRIVMSG #h :hi\r\n";
        const QByteArray j = "j" + QByteArray::number(i) + "!u@h ";
        burst += ":" + j + "JOIN #h acct :Name\r\n:" + j + "AWAY :gone\r\n:" + j + "PART #h\r\n";
    }
    burst += ":bob!b@h AWAY :gone\r\n";
    ASSERT_NO_FATAL_FAILURE(Serve(burst));

    EXPECT_EQ(m_session->MemberStates().Count(), 1);
    ASSERT_NE(m_session->MemberStates().Find(u"BOB"_s), nullptr);
    EXPECT_TRUE(m_session->MemberStates().Find(u"BOB"_s)->away);
    EXPECT_TRUE(Texts(StatusText()).filter(u"Unknown command"_s).isEmpty());
}

// A server that PINGs more often than the pace lets lines go: every PING is
// answered at once, and the queued lines still go, one per interval, in
// their order.
TEST_F(HostileServerTest, PingsFasterThanThePaceNeverStarveQueuedLines)
{
    using namespace std::chrono_literals;
    CRawServer server;
    Start();
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = server.Port();
    m_session->Link().SetPacing(1, 250ms);
    m_session->Connect();
    int peer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Drain(peer).contains("USER "); }, kWaitMs));
    const QByteArray welcome = ":irc.test 001 tarvouser :Welcome\r\n";
    ASSERT_EQ(::send(peer, welcome.constData(), welcome.size(), MSG_NOSIGNAL), welcome.size());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Texts(StatusText()).contains(u"Welcome"_s); }, kWaitMs));

    std::atomic<bool> stop = false;
    std::thread pinger([&stop, peer] {
        for (int n = 0; !stop; ++n) {
            const QByteArray ping = "PING :p" + QByteArray::number(n) + "\r\n";
            if (::send(peer, ping.constData(), ping.size(), MSG_NOSIGNAL) != ping.size())
                return;
            std::this_thread::sleep_for(100ms);
        }
    });
    for (int i = 1; i <= 6; ++i)
        m_session->SendLine(u"PRIVMSG #h :queued %1"_s.arg(i));
    const bool allSent =
        QTest::qWaitFor([&] { return Drain(peer).contains("PRIVMSG #h :queued 6\r\n"); }, kWaitMs);
    stop = true;
    pinger.join();
    ASSERT_TRUE(allSent);
    qsizetype at = 0;
    for (int i = 1; i <= 6; ++i) {
        at = m_sent.indexOf("PRIVMSG #h :queued " + QByteArray::number(i) + "\r\n", at);
        EXPECT_GE(at, 0) << i;
    }
    EXPECT_TRUE(m_sent.contains("PONG p5\r\n"));
}

} // namespace
