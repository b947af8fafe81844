#include "CSettings.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAct = QString(QChar(0x01));

// Joined to #a, with a query window open with bob; echo-message and
// server-time acknowledged.
class EchoMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_session.AcknowledgeCaps(u"server-time echo-message"_s);
        for (const QString& line : {u":me!u@h JOIN :#a"_s, u":bob!b@h PRIVMSG me :hi"_s})
            m_session.HandleServerLine(line);
        m_session.shown.clear();
        m_session.shownTimes.clear();
        m_session.mentions.clear();
        m_session.sent.clear();
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    CRecordingSession m_session;
};

// The echo is shown once, where it was said, at the server's time, and is
// never a mention, even when it names the user.
TEST_F(EchoMessageTest, EchoShownOnceWithTheServersTime)
{
    const QString echo = u"@time=2001-02-03T04:05:06.789Z :me!u@h PRIVMSG #a :me too"_s;
    m_session.HandleServerLine(echo);
    m_session.HandleServerLine(u":me!u@h PRIVMSG bob :"_s + kAct + u"ACTION waves"_s + kAct);
    m_session.HandleServerLine(u":me!u@h PRIVMSG BOB :again"_s);

    const std::vector<SShown> expected{{u"#a"_s, u"<me> me too"_s, theSettings.ForegroundColor},
                                       {u"bob"_s, u"* me waves"_s, theSettings.ActionColor},
                                       {u"bob"_s, u"<me> again"_s, theSettings.ForegroundColor}};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_EQ(m_session.own.size(), 3);
    ASSERT_FALSE(m_session.shownTimes.isEmpty());
    EXPECT_EQ(m_session.shownTimes.first(), SServerLine::Parse(echo).ServerTime());
    EXPECT_TRUE(m_session.mentions.empty());
    EXPECT_TRUE(m_session.sent.empty());
}

// Echoes that open nothing and answer nothing: a private line without a
// query window (a /msg NickServ never was shown), and the echo of a CTCP
// request or of the program's own CTCP answers.
TEST_F(EchoMessageTest, EchoesThatShowNothing)
{
    for (const QString& line : {u":me!u@h PRIVMSG NickServ :IDENTIFY secret"_s,
                                u":me!u@h PRIVMSG bob :"_s + kAct + u"VERSION"_s + kAct,
                                u":me!u@h PRIVMSG #a :"_s + kAct + u"PING 123"_s + kAct,
                                u":me!u@h NOTICE bob :"_s + kAct + u"PING 123"_s + kAct})
        m_session.HandleServerLine(line);
    EXPECT_TRUE(m_session.shown.empty());
    EXPECT_TRUE(m_session.sent.empty());
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s, u"bob"_s}));
}

// A line the server refuses never appears as said: only its numeric shows.
TEST_F(EchoMessageTest, RefusedLineShowsOnlyTheNumeric)
{
    m_session.HandleServerLine(u":srv 404 me #a :Cannot send to channel"_s);
    m_session.HandleServerLine(u":srv 401 me nobody :No such nick/channel"_s);
    const std::vector<SShown> expected{
        {u"Status"_s, u"Cannot send to channel"_s, theSettings.ForegroundColor},
        {u"Status"_s, u"No such nick/channel"_s, theSettings.ForegroundColor}};
    EXPECT_EQ(m_session.shown, expected);
}

// The echo of a NOTICE is the notice line of today, without a sign of
// someone else's activity.
TEST_F(EchoMessageTest, OwnNoticeShownOnce)
{
    m_session.HandleServerLine(u":me!u@h NOTICE #a :heads up"_s);
    const std::vector<SShown> expected{
        {u"#a"_s, u"-me -> #a- heads up"_s, theSettings.NoticeColor}};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_EQ(m_session.own, QStringList{u"-me -> #a- heads up"_s});
}

// Without the capability a line from the own nick is handled as it always was.
TEST(EchoMessage, WithoutTheCapabilityNothingChanges)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.AcknowledgeCaps(u"server-time"_s);
    session.HandleServerLine(u":me!u@h PRIVMSG bob :"_s + kAct + u"VERSION"_s + kAct);
    ASSERT_EQ(session.sent.size(), 3); // CAP REQ, CAP END, and the answer
    EXPECT_TRUE(session.sent.last().startsWith(u"PRIVMSG me :"_s + kAct + u"VERSION Tarvo"_s));
    EXPECT_TRUE(session.own.isEmpty());
}

