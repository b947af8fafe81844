#include "CRawServer.h"
#include "Log.h"
#include "SessionFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;
const QByteArray kHistoryCaps = "batch server-time message-tags draft/chathistory";
// The same, in the order the session asks for them.
const QByteArray kRequestedCaps = "server-time batch message-tags draft/chathistory";

// A scripted server offering history, against a real session: what the
// session asks and what it shows of the answers.
class ChatHistoryServerTest : public SessionTest
{
protected:
    void TearDown() override
    {
        if (m_peer >= 0)
            ::shutdown(m_peer, SHUT_RDWR);
        SessionTest::TearDown();
    }

    // Connected, history offered and the server's ISUPPORT words told.
    void Connect(const QByteArray& isupport = {})
    {
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.ServerPort = m_server.Port();
        theSettings.FloodProtection = 0;
        theSettings.Logging = 1;
        m_session->Reconnector().Policy().SetBase(100ms);
        m_session->Connect();
        ASSERT_NO_FATAL_FAILURE(Welcome(isupport));
    }

    void Welcome(const QByteArray& isupport = {})
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return (m_peer = m_server.Accept(10)) >= 0; }, kWaitMs));
        m_received.clear();
        ASSERT_TRUE(WaitFor("CAP LS 302\r\n"));
        Send(":srv CAP * LS :" + kHistoryCaps + "\r\n");
        ASSERT_TRUE(WaitFor("CAP REQ :" + kRequestedCaps + "\r\n"));
        Send(":srv CAP * ACK :" + kRequestedCaps + "\r\n");
        ASSERT_TRUE(WaitFor("CAP END\r\n"));
        Send(":srv 001 tarvouser :Welcome\r\n:srv 005 tarvouser CHANTYPES=# " + isupport +
             " :are supported\r\n:srv 376 tarvouser :End of MOTD\r\n");
    }

    // The server's side of the user's join of #a.
    void Joined()
    {
        Send(":tarvouser!t@h JOIN :#a\r\n:srv 353 tarvouser = #a :tarvouser bob\r\n"
             ":srv 366 tarvouser #a :End of NAMES\r\n");
    }

    // Sends without blocking the session that reads it.
    void Send(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::send(m_peer, bytes.constData() + done,
                       static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done += n;
            else
                QTest::qWait(1);
        }
    }

    bool WaitFor(const QByteArray& needle, int count = 1)
    {
        return QTest::qWaitFor(
            [&] {
                Read();
                return m_received.count(needle) >= count;
            },
            kWaitMs);
    }

    void Read()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_received.append(buffer, n);
    }

    // Every history request sent on this connection.
    QByteArrayList Requests()
    {
        Read();
        QByteArrayList requests;
        for (const QByteArray& line : m_received.split('\n')) {
            if (line.startsWith("CHATHISTORY "))
                requests << line.trimmed();
        }
        return requests;
    }

    // Waits until the session has handled everything sent before.
    bool Settled()
    {
        const QByteArray token = "p" + QByteArray::number(++m_pings);
        Send("PING :" + token + "\r\n");
        return WaitFor("PONG " + token + "\r\n");
    }

    static QByteArray Line(int second, const QByteArray& msgid, const QByteArray& rest,
                           const QByteArray& batch = {})
    {
        QByteArray tags =
            "@time=2026-01-02T03:04:" + QByteArray::number(second).rightJustified(2, '0') + ".000Z";
        if (!msgid.isEmpty())
            tags += ";msgid=" + msgid;
        if (!batch.isEmpty())
            tags += ";batch=" + batch;
        return tags + ' ' + rest + "\r\n";
    }

    CTextWindow* View() const
    {
        CChannelWindow* channel = ChannelWindow(u"#a"_s);
        return channel ? channel->TextView() : nullptr;
    }
    QStringList Shown() const { return Texts(ChannelWindow(u"#a"_s)); }
    QByteArray Log() const
    {
        FlushLogs();
        QFile file(LogFilePath(u"#a.log"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CRawServer m_server;
    int m_peer = -1;
    QByteArray m_received;
    int m_pings = 0;
};

// A new channel asks for its latest lines; the answer comes in order with
// the server's times, without the line already shown live, and is logged
// in that order before the lines after it.
TEST_F(ChatHistoryServerTest, NewChannelShowsItsLatestLinesOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Joined();
    ASSERT_TRUE(WaitFor("CHATHISTORY LATEST #a * 500\r\n"));
    Send(Line(30, "m3", ":bob!b@h PRIVMSG #a :live before the answer"));
    Send("BATCH +h1 chathistory #a\r\n" + Line(1, "m1", ":bob!b@h PRIVMSG #a :first", "h1") +
         Line(2, "m2", ":carol!c@h PRIVMSG #a :second", "h1") +
         Line(30, "m3", ":bob!b@h PRIVMSG #a :live before the answer", "h1") + "BATCH -h1\r\n");
    Send(Line(31, "m4", ":bob!b@h PRIVMSG #a :after"));
    ASSERT_TRUE(Settled());

    const QStringList shown = Shown();
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.mid(shown.size() - 4),
              (QStringList{u"<bob> live before the answer"_s, u"<bob> first"_s, u"<carol> second"_s,
                           u"<bob> after"_s}));
    const CLineBuffer& lines = View()->Lines();
    EXPECT_EQ(lines.Time(lines.Count() - 3),
              QDateTime::fromString(u"2026-01-02T03:04:01.000Z"_s, Qt::ISODateWithMs)
                  .toLocalTime()
                  .time());
    const QByteArray log = Log();
    EXPECT_LT(log.indexOf("<bob> first"), log.indexOf("<carol> second"));
    EXPECT_LT(log.indexOf("<carol> second"), log.indexOf("<bob> after"));
    EXPECT_EQ(log.count("live before the answer"), 1);
    EXPECT_EQ(Requests().size(), 1);
}

// After a reconnect the channel asks for what came after the newest line
// it had before the connection was lost: by msgid when the server gave one,
// else by its time. The rejoin's own lines (its JOIN, the topic, a line
// said before the names end) are newer and must not hide the gap.
TEST_F(ChatHistoryServerTest, RejoinAsksAfterTheNewestLineBeforeTheLoss)
{
    const struct {
        const char* name;
        QByteArray msgid;
        QByteArray request;
    } cases[] = {
        {"by msgid", "m9", "CHATHISTORY AFTER #a msgid=m9 500"},
        {"by time", {}, "CHATHISTORY AFTER #a timestamp=2026-01-02T03:04:09.000Z 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel each time: no log of the last case to start after.
        QDir(m_folder.File(u"logs"_s)).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(Connect());
        Joined();
        ASSERT_TRUE(WaitFor("CHATHISTORY LATEST #a * 500\r\n"));
        Send("BATCH +h chathistory #a\r\nBATCH -h\r\n");
        Send(Line(9, c.msgid, ":bob!b@h PRIVMSG #a :newest"));
        ASSERT_TRUE(Settled());

        m_server.Drop(std::exchange(m_peer, -1));
        ASSERT_NO_FATAL_FAILURE(Welcome());
        ASSERT_TRUE(WaitFor("JOIN #a\r\n"));
        Send(Line(50, c.msgid.isEmpty() ? QByteArray() : "j1", ":tarvouser!t@h JOIN :#a") +
             Line(50, {}, ":srv 332 tarvouser #a :the topic") +
             Line(51, c.msgid.isEmpty() ? QByteArray() : "j2", ":bob!b@h PRIVMSG #a :hello") +
             ":srv 353 tarvouser = #a :tarvouser bob\r\n:srv 366 tarvouser #a :End\r\n");
        ASSERT_TRUE(WaitFor(c.request + "\r\n")) << Requests().join('\n').toStdString();
        EXPECT_EQ(Requests(), QByteArrayList{c.request});
        Stop();
    }
}

// A channel that opens with lines of its log asks for what came after the
// newest of them (its whole second), and scrolling up asks for what came
// before the oldest.
TEST_F(ChatHistoryServerTest, LogShownFirstIsNotAskedForAgain)
{
    const QDateTime first(QDate(2026, 1, 2), QTime(23, 59, 58));
    const QDateTime last(QDate(2026, 1, 3), QTime(0, 0, 7));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(QDir(m_folder.Path()).mkpath(u"logs"_s));
    m_folder.Write(u"logs/#a.log"_s, "\r\nSession Start: 2026/01/02 23:00:00\r\n"
                                     "[23:59:58] <bob> before midnight\r\n"
                                     "[00:00:07] <bob> after midnight\r\n");
    Joined();
    const QString after = u"CHATHISTORY AFTER #a timestamp=%1 500"_s.arg(
        last.addMSecs(999).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s));
    ASSERT_TRUE(WaitFor(after.toUtf8() + "\r\n")) << m_received.toStdString();
    Send("BATCH +h chathistory #a\r\nBATCH -h\r\n");
    ASSERT_TRUE(Settled());

    CTextWindow* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Lines().Text(0), u"<bob> before midnight"_s);
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    const QString before = u"CHATHISTORY BEFORE #a timestamp=%1 100"_s.arg(
        first.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s));
    ASSERT_TRUE(WaitFor(before.toUtf8() + "\r\n")) << m_received.toStdString();
}

