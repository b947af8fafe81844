/*
 * Feeds server lines to a recording session and checks the state they leave behind: open windows,
 * member lists, the own nick, prefix modes and server capabilities. The session handles the lines
 * in order and notes what it would send, show, rebuild or run as events, and the tests compare
 * those records. Settings are shared by the whole process, so the fixture resets them around each
 * test. Member lists depend on order in particular: a join opens the window, NAMES replies gather
 * names, and the end reply puts them in place.
 */
#include "CSettings.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the lines do to the session: windows, member lists, the own nick,
// the server's capabilities and what the welcome and joins set off.
class SessionStateTest : public ::testing::Test
{
protected:
    // Reset on both sides, so that a test neither inherits changed settings nor hands its own on,
    // even when an assertion ends it early.
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }

    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session.HandleServerLine(line);
    }

    // Joined to #a with the given NAMES reply.
    void JoinA(const QString& names)
    {
        // The join comes first because a NAMES reply opens no window. Without the closing 366 the
        // names would stay pending and the member list would not show them.
        Handle({u":me!u@h JOIN :#a"_s, u":srv 353 me = #a :"_s + names, u":srv 366 me #a :End"_s});
    }

    // GoogleTest builds a new fixture for each test, so windows, nick and records start afresh.
    // The own nick is me until a welcome or a nick change replaces it.
    CRecordingSession m_session;
};

TEST_F(SessionStateTest, WelcomeTakesTheNickAndRunsTheConnectEvents)
{
    Handle({u":srv 001 tarvo2 :Welcome"_s});
    EXPECT_EQ(m_session.ownNick, u"tarvo2"_s);
    EXPECT_EQ(m_session.events, QStringList{u"[Connect]"_s});

    // With this on, the welcome asks for an update check after running the connect events; the
    // first welcome above ran without it.
    theSettings.CheckForUpdates = 1;
    theSettings.RejoinOnConnect = 0;
    Handle({u":me!u@h JOIN #a"_s});
    // Cleared so that the checks below see just what the second welcome sets off.
    m_session.events.clear();
    m_session.sent.clear();
    Handle({u":srv 001 me :Welcome"_s});
    EXPECT_EQ(m_session.events, (QStringList{u"[Connect]"_s, u"update check"_s}));
    EXPECT_TRUE(m_session.sent.isEmpty());
}

TEST_F(SessionStateTest, OwnJoinOpensAndShowsTheWindowThenRunsJoinEvents)
{
    m_session.OpenWindow(ChatWindowKind::Query, u"bob"_s);
    Handle({u":me!u@h JOIN :#a"_s});
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s, u"bob"_s, u"#a"_s}));
    EXPECT_EQ(m_session.windows.back().kind, ChatWindowKind::Channel);
    EXPECT_EQ(m_session.ShownWindowName(), u"#a"_s);
    EXPECT_TRUE(m_session.Members(u"#a"_s).isEmpty());

    // Index 1 is Status. Joining #A finds the open #a regardless of case, so no window is added
    // and the view stays on Status, but the join event still runs, with the name as the server
    // wrote it.
    m_session.shownIndex = 1;
    Handle({u":me!u@h JOIN #A"_s});
    EXPECT_EQ(m_session.windows.size(), 4u);
    EXPECT_EQ(m_session.ShownWindowName(), u"Status"_s);
    EXPECT_EQ(m_session.events, (QStringList{u"[Join] #a"_s, u"[Join] #A"_s}));
}

TEST_F(SessionStateTest, NamesRepliesReplaceTheMemberList)
{
    Handle({u":me!u@h JOIN :#a"_s, u":dave!d@h JOIN :#a"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), QStringList{u"dave"_s});
    // Names gather over several replies, and the double space in the second makes no empty member.
    Handle({u":srv 353 me = #a :@op +v"_s, u":srv 353 me = #a :x  y"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), QStringList{u"dave"_s}); // not before 366
    Handle({u":srv 366 me #a :End"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"@op"_s, u"+v"_s, u"x"_s, u"y"_s}));

    // The 366 before this used up the gathered names, so another one without a new 353 puts an
    // empty list in place.
    Handle({u":srv 366 me #a :End"_s});
    EXPECT_TRUE(m_session.Members(u"#a"_s).isEmpty());

    // For a channel closed meanwhile nothing changes.
    Handle({u":srv 353 me = #gone :a b"_s, u":srv 366 me #gone :End"_s});
    EXPECT_EQ(m_session.windows.size(), 3u);
}