// A bouncer's self-message without echo-message: every line of the own nick
// is the user's from another client, shown as the user's own wherever it was
// said, a private one opening its query window; never a mention, never
// answered, and nothing opened for what shows nothing.
TEST(SelfMessage, AnotherClientsLinesShownAsOwn)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.AcknowledgeCaps(u"server-time znc.in/self-message"_s);
    session.HandleServerLine(u":me!u@h JOIN :#a"_s);
    session.shown.clear();
    session.sent.clear();

    for (const QString& line :
         {u":me!u@h PRIVMSG #a :me, myself and I"_s, u":me!u@h PRIVMSG carol :psst"_s,
          u":ME!u@h PRIVMSG dave :"_s + kAct + u"ACTION waves"_s + kAct,
          u":me!u@h PRIVMSG carol :again"_s,
          u":me!u@h PRIVMSG bob :"_s + kAct + u"VERSION"_s + kAct,
          u":me!u@h NOTICE bob :"_s + kAct + u"VERSION x"_s + kAct,
          u":me!u@h PRIVMSG @#a :ops only"_s, u":me!u@h PRIVMSG #elsewhere :not joined"_s,
          u":me!u@h PRIVMSG $*.example :to all"_s, u":me!u@h NOTICE #a :heads up"_s})
        session.HandleServerLine(line);
    const std::vector<SShown> expected{
        {u"#a"_s, u"<me> me, myself and I"_s, theSettings.ForegroundColor},
        {u"carol"_s, u"<me> psst"_s, theSettings.ForegroundColor},
        {u"dave"_s, u"* me waves"_s, theSettings.ActionColor},
        {u"carol"_s, u"<me> again"_s, theSettings.ForegroundColor},
        {u"#a"_s, u"-me -> #a- heads up"_s, theSettings.NoticeColor}};
    EXPECT_EQ(session.shown, expected);
    EXPECT_EQ(session.own.size(), 5);
    EXPECT_EQ(session.WindowNames(),
              (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s, u"carol"_s, u"dave"_s}));
    EXPECT_TRUE(session.mentions.empty());
    EXPECT_TRUE(session.sent.empty());
}

} // namespace

// With labels the server's refusal of a typed line shows in the window it was
// typed in, not in Status; an echo or an ACK settles its label; a refusal
// with a label not given out, or for a window closed since, shows as today;
// and a server that never answers keeps no more than a few labels.
TEST(LabeledResponse, RefusalShownWhereTyped)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.AcknowledgeCaps(u"echo-message batch labeled-response"_s);
    session.HandleServerLine(u":me!u@h JOIN :#a"_s);
    const QString refused = session.Labels().Attach(u"#a"_s);
    const QString echoed = session.Labels().Attach(u"#a"_s);
    const QString acked = session.Labels().Attach(u"#a"_s);
    const QString gone = session.Labels().Attach(u"#gone"_s);
    session.shown.clear();

    for (const QString& line :
         {u"@label="_s + refused + u" :srv 404 me #a :Cannot send to channel"_s,
          u"@label="_s + echoed + u" :me!u@h PRIVMSG #a :hello"_s,
          u"@label="_s + acked + u" :srv ACK"_s,
          u"@label="_s + refused + u" :srv 404 me #a :Answered twice"_s,
          u"@label="_s + gone + u" :srv 404 me #gone :Window closed"_s,
          u"@label=t999 :srv 401 me nobody :No such nick/channel"_s})
        session.HandleServerLine(line);
    const std::vector<SShown> expected{
        {u"#a"_s, u"Cannot send to channel"_s, theSettings.PartColor},
        {u"#a"_s, u"<me> hello"_s, theSettings.ForegroundColor},
        {u"Status"_s, u"Answered twice"_s, theSettings.ForegroundColor},
        {u"Status"_s, u"Window closed"_s, theSettings.ForegroundColor},
        {u"Status"_s, u"No such nick/channel"_s, theSettings.ForegroundColor}};
    EXPECT_EQ(session.shown, expected);
    EXPECT_EQ(session.Labels().PendingCount(), 0u);

    for (std::size_t k = 0; k < 3 * CLabels::kMaxPending; ++k)
        session.Labels().Attach(u"#a"_s);
    EXPECT_EQ(session.Labels().PendingCount(), CLabels::kMaxPending);
    session.EndConnection();
    EXPECT_EQ(session.Labels().PendingCount(), 0u);
}
