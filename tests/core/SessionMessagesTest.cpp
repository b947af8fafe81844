#include "CRawServer.h"
#include "SServerLine.h"
#include "SessionFixture.h"

#include <QDirIterator>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// A real session against a scripted peer that offers echo-message, batch
// and MONITOR as a server would.
class SessionMessagesTest : public SessionTest
{
protected:
    // Registers with caps acknowledged; the notify list is notify.
    void Register(const QByteArray& caps, const QByteArray& notify = {})
    {
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_server.Port()) +
              "\r\nLogging = 1\r\nNotifyList = " + notify + "\r\n");
        m_session->Connect();
        m_peer = m_server.Accept();
        ASSERT_GE(m_peer, 0);
        ASSERT_TRUE(WaitForSent("USER "));
        Send(":srv CAP * LS :" + caps + "\r\n");
        ASSERT_TRUE(WaitForSent("CAP REQ :" + caps + "\r\n")) << m_sent.toStdString();
        Send(":srv CAP * ACK :" + caps + "\r\n");
        ASSERT_TRUE(WaitForSent("CAP END\r\n"));
        Send(":irc.test 001 tarvouser :Welcome\r\n:tarvouser!t@h JOIN :#e\r\n"
             ":irc.test 353 tarvouser = #e :tarvouser bob carol\r\n"
             ":irc.test 366 tarvouser #e :End\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#e"_s) != nullptr; }, kWaitMs));
    }

    void Send(const QByteArray& bytes)
    {
        ASSERT_EQ(::send(m_peer, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }

    bool WaitForSent(const QByteArray& needle)
    {
        return QTest::qWaitFor(
            [&] {
                char buffer[4096];
                for (ssize_t n; (n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                    m_sent.append(buffer, n);
                return m_sent.contains(needle);
            },
            kWaitMs);
    }

    bool WaitForStatus(const QString& text)
    {
        return QTest::qWaitFor([&] { return Texts(StatusText()).contains(text); }, kWaitMs);
    }

    // Every log file's bytes.
    QByteArray Logs() const
    {
        QByteArray all;
        QDirIterator files(m_folder.Path() + u"/logs"_s, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    CRawServer m_server;
    int m_peer = -1;
    QByteArray m_sent;
};

// Typed text is shown and logged once, when the server echoes it, with the
// server's time and no activity on a window the user has left; a line the
// server refuses is never shown as said.
TEST_F(SessionMessagesTest, OwnMessageShownOnceWhenEchoed)
{
    ASSERT_NO_FATAL_FAILURE(Register("server-time echo-message"));
    m_sessions->ExecuteCommand(u"hello there"_s, false);
    m_sessions->ExecuteCommand(u"refused line"_s, false);
    ASSERT_TRUE(WaitForSent("PRIVMSG #e :refused line\r\n"));
    CChannelWindow* channel = ChannelWindow(u"#e"_s);
    EXPECT_TRUE(Texts(channel).filter(u"hello there"_s).isEmpty());

    m_sessions->ShowWindow(m_session->StatusWindow());
    const QString echo = u"@time=2001-02-03T04:05:06.000Z :tarvouser!t@h PRIVMSG #e :hello there"_s;
    Send(echo.toUtf8() + "\r\n:irc.test 404 tarvouser #e :Cannot send to channel\r\n");
    ASSERT_TRUE(WaitForStatus(u"Cannot send to channel"_s));

    const QStringList shown = Texts(channel);
    EXPECT_EQ(shown.filter(u"<tarvouser> hello there"_s).size(), 1)
        << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.filter(u"refused line"_s).isEmpty());
    const CLineBuffer& lines = channel->TextView()->Lines();
    EXPECT_EQ(lines.Time(lines.Count() - 1), SServerLine::Parse(echo).ServerTime());
    EXPECT_EQ(channel->Activity(), 0);
    m_session->Disconnect();
    EXPECT_EQ(Logs().count("<tarvouser> hello there"), 1);
    EXPECT_FALSE(Logs().contains("refused line"));
}

// A message to the name of Status or Debug, in any case, is that window's: a
// system window takes no message, and no query opens. One from a nick named
// like Debug goes to Debug, as one named like Status goes to Status.
TEST_F(SessionMessagesTest, MessagesNamingASystemWindowOpenNoQuery)
{
    ASSERT_NO_FATAL_FAILURE(Register("server-time"));
    const QStringList windows = Names();
    Send(":bob!b@h PRIVMSG Status :to status\r\n:bob!b@h PRIVMSG debug :to debug\r\n"
         ":bob!b@h PRIVMSG DEBUG :to DEBUG\r\n:bob!b@h NOTICE Debug :notice to debug\r\n"
         ":Debug!d@h PRIVMSG tarvouser :from debug\r\n:irc.test 372 tarvouser :marker\r\n");
    ASSERT_TRUE(WaitForStatus(u"marker"_s));
    EXPECT_EQ(Names(), windows);
    const QStringList shown = Texts(StatusText()) + Texts(DebugText());
    EXPECT_TRUE(shown.filter(u"<bob>"_s).isEmpty()) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.filter(u"-bob"_s).isEmpty()) << shown.join(u'\n').toStdString();
    EXPECT_EQ(Texts(DebugText()).filter(u"<Debug>"_s), QStringList{u"<Debug> from debug"_s});
}

// A netsplit cut short by the end of the connection shows what arrived, in
// the channel that stays for the reconnect.
TEST_F(SessionMessagesTest, NetsplitCutShortIsShownAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(Register("batch"));
    Send("BATCH +s netsplit irc.a irc.b\r\n@batch=s :bob!b@h QUIT :irc.a irc.b\r\n"
         "@batch=s :carol!c@h QUIT :irc.a irc.b\r\n");
    CChannelWindow* channel = ChannelWindow(u"#e"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->MemberNicks().size() == 1; }, kWaitMs));
    EXPECT_TRUE(Texts(channel).filter(u"Netsplit"_s).isEmpty());
    ::shutdown(m_peer, SHUT_RDWR);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Texts(channel).filter(u"Netsplit"_s).isEmpty(); }, kWaitMs));
    EXPECT_EQ(Texts(channel).filter(u"Netsplit"_s),
              QStringList{u"* Netsplit irc.a <-> irc.b: 2 quits: bob, carol"_s});
}

