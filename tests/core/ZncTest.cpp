/*
 * Runs a client session behind an IRC bouncer and checks which lines it shows and logs, and with
 * what times. Two tests go through a real bouncer: the fixture starts it, helpers bring in the
 * session, a second client of the same user and a stranger on the network, and the messages they
 * send come back to the session. The last test plays the bouncer itself over a raw socket, so the
 * exact bytes of both sides are known. Results are read from the session's windows, its Debug text
 * and its log files, after waiting for a sign that the lines have arrived.
 */
#include "CRawServer.h"
#include "IrcTestClient.h"
#include "Log.h"
#include "SServerLine.h"
#include "SessionFixture.h"
#include "ZncServer.h"

#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so the full 20
// seconds pass only when something is missing.
constexpr int kWaitMs = 20000;
// The byte that opens and closes a CTCP message: put on both sides of "ACTION nods" it makes the
// line a /me action instead of plain speech.
const QString kAct = QString(QChar(0x01));

// The lines of a window's text view with the times they are shown with.
struct STimedLine {
    QString text;
    QTime time;
};

// A channel window keeps its lines in its TextView(), while another window has to be a CTextWindow
// itself. A null window, or one of neither kind, leaves view null and gives an empty list.
std::vector<STimedLine> TimedLines(const CChatWindow* window)
{
    std::vector<STimedLine> lines;
    const auto* channel = qobject_cast<const CChannelWindow*>(window);
    const auto* view = channel ? channel->TextView() : qobject_cast<const CTextWindow*>(window);
    for (int i = 0; view && i < view->Lines().Count(); ++i)
        lines.push_back({view->Lines().Text(i), view->Lines().Time(i)});
    return lines;
}

// The tag's trailing Z marks UTC, while the windows show local time. In a zone two hours ahead,
// "2026-12-14T08:00:01.250Z" becomes 10:00:01.250; the milliseconds are kept because the tests
// compare for equality.
QTime LocalTimeOf(const QString& tag)
{
    return QDateTime::fromString(tag, Qt::ISODateWithMs).toLocalTime().time();
}

// A real bouncer in front of a real network, started for each test; the
// session is its user's client.
class ZncTest : public SessionTest
{
protected:
    // The skip and the failed assertion both return from here, so Start gets its port from a
    // bouncer that is running. Start only prepares the session; each test connects when it is
    // ready to.
    void SetUp() override
    {
        SessionTest::SetUp();
        const QString missing = CZncServer::Missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(m_znc.Start()) << m_znc.Error().toStdString();
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_znc.Port()) +
              "\r\nServerPass = " + CZncServer::Login() + "\r\n");
    }

    // Connected through the bouncer and in #bnc.
    void ConnectAndJoin()
    {
        m_session->Connect();
        // The 001 reply means that registration is over. A join sent earlier could be refused, as
        // IRC accepts JOIN only from a registered client.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Texts(DebugText()).join(u'\n').contains(u" 001 tarvouser "_s); },
            kWaitMs));
        m_sessions->ExecuteCommand(u"/join #bnc"_s, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#bnc"_s) != nullptr; }, kWaitMs))
            << m_znc.Log().toStdString();
    }

    // Another client of the same bouncer user: the user's phone.
    void ConnectPhone(CIrcTestClient& phone)
    {
        // Takes the bouncer's port and the same login as the session, which makes both of them
        // clients of one user. PASS has to go out before Register, since IRC takes the password
        // only ahead of registration.
        ASSERT_TRUE(phone.Connect(m_znc.Port()));
        ASSERT_TRUE(phone.SendLine("PASS " + CZncServer::Login()));
        ASSERT_TRUE(phone.Register("tarvouser"));
    }

    // Someone else on the network, in #bnc.
    void ConnectOutsider(CIrcTestClient& outsider)
    {
        // This is the network's own port, past the bouncer, so no password is sent.
        ASSERT_TRUE(outsider.Connect(m_znc.IrcPort()));
        ASSERT_TRUE(outsider.Register("outsider"));
        outsider.SendLine("JOIN #bnc");
        // 366 ends the list of names that follows a JOIN, so on return the outsider is in the
        // channel and hears what is said there.
        ASSERT_TRUE(outsider.WaitForCommand("366").has_value());
    }

    // The server's time of the line Debug shows holding text, and the time it
    // arrived.
    std::pair<QTime, QTime> TimesOfReceived(const QString& text) const
    {
        const std::vector<STimedLine> debug = TimedLines(DebugText());
        for (const STimedLine& line : debug) {
            // The mark "[<<] " is five characters long, so start + 5 below is where the raw line
            // begins, with its tags first. Sent lines lack the mark and are passed over.
            const qsizetype start = line.text.indexOf(u"[<<] "_s);
            if (start >= 0 && line.text.contains(text)) {
                const std::optional<QTime> tagged =
                    SServerLine::Parse(line.text.mid(start + 5)).ServerTime();
                // The first match wins, so text should occur in one received line only. A line
                // without a time tag gives an invalid first time, and no match at all gives two
                // invalid ones.
                return {tagged.value_or(QTime()), line.time};
            }
        }
        return {};
    }

    CZncServer m_znc;
};

