/*
 * Feeds raw server lines to a recording session and checks three results: what is shown in which
 * window, what is sent back, and what is remembered of each member's away flag, account, name and
 * host. Most tests start with Connect, which negotiates capabilities and joins two channels, then
 * hand over further lines and compare. Two parameterised suites cover the displayed lines and the
 * WHO sent after an own join; the single tests follow a member's state through renames,
 * departures, WHO replies and floods. Whether WHOX is announced before or after Connect matters,
 * since it decides if #a and #b are asked about too.
 */
#include "CSettings.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const std::int32_t kFore = MakeColor(0, 0, 0);
const std::int32_t kJoin = MakeColor(0, 128, 0);
const std::int32_t kMode = MakeColor(0, 128, 0);

// Connect offers and acknowledges this list unless told otherwise, which turns on the handling of
// AWAY, ACCOUNT, CHGHOST, SETNAME and invites of others. With away-notify in it, a join also
// triggers a WHO once the server has announced WHOX.
const QString kMemberCaps =
    u"away-notify account-notify extended-join account-tag chghost setname invite-notify"_s;

// me in #a with bob and carol, in #b with bob and dave, and a query with bob.
const QStringList kChannels{u":me!u@h JOIN #a * :Me"_s,      u":srv 353 me = #a :@me +bob carol"_s,
                            u":srv 366 me #a :End"_s,        u":me!u@h JOIN #b * :Me"_s,
                            u":srv 353 me = #b :bob dave"_s, u":srv 366 me #b :End"_s,
                            u":bob!b@h PRIVMSG me :hi"_s};

class MemberEventsTest : public ::testing::Test
{
protected:
    // The settings are global, so they are reset on both sides: a test inherits no changed colours
    // and leaves none behind.
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }

    // Takes the session through the capability exchange and then the joins, in that order, so the
    // joins are read with the capabilities on. Clearing shown and sent lets a test compare only
    // what its own lines cause; stateChanges is not cleared.
    void Connect(const QString& caps = kMemberCaps)
    {
        Handle({u":srv CAP * LS :"_s + caps, u":srv CAP * ACK :"_s + caps});
        Handle(kChannels);
        m_session.shown.clear();
        m_session.sent.clear();
    }
    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session.HandleServerLine(line);
    }
    // Null means nothing is remembered for the nick, so tests assert on that before reading a
    // field. They look the nick up again after each Handle, because a line may drop or rename the
    // entry.
    const SMemberState* State(const QString& nick) const
    {
        return m_session.MemberStates().Find(nick);
    }

    // GoogleTest builds a new fixture for each test, so channels, capabilities and waiting queries
    // do not carry over.
    CRecordingSession m_session;
};

// The expected list is the complete output in order, over all windows; an empty one demands that
// the lines show nothing anywhere.
struct SShownCase {
    const char* name;
    QStringList in;
    std::vector<SShown> shown;
};