TEST_F(SessionStateTest, JoinPartKickAndQuitKeepTheMemberList)
{
    JoinA(u"@me bob carol"_s);
    // CAROL removes carol, as nicks are compared without regard to case, and the quit of the
    // unlisted zed changes nothing.
    Handle({u":dave!d@h JOIN #a"_s, u":bob!b@h PART #a"_s, u":op!o@h KICK #a CAROL :x"_s,
            u":zed!z@h QUIT :bye"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"@me"_s, u"dave"_s}));
    Handle({u":dave!d@h QUIT :bye"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), QStringList{u"@me"_s});
}

TEST_F(SessionStateTest, JoinOfAListedMemberAddsNoSecondEntry)
{
    JoinA(u"@me bob"_s);
    Handle({u":bob!b@h JOIN #a"_s, u":BOB!b@h JOIN :#a"_s, u":carol!c@h JOIN #a"_s,
            u":carol!c@h JOIN #a"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"@me"_s, u"bob"_s, u"carol"_s}));
    // Each join is still shown.
    EXPECT_EQ(m_session.shown.size(), 4u);
}

TEST_F(SessionStateTest, OwnPartAndKickCloseTheChannelWindow)
{
    Handle({u":me!u@h JOIN #a"_s, u":me!u@h JOIN #b"_s, u":me!u@h JOIN #c"_s});
    // The windows are Debug 0, Status 1, #a 2, #b 3 and #c 4. Closing #b moves the view to the
    // window before it, #a, although #c was the one shown.
    m_session.shownIndex = 4;
    Handle({u":me!u@h PART #B"_s});
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s, u"#c"_s}));
    EXPECT_EQ(m_session.ShownWindowName(), u"#a"_s);
    Handle({u":op!o@h KICK #c me :out"_s});
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s}));
    // A window that is no channel window is never closed.
    Handle({u":me!u@h PART Status"_s, u":me!u@h PART Debug"_s});
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s}));
    // The channel may come as the last parameter after " :".
    Handle({u":me!u@h PART :#a"_s});
    EXPECT_EQ(m_session.WindowNames(), (QStringList{u"Debug"_s, u"Status"_s}));
}

TEST_F(SessionStateTest, NickKeepsModesAndRenamesTheQuery)
{
    JoinA(u"@me +bob carol"_s);
    // The private message opens a query named bob, so the rename below has two channels and a
    // query to reach.
    Handle({u":me!u@h JOIN #b"_s, u":srv 353 me = #b :@bob dave"_s, u":srv 366 me #b :End"_s,
            u":bob!b@h PRIVMSG me :hi"_s});
    Handle({u":bob!b@h NICK :robert"_s});
    // The member comes back at the end of the member list with its modes.
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"@me"_s, u"carol"_s, u"+robert"_s}));
    EXPECT_EQ(m_session.Members(u"#b"_s), (QStringList{u"dave"_s, u"@robert"_s}));
    EXPECT_EQ(m_session.WindowNames(),
              (QStringList{u"Debug"_s, u"Status"_s, u"#a"_s, u"#b"_s, u"robert"_s}));
    // One rebuild for each channel that lists the nick; renaming the query asks for none.
    EXPECT_EQ(m_session.rebuilds, (QStringList{u"#a"_s, u"#b"_s}));
    EXPECT_EQ(m_session.ownNick, u"me"_s);

    Handle({u":me!u@h NICK :me2"_s});
    EXPECT_EQ(m_session.ownNick, u"me2"_s);
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"carol"_s, u"+robert"_s, u"@me2"_s}));
}

// The rebuild count goes by prefix mode letters, not by members changed: +ov gives 2, +o for an
// unknown member still gives 1, and +b gives 0.
struct SModeCase {
    const char* name;
    QString names; // the NAMES reply of #a
    QStringList in;
    QStringList members;
    int rebuilds;
};

void PrintTo(const SModeCase& c, std::ostream* os)
{
    *os << c.name;
}

// SessionStateTest already brings in ::testing::Test. TestWithParam would add it a second time and
// make the base ambiguous, so just the parameter interface is mixed in.
class PrefixModeTest : public SessionStateTest, public ::testing::WithParamInterface<SModeCase>
{
};