// What the channel said while the session was away is played back on the
// next connection, shown and logged in order with the times the bouncer
// kept, not the time it arrived.
TEST_F(ZncTest, PlaybackShownWithItsTimes)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndJoin());
    EXPECT_TRUE(m_session->Caps().IsAcknowledged(ECap::SelfMessage));
    EXPECT_TRUE(m_session->Caps().IsAcknowledged(ECap::ServerTime));
    // From here on the session can learn of the channel's talk only from what the bouncer keeps
    // for it.
    m_session->Disconnect();

    CIrcTestClient phone;
    ASSERT_NO_FATAL_FAILURE(ConnectPhone(phone));
    CIrcTestClient outsider;
    ASSERT_NO_FATAL_FAILURE(ConnectOutsider(outsider));
    outsider.SendLine("PRIVMSG #bnc :said while away");
    outsider.SendLine("PRIVMSG #bnc :" + kAct.toLatin1() + "ACTION waves meanwhile" +
                      kAct.toLatin1());
    // The phone has it, so the bouncer has kept it.
    ASSERT_TRUE(phone
                    .WaitForLine([](const QByteArray& line) {
                        // The literal is split because a hex escape takes in as many hex digits as
                        // follow: the A and C of ACTION would become part of "\x01".
                        return line.contains("PRIVMSG #bnc :\x01"
                                             "ACTION waves meanwhile");
                    })
                    .has_value());

    // The action was said last, so waiting for it covers the line before it too, as long as
    // playback keeps the order.
    m_session->Connect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(ChannelWindow(u"#bnc"_s)).contains(u"* outsider waves meanwhile"_s); },
        kWaitMs))
        << Texts(ChannelWindow(u"#bnc"_s)).join(u'\n').toStdString();
    const CChannelWindow* channel = ChannelWindow(u"#bnc"_s);

    const QString logged = QString::fromUtf8(m_folder.Read(u"logs/#bnc.log"_s));
    // Starting at -1 lets a line at index 0 pass. It also catches a missing record: indexOf then
    // gives -1, which is not greater than -1 or any later position.
    qsizetype shownBefore = -1;
    qsizetype loggedBefore = -1;
    for (const auto& [shown, wire] :
         {std::pair{u"<outsider> said while away"_s, u"PRIVMSG #bnc :said while away"_s},
          std::pair{u"* outsider waves meanwhile"_s, u"ACTION waves meanwhile"_s}}) {
        SCOPED_TRACE(shown.toStdString());
        const auto [tagged, arrived] = TimesOfReceived(wire);
        ASSERT_TRUE(tagged.isValid());
        // A time before the arrival shows that the tag holds when the line was said, not when it
        // was played back.
        EXPECT_LT(tagged, arrived);
        const std::vector<STimedLine> lines = TimedLines(channel);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const STimedLine& line) { return line.text == shown; });
        ASSERT_NE(found, lines.end());
        EXPECT_EQ(found->time, tagged);
        EXPECT_GT(found - lines.begin(), shownBefore);
        shownBefore = found - lines.begin();
        // The record searched for contains the tagged time, so a line logged with its arrival time
        // would not be found.
        const qsizetype at = logged.indexOf(LineRecord(tagged, shown));
        EXPECT_GT(at, loggedBefore) << logged.toStdString();
        loggedBefore = at;
    }
}