// GoogleTest finds this through the argument's namespace and prints the case name in failures
// instead of the raw bytes, so it must stay beside the type.
void PrintTo(const SShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemberLinesTest : public MemberEventsTest, public ::testing::WithParamInterface<SShownCase>
{
};

TEST_P(MemberLinesTest, ShowsWhereTheMemberIsSeen)
{
    Connect();
    Handle(GetParam().in);
    EXPECT_EQ(m_session.shown, GetParam().shown);
}

// The results rest on the windows Connect opens. Bob sits in #a and #b and has a query, so one
// CHGHOST gives three lines in that order, while zed is in none and gives nothing. In a JOIN, an
// account of * and an empty name each leave their part out of the text. INVITE ME differs from the
// own nick only in case and still counts as the user.
INSTANTIATE_TEST_SUITE_P(
    Member, MemberLinesTest,
    ::testing::Values(
        SShownCase{"JoinWithAccountAndName",
                   {u":eve!e@h JOIN #a eveacct :Eve E"_s},
                   {{u"#a"_s, u"* eve (e@h) has joined #a [account: eveacct] (Eve E)"_s, kJoin}}},
        SShownCase{"JoinNotLoggedInWithoutName",
                   {u":eve!e@h JOIN #a * :"_s},
                   {{u"#a"_s, u"* eve (e@h) has joined #a"_s, kJoin}}},
        SShownCase{"PlainJoinStaysAsItWas",
                   {u":eve!e@h JOIN :#a"_s},
                   {{u"#a"_s, u"* eve (e@h) has joined #a"_s, kJoin}}},
        SShownCase{"HostChangeInEveryWindowOfTheMember",
                   {u":bob!b@h CHGHOST bob2 new.host"_s},
                   {{u"#a"_s, u"* bob is now bob2@new.host"_s, kMode},
                    {u"#b"_s, u"* bob is now bob2@new.host"_s, kMode},
                    {u"bob"_s, u"* bob is now bob2@new.host"_s, kMode}}},
        SShownCase{"HostChangeOfAStrangerShowsNothing", {u":zed!z@h CHGHOST z other.host"_s}, {}},
        SShownCase{"AwayAccountAndNameShowNothing",
                   {u":bob!b@h AWAY :gone"_s, u":bob!b@h AWAY"_s, u":bob!b@h ACCOUNT bobacct"_s,
                    u":bob!b@h SETNAME :Robert"_s},
                   {}},
        SShownCase{"InviteOfAnotherInTheChannel",
                   {u":carol!c@h INVITE eve #a"_s},
                   {{u"#a"_s, u"* carol invited eve to #a"_s, kMode}}},
        SShownCase{"InviteOfAnotherElsewhereShowsNothing", {u":carol!c@h INVITE eve #z"_s}, {}},
        SShownCase{"InviteOfTheUserStaysInStatus",
                   {u":carol!c@h INVITE ME #z"_s},
                   {{u"Status"_s, u"* carol has invited you to #z"_s, kMode}}}));

// A server that was not asked for them gets today's answer to an unknown command.
TEST_F(MemberEventsTest, UnaskedCommandsAreUnknown)
{
    Connect(u"multi-prefix"_s);
    // The invite names eve, yet without invite-notify it is worded as meant for the user and goes
    // to Status, not to #a.
    Handle({u":bob!b@h AWAY :gone"_s, u":bob!b@h ACCOUNT bobacct"_s,
            u":bob!b@h CHGHOST b new.host"_s, u":bob!b@h SETNAME :Robert"_s,
            u":carol!c@h INVITE eve #a"_s});
    const std::int32_t kPart = MakeColor(0, 0, 255);
    const std::vector<SShown> expected{
        {u"Status"_s, u"Unknown command from server: AWAY"_s, kPart},
        {u"Status"_s, u"Unknown command from server: ACCOUNT"_s, kPart},
        {u"Status"_s, u"Unknown command from server: CHGHOST"_s, kPart},
        {u"Status"_s, u"Unknown command from server: SETNAME"_s, kPart},
        {u"Status"_s, u"* carol has invited you to #a"_s, kMode}};
    EXPECT_EQ(m_session.shown, expected);
    // Beyond being shown as unknown, the lines must leave no state behind, even though bob is a
    // member.
    EXPECT_EQ(m_session.MemberStates().Count(), 0);
    (void)kFore;
}

TEST_F(MemberEventsTest, EachSourceSetsTheMembersState)
{
    Connect();
    Handle({u":eve!e@h JOIN #a eveacct :Eve E"_s});
    ASSERT_NE(State(u"eve"_s), nullptr);
    EXPECT_EQ(State(u"eve"_s)->account, u"eveacct"_s);
    EXPECT_EQ(State(u"eve"_s)->realName, u"Eve E"_s);
    EXPECT_EQ(State(u"eve"_s)->userHost, u"e@h"_s);
    EXPECT_FALSE(State(u"eve"_s)->away);

    Handle({u":eve!e@h AWAY :gone fishing"_s});
    EXPECT_TRUE(State(u"eve"_s)->away);
    // Only the away text differs here. Of the three AWAY lines the first sets the flag and the
    // last clears it, so stateChanges holds eve twice; the join with its account adds no entry.
    Handle({u":eve!e@h AWAY :still gone"_s});
    Handle({u":eve!e@h AWAY"_s});
    EXPECT_FALSE(State(u"eve"_s)->away);
    // A repeat changes nothing to draw.
    EXPECT_EQ(m_session.stateChanges, (QStringList{u"eve"_s, u"eve"_s}));

    // The account is optional, and this comparison fails on an unset one. Logged out is thus
    // stored as a known, empty account, distinct from not knowing.
    Handle({u":eve!e@h ACCOUNT *"_s});
    EXPECT_EQ(State(u"eve"_s)->account, QString());
    Handle({u":eve!e@h ACCOUNT :other"_s});
    EXPECT_EQ(State(u"eve"_s)->account, u"other"_s);
    Handle({u":eve!e@h SETNAME :Eve Two"_s, u":eve!e@h CHGHOST e2 new.host"_s});
    EXPECT_EQ(State(u"eve"_s)->realName, u"Eve Two"_s);
    EXPECT_EQ(State(u"eve"_s)->userHost, u"e2@new.host"_s);

    // The account tag on any line of a member; nothing known before it.
    EXPECT_EQ(State(u"carol"_s), nullptr);
    // Carol is known from the names list alone, which makes no entry; the first tagged line
    // creates it.
    Handle({u"@account=carolacct :carol!c@h PRIVMSG #a :hi"_s});
    ASSERT_NE(State(u"carol"_s), nullptr);
    EXPECT_EQ(State(u"carol"_s)->account, u"carolacct"_s);
    // Joined without extended-join, the tag tells.
    Handle({u"@account=f :fay!f@h JOIN :#b"_s});
    ASSERT_NE(State(u"fay"_s), nullptr);
    EXPECT_EQ(State(u"fay"_s)->account, u"f"_s);
}

TEST_F(MemberEventsTest, StateFollowsTheMemberAndGoesWithIt)
{
    // Under this mapping [ and ] fold to { and }, so Rob[1] and rob{1} are one nick. With plain
    // ASCII folding the lookup below would find nothing.
    m_session.caseMapping = ECaseMapping::Rfc1459;
    Connect();
    Handle({u":bob!b@h AWAY :gone"_s, u":carol!c@h AWAY :gone"_s, u":dave!d@h AWAY :gone"_s});
    ASSERT_EQ(m_session.MemberStates().Count(), 3);

    // Renamed, found by the server's folding of the new nick.
    Handle({u":bob!b@h NICK :Rob[1]"_s});
    EXPECT_EQ(State(u"bob"_s), nullptr);
    ASSERT_NE(State(u"rob{1}"_s), nullptr);
    EXPECT_TRUE(State(u"rob{1}"_s)->away);

    // Still in #b after leaving #a.
    Handle({u":Rob[1]!b@h PART #a"_s});
    EXPECT_NE(State(u"Rob[1]"_s), nullptr);
    // #b was the last channel shared with him. The query that Connect opened with bob is not
    // enough to keep the entry.
    Handle({u":op!o@h KICK #b Rob[1] :out"_s});
    EXPECT_EQ(State(u"Rob[1]"_s), nullptr);

    Handle({u":carol!c@h QUIT :bye"_s});
    EXPECT_EQ(State(u"carol"_s), nullptr);

    // A new names list that leaves dave out.
    Handle({u":srv 353 me = #b :me"_s, u":srv 366 me #b :End"_s});
    // Dave was the last of the three: the end of the new list removes those it did not name.
    EXPECT_EQ(m_session.MemberStates().Count(), 0);
}

TEST_F(MemberEventsTest, OwnPartForgetsThoseOnlyThere)
{
    Connect();
    Handle({u":bob!b@h AWAY :x"_s, u":carol!c@h AWAY :x"_s, u":me!u@h PART #a"_s});
    EXPECT_EQ(State(u"carol"_s), nullptr);
    EXPECT_NE(State(u"bob"_s), nullptr);
    // A kick of the user counts like a part. Bob outlived the part from #a only because he was
    // also in #b, and now no shared channel is left.
    Handle({u":op!o@h KICK #b me :out"_s});
    EXPECT_EQ(m_session.MemberStates().Count(), 0);
}

// A server naming users the user shares no channel with keeps nothing, and
// a member's texts are kept bounded.
TEST_F(MemberEventsTest, StrangersKeepNothing)
{
    Connect();
    // Each round tries all the sources, including a tagged message to #a from someone not in it
    // and a join to #z, where the user is not. Neither makes the sender a member.
    for (int i = 0; i < 2000; ++i) {
        const QString nick = u"n"_s + QString::number(i);
        Handle({u":"_s + nick + u"!u@h AWAY :gone"_s, u":"_s + nick + u"!u@h ACCOUNT a"_s,
                u":"_s + nick + u"!u@h CHGHOST u h2"_s, u":"_s + nick + u"!u@h SETNAME :N"_s,
                u"@account=a :"_s + nick + u"!u@h PRIVMSG #a :hi"_s,
                u":"_s + nick + u"!u@h JOIN #z acct :Name"_s});
    }
    EXPECT_EQ(m_session.MemberStates().Count(), 0);
    EXPECT_TRUE(m_session.stateChanges.isEmpty());

    const QString huge(100000, u'x');
    Handle({u":bob!b@h ACCOUNT "_s + huge, u":bob!b@h SETNAME :"_s + huge,
            u":bob!b@h CHGHOST "_s + huge + u" h"_s});
    ASSERT_NE(State(u"bob"_s), nullptr);
    EXPECT_EQ(State(u"bob"_s)->account->size(), CMemberStates::kMaxText);
    EXPECT_EQ(State(u"bob"_s)->realName.size(), CMemberStates::kMaxText);
    // The bound applies to user and host joined by @, here 100002 characters, and not to each part
    // alone.
    EXPECT_EQ(State(u"bob"_s)->userHost.size(), CMemberStates::kMaxText);
}

// The own join keeps its channel when the server adds account and name.
TEST_F(MemberEventsTest, OwnExtendedJoinOpensTheChannel)
{
    Connect();
    // With account and name added, the channel is no longer the last parameter; reading the last
    // one would open a window for My Name.
    Handle({u":me!u@h JOIN #c meacct :My Name"_s});
    EXPECT_TRUE(m_session.WindowNames().contains(u"#c"_s));
    EXPECT_EQ(m_session.events.last(), u"[Join] #c"_s);
}

const QString kWhox = u":srv 005 me WHOX CHANTYPES=# :are supported"_s;
// The own join of #c, with bob and carol already there.
const QStringList kJoinC{u":me!u@h JOIN #c"_s, u":srv 353 me = #c :me bob carol"_s,
                         u":srv 366 me #c :End"_s};
// The replies carry token, nick, flags and account in that order, as in "152 bob G bobacct". The
// token comes back in each 354 and tells the program's own replies from those to a WHO the user
// typed.
const QString kAskC = u"WHO #c %tnfa,152"_s;

// Here sent is all that goes out after the capability exchange, so a repeated query fails a case
// just as a missing one does.
struct SWhoCase {
    const char* name;
    QString caps;
    QStringList in;
    QStringList sent;
};

void PrintTo(const SWhoCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoinWhoTest : public MemberEventsTest, public ::testing::WithParamInterface<SWhoCase>
{
};

// Once a join, after its names: a NAMES the user typed asks nothing.
TEST_P(JoinWhoTest, AsksOnceTheOwnJoinsNamesEnd)
{
    // Connect is not used, since its joins of #a and #b could add queries of their own.
    Handle({u":srv CAP * LS :"_s + GetParam().caps, u":srv CAP * ACK :"_s + GetParam().caps});
    m_session.sent.clear();
    for (const QString& line : GetParam().in) {
        const qsizetype before = m_session.sent.size();
        Handle({line});
        // Checked line by line, because the final comparison alone would not notice a WHO sent too
        // early, such as on the JOIN itself.
        if (!line.contains(u" 366 "_s)) {
            EXPECT_EQ(m_session.sent.size(), before) << line.toStdString();
        }
    }
    EXPECT_EQ(m_session.sent, GetParam().sent);
}

// A query needs both WHOX and away-notify. The first 366 after an own join uses up the one
// question, so a later 366 asks nothing, even after bob joins; parting and joining again gives a
// second WHO.
INSTANTIATE_TEST_SUITE_P(
    Member, JoinWhoTest,
    ::testing::Values(
        SWhoCase{"WhoxAndAwayNotify", kMemberCaps, QStringList{kWhox} + kJoinC, {kAskC}},
        SWhoCase{"WithoutWhox", kMemberCaps, kJoinC, {}},
        SWhoCase{"WithoutAwayNotify",
                 u"account-notify extended-join"_s,
                 QStringList{kWhox} + kJoinC,
                 {}},
        SWhoCase{"NamesAgainAsksNothing",
                 kMemberCaps,
                 QStringList{kWhox} + kJoinC +
                     QStringList{u":srv 353 me = #c :me bob"_s, u":srv 366 me #c :End"_s},
                 {kAskC}},
        SWhoCase{"AnotherMembersJoinAsksNothing",
                 kMemberCaps,
                 {kWhox, u":me!u@h JOIN #c"_s, u":srv 366 me #c :End"_s, u":bob!b@h JOIN #c"_s,
                  u":srv 366 me #c :End"_s},
                 {kAskC}},
        SWhoCase{"RejoinAsksAgain",
                 kMemberCaps,
                 QStringList{kWhox} + kJoinC + QStringList{u":me!u@h PART #c"_s} + kJoinC,
                 {kAskC, kAskC}}));

// The answers to the program's own WHO set the members' states and show nothing.
TEST_F(MemberEventsTest, OwnWhoRepliesSetStatesSilently)
{
    // WHOX comes first, so Connect already asks about #a and #b; it clears those queries from
    // sent, which leaves just the one for #c.
    Handle({kWhox});
    Connect();
    Handle({u":bob!b@h ACCOUNT old"_s});
    Handle(kJoinC);
    ASSERT_EQ(m_session.sent, QStringList{kAskC});
    m_session.shown.clear();
    // G means away and H present, with any status sign such as @ after it. An account of 0 means
    // logged out and is stored as empty.
    Handle({u":srv 354 me 152 bob G bobacct"_s, u":srv 354 me 152 carol H@ 0"_s,
            u":srv 354 me 152 me H meacct"_s, u":srv 315 me #c :End of /WHO list."_s});
    EXPECT_TRUE(m_session.shown.empty());
    ASSERT_NE(State(u"bob"_s), nullptr);
    EXPECT_TRUE(State(u"bob"_s)->away);
    EXPECT_EQ(State(u"bob"_s)->account, u"bobacct"_s);
    ASSERT_NE(State(u"carol"_s), nullptr);
    EXPECT_FALSE(State(u"carol"_s)->away);
    EXPECT_EQ(State(u"carol"_s)->account, QString());
    // Only a change redraws the member.
    EXPECT_EQ(m_session.stateChanges, QStringList{u"bob"_s});
}

// A WHO the user typed, and anything the server sends unasked, is shown as
// by a server without WHOX.
TEST_F(MemberEventsTest, OtherWhoRepliesAreShownAsBefore)
{
    // Each line misses the program's own query in another way: a plain 352, a different token, no
    // token, an end for a channel not asked about, an end for a nick, and an end naming nothing.
    const QStringList foreign{
        u":srv 352 me #c b h srv bob G :0 Bob"_s, u":srv 354 me 7 bob G bobacct"_s,
        u":srv 354 me bob G bobacct"_s,           u":srv 315 me #a :End of /WHO list."_s,
        u":srv 315 me bob :End of /WHO list."_s,  u":srv 315 me :End of /WHO list."_s};
    // The expected lines come from a second session that never hears of WHOX, so this test does
    // not repeat their wording.
    CRecordingSession plain;
    plain.AcknowledgeCaps(kMemberCaps);
    for (const QString& line : kChannels + kJoinC)
        plain.HandleServerLine(line);
    plain.shown.clear();
    for (const QString& line : foreign)
        plain.HandleServerLine(line);
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_FALSE(plain.shown.empty());

    // The own token with nothing asked is the user's too.
    Connect();
    // Announced only after Connect, so no WHO went out for #a. Otherwise the 315 for #a in the
    // list would be taken as the answer to it and hidden.
    Handle({kWhox});
    Handle({u":srv 354 me 152 bob G bobacct"_s});
    Handle(kJoinC);
    m_session.shown.clear();
    Handle(foreign);
    EXPECT_EQ(m_session.shown, plain.shown);
    // Several lines above flag bob with G, one even with the token 152 before anything was asked;
    // none may mark him away.
    EXPECT_FALSE(State(u"bob"_s) && State(u"bob"_s)->away);
    // Still waited on: the program's own end of list comes later.
    Handle({u":srv 315 me #C :End of /WHO list."_s});
    EXPECT_EQ(m_session.shown, plain.shown);
}

TEST_F(MemberEventsTest, HostileWhoRepliesKeepNothingBeyondMembers)
{
    Handle({kWhox});
    Connect();
    Handle(kJoinC);
    const qsizetype members = m_session.MemberStates().Count();
    for (int i = 0; i < 5000; ++i) {
        const QString nick = u"n"_s + QString::number(i);
        // Of the three lines in a round, the first is well formed but names a stranger and is
        // dropped silently. The other two are shown, which gives 2 x 5000 = 10000.
        Handle({u":srv 354 me 152 "_s + nick + u" G acct"_s, u":srv 354 me 152 "_s + nick,
                u":srv 315 me #z"_s + QString::number(i) + u" :End"_s});
    }
    EXPECT_EQ(m_session.MemberStates().Count(), members);
    EXPECT_TRUE(m_session.stateChanges.isEmpty());
    // Every end of a list not asked for is shown, and so is each reply too
    // short to read.
    EXPECT_EQ(m_session.shown.size(), 10000u);

    // A server that never answers: the oldest channels asked about are
    // forgotten, so their late answers show.
    m_session.EndConnection();
    // Ending the connection forgot WHOX, so it must be announced again before any join asks.
    Handle({kWhox});
    m_session.sent.clear();
    const int channels = CWhoQueries::kMaxWaiting + 10;
    for (int i = 0; i < channels; ++i) {
        const QString channel = u"#j"_s + QString::number(i);
        Handle({u":me!u@h JOIN "_s + channel, u":srv 366 me "_s + channel + u" :End"_s});
    }
    // The limit bounds what is remembered, not what is asked: each join still sends its WHO.
    ASSERT_EQ(m_session.sent.size(), channels);
    m_session.shown.clear();
    Handle({u":srv 315 me #j0 :End"_s, u":srv 315 me #j9 :End"_s, u":srv 315 me #j10 :End"_s,
            u":srv 315 me #j"_s + QString::number(channels - 1) + u" :End"_s});
    // Ten more than the limit were asked, so #j0 to #j9 are forgotten. The ends for #j0 and #j9
    // show, while those for #j10 and the last channel are still waited on and stay silent.
    EXPECT_EQ(m_session.shown.size(), 2u);
}

// A new connection knows no WHOX until its server tells.
TEST_F(MemberEventsTest, NewConnectionForgetsWhox)
{
    Handle({kWhox});
    Connect();
    m_session.EndConnection();
    Handle(kJoinC);
    EXPECT_TRUE(m_session.sent.isEmpty());
    // No WHO went out for #c, so its end is treated as the user's and shown.
    Handle({u":srv 315 me #c :End"_s});
    EXPECT_EQ(m_session.shown.size(), 1u);
}

} // namespace