TEST_P(PrefixModeTest, AppliesPrefixModes)
{
    JoinA(GetParam().names);
    Handle(GetParam().in);
    EXPECT_EQ(m_session.Members(u"#a"_s), GetParam().members);
    EXPECT_EQ(m_session.rebuilds.size(), GetParam().rebuilds);
}

// Mode letters take their words from left to right, so a letter without a prefix can still use one
// up. In "+lo 10 a" the l takes 10 and leaves a for the o; in "+kv secret A" the k takes secret.
// Letters and symbols pair by position: with (qaohv)~&@%+ the q gives ~ and the h gives %.
INSTANTIATE_TEST_SUITE_P(
    Mode, PrefixModeTest,
    ::testing::Values(
        SModeCase{"OpAndVoice", u"a b"_s, {u":op!o@h MODE #a +ov a b"_s}, {u"@a"_s, u"+b"_s}, 2},
        SModeCase{
            "MinusThenPlus", u"@a b"_s, {u":op!o@h MODE #a -o+v a b"_s}, {u"a"_s, u"+b"_s}, 2},
        SModeCase{"LimitUsesAWord", u"a"_s, {u":op!o@h MODE #a +lo 10 a"_s}, {u"@a"_s}, 1},
        SModeCase{"MinusLimitUsesAWordToo", u"a"_s, {u":op!o@h MODE #a -lo a"_s}, {u"a"_s}, 1},
        SModeCase{"BanWithoutParameter", u"a"_s, {u":op!o@h MODE #a +b"_s}, {u"a"_s}, 0},
        SModeCase{"KeyThenVoice", u"a"_s, {u":op!o@h MODE #a +kv secret A"_s}, {u"+a"_s}, 1},
        SModeCase{"NoSignMeansPlus", u"a"_s, {u":op!o@h MODE #a o a"_s}, {u"@a"_s}, 1},
        SModeCase{"LoneModeWord", u"a"_s, {u":op!o@h MODE #a +o"_s}, {u"a"_s}, 1},
        SModeCase{"UnknownMember", u"a"_s, {u":op!o@h MODE #a +o zed"_s}, {u"a"_s}, 1},
        SModeCase{
            "ServerPrefixes",
            u"a b"_s,
            {u":srv 005 me PREFIX=(qaohv)~&@%+ :are supported"_s, u":op!o@h MODE #a +qh a b"_s},
            {u"~a"_s, u"%b"_s},
            2},
        SModeCase{"SeveralPrefixesInNames",
                  u"@+bob +@carol"_s,
                  {u":op!o@h MODE #a -o bob"_s, u":op!o@h MODE #a -v carol"_s},
                  {u"+bob"_s, u"@carol"_s},
                  2},
        SModeCase{"AfterPrefixChangeMasksReadAgainstNewSymbols",
                  u"@a"_s,
                  {u":srv 005 me PREFIX=(qo)~@ :are supported"_s},
                  {u"~a"_s},
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionStateTest, ISupportReadsChannelTypesAndPrefixes)
{
    // A 005 reply without these words leaves the defaults alone.
    Handle({u":srv 005 me NETWORK=Ex :are supported"_s});
    EXPECT_EQ(m_session.channelTypes, u"#"_s);
    EXPECT_EQ(m_session.symbols, u"@+"_s);

    // What follows " :" is text for people, so the second PREFIX there must not count.
    Handle({u":srv 005 me CHANTYPES=#& PREFIX=(qaohv)~&@%+ :PREFIX=(x)y"_s});
    EXPECT_EQ(m_session.channelTypes, u"#&"_s);
    EXPECT_EQ(m_session.symbols, u"~&@%+"_s);
    EXPECT_EQ(m_session.letters, u"qaohv"_s);

    // A colon inside a value starts no trailing text: the words after it count.
    Handle({u":srv 005 me MAXLIST=b:100 PREFIX=(qo)~@ :are supported"_s});
    EXPECT_EQ(m_session.symbols, u"~@"_s);

    // Without parentheses the whole word is both.
    Handle({u":srv 005 me PREFIX=ov"_s});
    EXPECT_EQ(m_session.symbols, u"PREFIX=ov"_s);
    EXPECT_EQ(m_session.letters, u"PREFIX=ov"_s);

    // A channel type makes an action go to the channel's window.
    Handle({u":me!u@h JOIN &local"_s});
    m_session.shown.clear();
    // Character 1 at both ends marks the message as a CTCP request, here an action, rather than
    // plain text.
    Handle({u":bob!b@h PRIVMSG &local :"_s + QChar(1) + u"ACTION waves"_s + QChar(1)});
    ASSERT_EQ(m_session.shown.size(), 1u);
    EXPECT_EQ(m_session.shown[0].window, u"&local"_s);
}

TEST_F(SessionStateTest, NickInUseTriesNick1ToNick9Once)
{
    theSettings.Nick2 = u"n2"_s;
    theSettings.Nick9 = u"n9"_s;
    // Ten refusals for nine fallback nicks, so the last one finds none left and sends nothing.
    for (int i = 0; i < 10; ++i)
        m_session.HandleServerLine(u":srv 433 * taken :Nickname is already in use"_s);
    EXPECT_EQ(m_session.sent,
              (QStringList{u"NICK tarvouser"_s, u"NICK n2"_s, u"NICK "_s, u"NICK "_s, u"NICK "_s,
                           u"NICK "_s, u"NICK "_s, u"NICK "_s, u"NICK n9"_s}));
    // Nine refusals show two lines each, the server's text and the change of nick, and the tenth
    // shows just the server's: 9 * 2 + 1 = 19.
    ASSERT_EQ(m_session.shown.size(), 19u);
    EXPECT_EQ(m_session.shown[0].text, u"taken - Nickname is already in use"_s);
    EXPECT_EQ(m_session.shown[1].text, u"Changing nick to tarvouser"_s);
    EXPECT_EQ(m_session.shown[17].text, u"Changing nick to n9"_s);
    EXPECT_EQ(m_session.shown[18].text, u"taken - Nickname is already in use"_s);
    EXPECT_EQ(m_session.fallbackCount, 9);
    // Asking for a nick does not change the own one; that waits for the server to confirm it.
    EXPECT_EQ(m_session.ownNick, u"me"_s);
}

// The topic time is the device's local time: a zone two hours east of UTC here.
TEST_F(SessionStateTest, TopicTimeIsLocal)
{
    const QByteArray oldZone = qgetenv("TZ");
    // POSIX zones count westward, so -2 means two hours east of UTC. The C library takes up the
    // changed variable through tzset, which is why it is called again after restoring.
    qputenv("TZ", "TST-2");
    tzset();
    Handle(
        {u":me!u@h JOIN #a"_s, u":srv 333 me #a alice 1230000000"_s, u":srv 333 me #a bob soon"_s});
    // The zone is put back before any check, since a failing ASSERT leaves the test at once and
    // later tests would run in the wrong zone. A null value means TZ was not set, which differs
    // from set but empty.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    ASSERT_EQ(m_session.shown.size(), 2u);
    // 1230000000 is 02:40:00 UTC, hence 04:40:00 here. The unreadable "soon" below counts as 0,
    // the start of 1970, which is 02:00:00 in this zone.
    EXPECT_EQ(m_session.shown[0],
              (SShown{u"#a"_s, u"* Set by alice at 2008-12-23 04:40:00"_s, MakeColor(0, 128, 0)}));
    EXPECT_EQ(m_session.shown[1].text, u"* Set by bob at 1970-01-01 02:00:00"_s);
}

// A name longer than a window holds still reaches the window made for it.
TEST_F(SessionStateTest, LongChannelNamesFindTheirWindow)
{
    // This makes 60 characters, while a window keeps the first 49. Lookups by the full name have
    // to allow for the cut, or the names and the message would miss the window.
    const QString channel = u"#"_s + QString(59, u'x');
    Handle({u":me!u@h JOIN "_s + channel, u":srv 353 me = "_s + channel + u" :a b"_s,
            u":srv 366 me "_s + channel + u" :End"_s,
            u":bob!b@h PRIVMSG "_s + channel + u" :hi"_s});
    EXPECT_EQ(m_session.windows.back().name.size(), 49);
    EXPECT_EQ(m_session.Members(channel), (QStringList{u"a"_s, u"b"_s}));
    ASSERT_EQ(m_session.shown.size(), 1u);
    EXPECT_EQ(m_session.shown[0].window, channel.left(49));
}

} // namespace