// What the user says from the phone shows here as the user's own line: in
// the channel, and in the query window of whom it was said to.
TEST_F(ZncTest, PhoneLinesShownAsOwn)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndJoin());
    CIrcTestClient outsider;
    // The outsider has to be on the network before the phone writes to it, or the private line
    // would have no receiver.
    ASSERT_NO_FATAL_FAILURE(ConnectOutsider(outsider));
    CIrcTestClient phone;
    ASSERT_NO_FATAL_FAILURE(ConnectPhone(phone));

    phone.SendLine("PRIVMSG #bnc :from my phone");
    phone.SendLine("PRIVMSG outsider :psst from my phone");
    ASSERT_TRUE(outsider
                    .WaitForLine([](const QByteArray& line) {
                        return line.endsWith("PRIVMSG outsider :psst from my phone");
                    })
                    .has_value());

    // The outsider's copy proves delivery on the network only; the session gets its own copy from
    // the bouncer, so it needs waits of its own.
    CChannelWindow* channel = ChannelWindow(u"#bnc"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Texts(channel).contains(u"<tarvouser> from my phone"_s); }, kWaitMs))
        << Texts(channel).join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_session->FindChatWindow(u"outsider"_s) != nullptr; },
                                kWaitMs))
        << Names().join(u' ').toStdString();
    const CChatWindow* query = m_session->FindChatWindow(u"outsider"_s);
    EXPECT_EQ(query->Kind(), ChatWindowKind::Query);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(query).contains(u"<tarvouser> psst from my phone"_s); }, kWaitMs));
    // The log is named after the other party, although the line's sender is the user.
    EXPECT_TRUE(QString::fromUtf8(m_folder.Read(u"logs/outsider.log"_s))
                    .contains(u"<tarvouser> psst from my phone"_s));
}

// The bouncer's exchange as it goes on the wire, from a scripted peer: its
// capabilities, the request, a playback of a channel and of a query in
// batches with the kept times, the user's own lines among them, then a line
// from the user's phone.
using ZncPlaybackTest = SessionTest;