// With MONITOR the list goes to the server after the welcome, the keep-alive
// asks ISON only about the name beyond the limit (PING once none is left),
// and /notify changes follow on the server.
TEST_F(SessionMessagesTest, MonitorTakesOverTheNotifyList)
{
    ASSERT_NO_FATAL_FAILURE(Register("server-time", "alice bob"));
    Send(":irc.test 005 tarvouser MONITOR=1 :are supported\r\n");
    ASSERT_TRUE(WaitForSent("MONITOR + alice\r\n"));
    Send(":irc.test 730 tarvouser :alice!a@h\r\n");
    ASSERT_TRUE(WaitForStatus(u"* alice has connected IRC"_s));

    m_session->SendKeepAlive();
    ASSERT_TRUE(WaitForSent("ISON bob \r\n")) << m_sent.toStdString();
    m_sessions->ExecuteCommand(u"/unnotify bob"_s, false);
    m_session->SendKeepAlive();
    ASSERT_TRUE(WaitForSent("PING :127.0.0.1\r\n")) << m_sent.toStdString();
    m_sessions->ExecuteCommand(u"/unnotify alice"_s, false);
    ASSERT_TRUE(WaitForSent("MONITOR - alice\r\n"));

    Send(":irc.test 731 tarvouser :alice\r\n:irc.test 372 tarvouser :marker\r\n");
    ASSERT_TRUE(WaitForStatus(u"marker"_s));
    EXPECT_FALSE(Texts(StatusText()).contains(u"* alice has left IRC"_s));
}

// A window the user sees must be shown for real, and a shown window paints
// through Qt's own thread pool, which the thread checker cannot follow: these
// run outside its suites, as the mention tests do.
class ReadMarksShownTest : public SessionMessagesTest
{
protected:
    // Registered with read marks, #e shown in the active window: the user
    // sees its lines, and a mark goes out at once.
    void WatchChannel()
    {
        ASSERT_NO_FATAL_FAILURE(Register("server-time draft/read-marker"));
        m_session->SetReadMarkDelay(std::chrono::milliseconds(0));
        m_container->show();
        m_container->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_container.get()));
        m_sessions->ShowWindow(ChannelWindow(u"#e"_s));
    }
};