// The server's limit holds when it is lower than 500; 500 holds otherwise.
TEST_F(ChatHistoryServerTest, AsksWithinTheLimit)
{
    const struct {
        QByteArray isupport;
        QByteArray request;
    } cases[] = {
        {"CHATHISTORY=50", "CHATHISTORY LATEST #a * 50"},
        {"draft/CHATHISTORY=0", "CHATHISTORY LATEST #a * 500"},
        {"CHATHISTORY=100000", "CHATHISTORY LATEST #a * 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isupport.constData());
        QDir(m_folder.File(u"logs"_s)).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(Connect(c.isupport));
        Joined();
        ASSERT_TRUE(WaitFor(c.request + "\r\n"));
        Stop();
    }
}

// An empty answer shows nothing and a failure one Status line; neither is
// asked again.
TEST_F(ChatHistoryServerTest, EmptyAnswerAndFailure)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Joined();
    ASSERT_TRUE(WaitFor("CHATHISTORY LATEST #a * 500\r\n"));
    const QStringList before = Shown();
    Send("BATCH +e chathistory #a\r\nBATCH -e\r\n");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Shown(), before);

    m_sessions->ExecuteCommand(u"/query bob"_s, false);
    ASSERT_TRUE(WaitFor("CHATHISTORY LATEST bob * 500\r\n"));
    Send(":srv FAIL CHATHISTORY MESSAGE_ERROR LATEST bob :Messages could not be retrieved\r\n");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(
        Texts(StatusText()).count(u"History not available: Messages could not be retrieved"_s), 1);
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_EQ(m_session->History().InFlight(), 0);
}