TEST_F(ZncPlaybackTest, ExactExchange)
{
    CRawServer server;
    Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) + "\r\n");
    m_session->Connect();
    int peer = -1;
    // Session and scripted peer share this thread. Short tries inside qWaitFor let the session's
    // events run between them, without which it could never connect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
    // Gathers what the session sends and is never emptied, so the check for VERSION at the end
    // covers the whole exchange.
    QByteArray sent;
    const auto sentLine = [&](const QByteArray& start) {
        // Matches at the start of a line only: either at the very beginning or after a line end.
        // MSG_DONTWAIT keeps recv from blocking the event loop that the session needs in order to
        // send.
        return QTest::qWaitFor(
            [&] {
                char buffer[4096];
                for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                    sent.append(buffer, n);
                return sent.contains("\r\n" + start) || sent.startsWith(start);
            },
            kWaitMs);
    };
    const auto send = [&](const QString& lines) {
        const QByteArray bytes = lines.toUtf8();
        // MSG_NOSIGNAL turns a closed connection into a failed assertion; otherwise SIGPIPE would
        // end the test program.
        ASSERT_EQ(::send(peer, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL),
                  bytes.size());
    };

    ASSERT_TRUE(sentLine("USER "));
    send(u":irc.znc.in CAP unknown-nick LS :batch cap-notify echo-message multi-prefix "
         "server-time userhost-in-names znc.in/batch znc.in/self-message "
         "znc.in/server-time-iso\r\n"_s);
    ASSERT_TRUE(sentLine("CAP REQ"));
    // The line ends on both sides make this the whole request. Of the nine capabilities offered,
    // echo-message, userhost-in-names, znc.in/batch and znc.in/server-time-iso must stay out of
    // it.
    EXPECT_TRUE(sent.contains(
        "\r\nCAP REQ :multi-prefix server-time batch cap-notify znc.in/self-message\r\n"))
        << sent.toStdString();
    send(u":irc.znc.in CAP tarvouser ACK :multi-prefix server-time batch cap-notify "
         "znc.in/self-message\r\n"_s);
    ASSERT_TRUE(sentLine("CAP END"));

    const QString me = u"tarvouser!~tarvo@127.0.0.1"_s;
    // The times differ down to the fraction and the last one is on another day, so a line given
    // another line's time, or a rounded one, shows up.
    const QString times[] = {u"2026-12-14T08:00:01.250Z"_s, u"2026-12-14T08:00:02.500Z"_s,
                             u"2026-12-14T08:00:03.750Z"_s, u"2026-12-14T08:00:04.125Z"_s,
                             u"2026-12-15T09:30:00.000Z"_s};
    send(u":irc.tarvo.test 001 tarvouser :Welcome\r\n"
         ":"_s +
         me +
         u" JOIN :#z\r\n"
         ":irc.tarvo.test 353 tarvouser = #z :outsider @tarvouser\r\n"
         ":irc.tarvo.test 366 tarvouser #z :End of NAMES list\r\n"
         ":znc.in BATCH +c1 znc.in/playback #z\r\n"
         "@batch=c1;time="_s +
         times[0] +
         u" :outsider!~o@127.0.0.1 PRIVMSG #z :tarvouser, there?\r\n"
         "@batch=c1;time="_s +
         times[1] + u" :"_s + me +
         u" PRIVMSG #z :yes, on my phone\r\n"
         "@batch=c1;time="_s +
         times[2] + u" :outsider!~o@127.0.0.1 PRIVMSG #z :"_s + kAct + u"ACTION nods"_s + kAct +
         u"\r\n"
         ":znc.in BATCH -c1\r\n"
         ":znc.in BATCH +q1 znc.in/playback third\r\n"
         "@batch=q1;time="_s +
         times[3] + u" :"_s + me + u" PRIVMSG third :"_s + kAct + u"VERSION"_s + kAct +
         u"\r\n"
         "@batch=q1;time="_s +
         times[3] + u" :"_s + me +
         u" PRIVMSG third :a word alone\r\n"
         ":znc.in BATCH -q1\r\n"
         "@time="_s +
         times[4] + u" :"_s + me +
         u" PRIVMSG #z :live from the phone\r\n"
         "PING :played\r\n"_s);
    // The PING was sent after all the other lines, so its answer tells that the session has got
    // through them and the checks can begin.
    ASSERT_TRUE(sentLine("PONG played"));

    const auto tail = [](const std::vector<STimedLine>& lines, std::size_t count) {
        std::vector<std::pair<QString, QTime>> last;
        // The min keeps the unsigned subtraction from wrapping: ten lines with count 4 start at
        // index 6, one line with count 9 starts at 0.
        for (std::size_t i = lines.size() - std::min(lines.size(), count); i < lines.size(); ++i)
            last.emplace_back(lines[i].text, lines[i].time);
        return last;
    };
    using SLines = std::vector<std::pair<QString, QTime>>;
    EXPECT_EQ(tail(TimedLines(ChannelWindow(u"#z"_s)), 4),
              (SLines{{u"<outsider> tarvouser, there?"_s, LocalTimeOf(times[0])},
                      {u"<tarvouser> yes, on my phone"_s, LocalTimeOf(times[1])},
                      {u"* outsider nods"_s, LocalTimeOf(times[2])},
                      {u"<tarvouser> live from the phone"_s, LocalTimeOf(times[4])}}));
    const CChatWindow* query = m_session->FindChatWindow(u"third"_s);
    ASSERT_NE(query, nullptr);
    // Nine are asked for and one is expected, so an extra line, such as one for the VERSION
    // request, fails the comparison.
    EXPECT_EQ(tail(TimedLines(query), 9),
              (SLines{{u"<tarvouser> a word alone"_s, LocalTimeOf(times[3])}}));
    // An own line is never answered and leaves no sign of activity.
    EXPECT_FALSE(sent.contains("VERSION")) << sent.toStdString();
    EXPECT_EQ(query->Activity(), 0);

    const QString logged = QString::fromUtf8(m_folder.Read(u"logs/#z.log"_s));
    // The two records are joined into one text, so they must stand next to each other in the file,
    // in this order.
    EXPECT_TRUE(
        logged.contains(LineRecord(LocalTimeOf(times[0]), u"<outsider> tarvouser, there?"_s) +
                        LineRecord(LocalTimeOf(times[1]), u"<tarvouser> yes, on my phone"_s)))
        << logged.toStdString();
}

} // namespace