// Read marks go both ways: what the user saw here goes to the server once,
// and what was read on another device is no longer new here, nor does a
// line read there raise anything.
TEST_F(ReadMarksShownTest, BothWays)
{
    ASSERT_NO_FATAL_FAILURE(WatchChannel());

    Send("@time=2026-12-16T10:00:01.000Z :bob!b@h PRIVMSG #e :one\r\n");
    ASSERT_TRUE(WaitForSent("MARKREAD #e timestamp=2026-12-16T10:00:01.000Z\r\n"));
    // The server tells every device, this one too: nothing goes back.
    Send("MARKREAD #e timestamp=2026-12-16T10:00:01.000Z\r\n");

    m_sessions->ShowWindow(m_session->StatusWindow());
    CChannelWindow* channel = ChannelWindow(u"#e"_s);
    Send("@time=2026-12-16T10:00:02.000Z :bob!b@h PRIVMSG #e :two\r\n"
         "@time=2026-12-16T10:00:03.000Z :bob!b@h PRIVMSG #e :three\r\n");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Texts(channel).contains(u"<bob> three"_s); }, kWaitMs));
    EXPECT_GT(channel->Activity(), 0);
    const CTextWindow* text = channel->TextView();
    const int two = static_cast<int>(Texts(channel).indexOf(u"<bob> two"_s));
    EXPECT_EQ(text->FirstNewLine(), two);

    Send("MARKREAD #e timestamp=2026-12-16T10:00:02.000Z\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->FirstNewLine() == two + 1; }, kWaitMs));
    EXPECT_GT(channel->Activity(), 0);
    Send("MARKREAD #e timestamp=2026-12-16T10:00:03.000Z\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->Activity() == 0; }, kWaitMs));
    EXPECT_EQ(text->FirstNewLine(), -1);

    // Played back later, a mention read elsewhere is no news.
    Send("@time=2026-12-16T10:00:02.500Z :carol!c@h PRIVMSG #e :tarvouser: late\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(channel).contains(u"<carol> tarvouser: late"_s); }, kWaitMs));
    EXPECT_EQ(channel->Activity(), 0);

    // Nothing newer than the server's mark: coming back sends nothing.
    m_sessions->ShowWindow(channel);
    Send("PING :sync\r\n");
    ASSERT_TRUE(WaitForSent("PONG sync\r\n"));
    EXPECT_EQ(m_sent.count("MARKREAD"), 1) << m_sent.toStdString();

    // A query asks for its own mark.
    Send(":dave!d@h PRIVMSG tarvouser :hi\r\n");
    ASSERT_TRUE(WaitForSent("MARKREAD dave\r\n"));
}

// Lines without the server's time are stamped with the local clock, far
// ahead of this server's: no mark comes of them, neither before the server
// told any time nor after, and each mark is a time the server gave.
TEST_F(ReadMarksShownTest, NeverAheadOfTheServersClock)
{
    ASSERT_NO_FATAL_FAILURE(WatchChannel());

    Send(":bob!b@h PRIVMSG #e :untimed first\r\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(ChannelWindow(u"#e"_s)).contains(u"<bob> untimed first"_s); }, kWaitMs));
    Send("@time=2001-02-03T04:05:06.000Z :bob!b@h PRIVMSG #e :timed\r\n");
    ASSERT_TRUE(WaitForSent("MARKREAD #e timestamp=2001-02-03T04:05:06.000Z\r\n"))
        << m_sent.toStdString();
    Send(":bob!b@h PRIVMSG #e :untimed again\r\n"
         "@time=2001-02-03T04:05:07.000Z :bob!b@h PRIVMSG #e :timed later\r\n");
    ASSERT_TRUE(WaitForSent("MARKREAD #e timestamp=2001-02-03T04:05:07.000Z\r\n"))
        << m_sent.toStdString();
    EXPECT_EQ(m_sent.count("MARKREAD"), 2) << m_sent.toStdString();
}

// Marks for a window the user has not, or that say nothing, change nothing
// and grow nothing.
TEST_F(SessionMessagesTest, ReadMarksFromAHostileServer)
{
    ASSERT_NO_FATAL_FAILURE(Register("server-time draft/read-marker"));
    m_sessions->ShowWindow(m_session->StatusWindow());
    CChannelWindow* channel = ChannelWindow(u"#e"_s);
    Send("@time=2026-12-16T10:00:02.000Z :bob!b@h PRIVMSG #e :two\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->Activity() > 0; }, kWaitMs));
    Send("MARKREAD #e *\r\n"
         "MARKREAD #e timestamp=never\r\n"
         "MARKREAD #e\r\n"
         "MARKREAD\r\n"
         "MARKREAD #nowhere timestamp=2030-01-01T00:00:00.000Z\r\n"
         "MARKREAD #e timestamp=2026-12-16T10:00:01.999Z\r\n"
         "PING :sync\r\n");
    ASSERT_TRUE(WaitForSent("PONG sync\r\n"));
    EXPECT_GT(channel->Activity(), 0);
    EXPECT_FALSE(m_sent.contains("MARKREAD"));
}

} // namespace