// Scrolling to the top asks for the lines before the oldest one; they go
// above, unlogged, and the view stays on the line it showed. An empty
// answer ends the asking.
TEST_F(ChatHistoryServerTest, ScrollingToTheTopShowsOlderLinesAbove)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Joined();
    ASSERT_TRUE(WaitFor("CHATHISTORY LATEST #a * 500\r\n"));
    QByteArray batch = "BATCH +h chathistory #a\r\n";
    for (int k = 10; k < 50; ++k)
        batch += Line(k, "n" + QByteArray::number(k),
                      ":bob!b@h PRIVMSG #a :line " + QByteArray::number(k), "h");
    Send(batch + "BATCH -h\r\n");
    ASSERT_TRUE(Settled());
    CTextWindow* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->ScrollBar()->maximum() == view->Lines().Count(); }, kWaitMs));
    const int count = view->Lines().Count();

    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(WaitFor("CHATHISTORY BEFORE #a msgid=n10 100\r\n"));
    const QString reading = view->Lines().Text(view->ScrollPosition() - 1);
    Send("BATCH +o chathistory #a\r\n" + Line(1, "o1", ":bob!b@h PRIVMSG #a :older one", "o") +
         Line(2, "o2", ":bob!b@h PRIVMSG #a :older two", "o") + "BATCH -o\r\n");
    ASSERT_TRUE(Settled());
    ASSERT_EQ(view->Lines().Count(), count + 2);
    EXPECT_EQ(view->Lines().Text(0), u"<bob> older one"_s);
    EXPECT_EQ(view->Lines().Text(1), u"<bob> older two"_s);
    EXPECT_EQ(view->Lines().Text(view->ScrollPosition() - 1), reading);
    EXPECT_FALSE(Log().contains("older one"));

    // Still at the top: the answer moved nothing, so moving to the top
    // again asks for what is older still, which is nothing.
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(WaitFor("CHATHISTORY BEFORE #a msgid=o1 100\r\n"));
    Send("BATCH +z chathistory #a\r\nBATCH -z\r\n");
    ASSERT_TRUE(Settled());
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Requests().size(), 3);
}

// A hostile answer: far more lines than asked, a batch for a target never
// asked about, lines of another channel, and a batch never closed. The
// window takes only what one answer may hold, nothing forged, and the
// live lines after.
TEST_F(ChatHistoryServerTest, HostileAnswersStayBounded)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Send(":tarvouser!t@h JOIN :#b\r\n:srv 366 tarvouser #b :End\r\n");
    Joined();
    ASSERT_TRUE(WaitFor("CHATHISTORY LATEST #a * 500\r\n"));
    QByteArray flood = "BATCH +w chathistory #nowhere\r\n" +
                       Line(1, {}, ":bob!b@h PRIVMSG #a :forged", "w") + "BATCH -w\r\n" +
                       "BATCH +h chathistory #a\r\n" +
                       Line(1, {}, ":bob!b@h PRIVMSG #b :to another channel", "h");
    for (int k = 0; k < 5000; ++k)
        flood += Line(2, "f" + QByteArray::number(k), ":bob!b@h PRIVMSG #a :flood", "h");
    Send(flood + "BATCH -h\r\n");
    Send("BATCH +u chathistory #a\r\n" + Line(3, {}, ":bob!b@h PRIVMSG #a :unasked", "u"));
    Send(":bob!b@h PRIVMSG #a :live after\r\n");
    ASSERT_TRUE(Settled());

    const QStringList shown = Shown();
    // The line of another channel counts toward the bound as well.
    EXPECT_EQ(shown.count(u"<bob> flood"_s), CChatHistory::kMaxBatchLines - 1);
    EXPECT_FALSE(shown.contains(u"<bob> forged"_s));
    EXPECT_FALSE(shown.contains(u"<bob> unasked"_s));
    EXPECT_EQ(shown.last(), u"<bob> live after"_s);
    EXPECT_FALSE(Texts(ChannelWindow(u"#b"_s)).contains(u"<bob> to another channel"_s));
    EXPECT_LE(m_session->History().ShownIdCount(u"#a"_s), CChatHistory::kMaxShownIds);

    // The connection ends with the batch open: nothing of it is waited on.
    m_server.Drop(std::exchange(m_peer, -1));
    ASSERT_NO_FATAL_FAILURE(Welcome());
    EXPECT_EQ(m_session->History().InFlight(), 0);
}

} // namespace
