/*
 * Feeds raw IRC server lines to a recording session and compares what it shows, sends and holds
 * with literal expectations. Most checks are table rows run by two parameterized fixtures: one for
 * complete lines, where window, text, colour and order must match exactly, and one for lines one
 * parameter too short. Both fixtures first play setup lines, then drop the records these left
 * while keeping the windows and members they built, and only then play the lines under test. The
 * plain tests near the end drive their own sessions to check tags, empty lines and the limit on
 * CTCP answers, the last by moving the session's clock by hand. Since theSettings is one global
 * object, every test resets it before it starts.
 */
#include "CSettings.h"
#include "EventTexts.h"
#include "RecordingSession.h"
#include "VersionString.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The expected colours are written out instead of being read from theSettings, because GoogleTest
// evaluates the tables below when it registers the tests, before a SetUp has run. They have to
// equal the colours that ResetToDefaults sets; a changed default needs the same change here.
const std::int32_t kFore = MakeColor(0, 0, 0);
const std::int32_t kJoin = MakeColor(0, 128, 0);
const std::int32_t kPart = MakeColor(0, 0, 255);
// Same value as kJoin, so rows for mode lines and rows for join lines differ in their text, not in
// their colour.
const std::int32_t kMode = MakeColor(0, 128, 0);
const std::int32_t kAction = MakeColor(128, 0, 128);
const std::int32_t kNotice = MakeColor(0, 0, 128);

// A CTCP request or answer: the body between two 0x01 marks.
QString Ctcp(const QString& body)
{
    // QChar(1) is the character with code 1, not the digit 1. Ctcp(u"PING 1"_s) is therefore 8
    // characters long: the 6 of the body and a mark at either end.
    return QChar(1) + body + QChar(1);
}

// Joined to #a with me as operator, bob voiced and carol; then also #b with
// bob and dave; and a query window with bob.
const QStringList kInA{u":me!u@h JOIN :#a"_s, u":srv 353 me = #a :@me +bob carol"_s,
                       u":srv 366 me #a :End of /NAMES list."_s};
// Needs kInA above it: namespace-scope objects of one file are initialised in the order they are
// written. Having bob in both channels makes a single QUIT or NICK of his show in two windows,
// while dave, who is in #b alone, checks that #a is left out.
const QStringList kInAB = kInA + QStringList{u":me!u@h JOIN #b"_s, u":srv 353 me = #b :bob dave"_s,
                                             u":srv 366 me #b :End of /NAMES list."_s};
// A plain private message is what opens a query window, so one is enough as setup. A private
// ACTION would not do here; the PrivateActionOpensNoWindow row expects no line from it.
const QStringList kQueryBob{u":bob!b@h PRIVMSG me :hi"_s};

// One table row. Both result lists are compared whole, so order and count matter, and an empty
// list states that nothing may be shown or sent.
struct SLineCase {
    // Becomes the last part of the test's name through the lambda that closes each table.
    // GoogleTest wants it non-empty, unique within its table and made of letters and digits, so no
    // spaces or dashes.
    const char* name;
    // Runs through the same HandleServerLine as the checked lines, so the windows and members it
    // creates stay in place for them.
    QStringList setup; // handled first; what it shows and sends is not checked
    QStringList in;
    std::vector<SShown> shown;
    QStringList sent;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SLineCase. Without it a failing row would be described by the raw bytes of the struct.
void PrintTo(const SLineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every line the handlers show, with its window and colour, and every line
// they send. The notify list holds alice and Bob.
class ShownAndSentTest : public ::testing::TestWithParam<SLineCase>
{
protected:
    // Runs before each row, on a fixture object that GoogleTest has just built.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        // The flag starts as false for both nicks, so the first 303 reply that names them has a
        // change to report. The mixed spelling matters: the NotifyOnAndOff row sends ALICE and bob
        // and expects the list's own alice and Bob in the text.
        m_session.notify = {{u"alice"_s, false}, {u"Bob"_s, false}};
    }
    // GoogleTest calls this even after a failed assertion, so settings do not leak into whichever
    // test runs next in the same program.
    void TearDown() override { theSettings.ResetToDefaults(); }

    // New for every row, so windows, members and the count of recent CTCP answers do not carry
    // over from one row to the next.
    CRecordingSession m_session;
};

// Setup and checked lines go through the same entry point; what separates them is the clearing of
// the four records in between.
TEST_P(ShownAndSentTest, ShowsAndSends)
{
    for (const QString& line : GetParam().setup)
        m_session.HandleServerLine(line);
    // Clears the records, not the session: #a, its members and the query with bob must survive, or
    // the checked lines would meet an empty program. A record left uncleared here would make every
    // row with setup lines fail, as their output would come first in the comparison.
    m_session.shown.clear();
    m_session.sent.clear();
    m_session.debug.clear();
    // The counter also ran during setup. With the three lines of kInA it would otherwise start at
    // 3 and miss the size of the checked list.
    m_session.clears = 0;

    for (const QString& line : GetParam().in)
        m_session.HandleServerLine(line);
    // EXPECT rather than ASSERT lets the checks after it run too, so one failing row reports its
    // shown lines, its answers and its echoes together.
    EXPECT_EQ(m_session.shown, GetParam().shown);
    EXPECT_EQ(m_session.sent, GetParam().sent);
    // Every line is echoed to Debug, and the shown window is cleared after each.
    QStringList echoes;
    // The echo is the line as received, with its prefix, tags and runs of spaces, even where the
    // window text is shortened or nothing is shown at all.
    for (const QString& line : GetParam().in)
        echoes << u"[<<] "_s + line;
    EXPECT_EQ(m_session.debug, echoes);
    EXPECT_EQ(m_session.clears, GetParam().in.size());
}

// Numerics that end in Status. A numeric without a handler of its own shows its last parameter
// alone, so "999 me a b" gives "b", and 42 and 4xx are treated the same way. Others join the first
// word after the nick with the text, as 252 does in "3 operator(s) online". 004 and 005 show
// everything after the nick, and 005 even keeps the colon before "are supported". A 001 received
// while windows are open joins the channels again in window order; the query with bob must not
// lead to a JOIN.
INSTANTIATE_TEST_SUITE_P(
    Replies, ShownAndSentTest,
    ::testing::Values(
        SLineCase{"Welcome",
                  {},
                  {u":srv 001 me :Welcome to IRC me"_s},
                  {{u"Status"_s, u"Welcome to IRC me"_s, kFore}},
                  {}},
        SLineCase{"WelcomeRejoinsChannelsInListOrder",
                  kInAB + kQueryBob,
                  {u":srv 001 me :Hi"_s},
                  {{u"Status"_s, u"Hi"_s, kFore}},
                  {u"JOIN #a"_s, u"JOIN #b"_s}},
        SLineCase{"MyInfo",
                  {},
                  {u":srv 004 me irc.srv ircd-1 iow ov"_s},
                  {{u"Status"_s, u"irc.srv ircd-1 iow ov"_s, kFore}},
                  {}},
        SLineCase{"ISupport",
                  {},
                  {u":srv 005 me CHANTYPES=#& PREFIX=(qaohv)~&@%+ :are supported"_s},
                  {{u"Status"_s, u"CHANTYPES=#& PREFIX=(qaohv)~&@%+ :are supported"_s, kFore}},
                  {}},
        SLineCase{"FirstWordAndTrailing",
                  {},
                  {u":srv 042 me 0AB1CD :your unique ID"_s, u":srv 252 me 3 :operator(s) online"_s,
                   u":srv 253 me 1 :unknown connection(s)"_s, u":srv 254 me 12 :channels formed"_s},
                  {{u"Status"_s, u"0AB1CD your unique ID"_s, kFore},
                   {u"Status"_s, u"3 operator(s) online"_s, kFore},
                   {u"Status"_s, u"1 unknown connection(s)"_s, kFore},
                   {u"Status"_s, u"12 channels formed"_s, kFore}},
                  {}},
        SLineCase{"OtherNumerics",
                  {},
                  {u":srv 372 me :- Welcome"_s, u":srv 999 me a b"_s, u":srv 42 me :short"_s,
                   u":srv 4xx me :not digits"_s, u":srv 002 me :Your host"_s},
                  {{u"Status"_s, u"- Welcome"_s, kFore},
                   {u"Status"_s, u"b"_s, kFore},
                   {u"Status"_s, u"short"_s, kFore},
                   {u"Status"_s, u"not digits"_s, kFore},
                   {u"Status"_s, u"Your host"_s, kFore}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Idle time starts at the largest unit that is not zero and keeps the smaller ones: 90061 = 86400
// + 3600 + 60 + 1 gives 1 of each unit, 3600 gives "1 hrs 0 mins 0 secs". Zero and the non-number
// "soon" leave the duration empty, hence the two spaces in the expected text, and -61 splits into
// -1 and -1. The sign-on field is copied as it came. For 303 just the changes are told: the second
// reply, with the same nicks, shows nothing, and the empty fourth one reports Bob as gone.
INSTANTIATE_TEST_SUITE_P(
    Whois, ShownAndSentTest,
    ::testing::Values(
        SLineCase{"Away",
                  {},
                  {u":srv 301 me bob :gone fishing"_s},
                  {{u"Status"_s, u"bob is away: gone fishing"_s, kFore}},
                  {}},
        SLineCase{"UserAndWhowasUser",
                  {},
                  {u":srv 311 me bob b host.example * :Bob Real"_s,
                   u":srv 314 me bob b old.example * :Bob Was"_s},
                  {{u"Status"_s, u"bob is b@host.example - Bob Real"_s, kFore},
                   {u"Status"_s, u"bob is b@old.example - Bob Was"_s, kFore}},
                  {}},
        SLineCase{"Server",
                  {},
                  {u":srv 312 me bob irc.srv :The server"_s},
                  {{u"Status"_s, u"bob is using irc.srv - The server"_s, kFore}},
                  {}},
        SLineCase{
            "IdleDurations",
            {},
            {u":srv 317 me bob 90061 1230000000 :idle"_s, u":srv 317 me bob 3600 1 :idle"_s,
             u":srv 317 me bob 61 1 :idle"_s, u":srv 317 me bob 59 1 :idle"_s,
             u":srv 317 me bob 0 1230000000 :idle"_s, u":srv 317 me bob soon x :idle"_s,
             u":srv 317 me bob -61 1 :idle"_s},
            {{u"Status"_s,
              u"bob is idle since 1 days 1 hrs 1 mins 1 secs - Signed on at 1230000000"_s, kFore},
             {u"Status"_s, u"bob is idle since 1 hrs 0 mins 0 secs - Signed on at 1"_s, kFore},
             {u"Status"_s, u"bob is idle since 1 mins 1 secs - Signed on at 1"_s, kFore},
             {u"Status"_s, u"bob is idle since 59 secs - Signed on at 1"_s, kFore},
             {u"Status"_s, u"bob is idle since  - Signed on at 1230000000"_s, kFore},
             {u"Status"_s, u"bob is idle since  - Signed on at x"_s, kFore},
             {u"Status"_s, u"bob is idle since -1 mins -1 secs - Signed on at 1"_s, kFore}},
            {}},
        SLineCase{"Channels",
                  {},
                  {u":srv 319 me bob :@#a +#b"_s},
                  {{u"Status"_s, u"bob is on @#a +#b"_s, kFore}},
                  {}},
        SLineCase{"NotifyOnAndOff",
                  {},
                  {u":srv 303 me :ALICE bob"_s, u":srv 303 me :alice bob"_s, u":srv 303 me :bob"_s,
                   u":srv 303 me :"_s},
                  {{u"Status"_s, u"* alice has connected IRC"_s, kNotice},
                   {u"Status"_s, u"* Bob has connected IRC"_s, kNotice},
                   {u"Status"_s, u"* alice has left IRC"_s, kNotice},
                   {u"Status"_s, u"* Bob has left IRC"_s, kNotice}},
                  {}},
        SLineCase{"TopicInChannelWindowOnly",
                  kInA,
                  {u":srv 332 me #A :the topic"_s, u":srv 332 me #z :elsewhere"_s,
                   u":srv 333 me #z alice 1"_s},
                  {{u"#a"_s, u"* Topic is 'the topic'"_s, kMode}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows are chosen by membership: bob's QUIT shows in #a, #b and his query, dave's in #b alone,
// and a KICK of dave, who is not in #a, shows nothing. A prefix without "!" is split in its own
// way: "fay" has a nick and an empty address, shown as "(@)", while "g@h" has an address and an
// empty nick. An absent or empty reason drops the brackets. A user mode goes to Status when it is
// for me; bob's own is not shown, though his query window is open.
INSTANTIATE_TEST_SUITE_P(
    ChannelEvents, ShownAndSentTest,
    ::testing::Values(
        SLineCase{"OwnJoinOfOpenWindow",
                  kInA,
                  {u":me!u@h JOIN :#a"_s},
                  {{u"#a"_s, u"Rejoined channel."_s, kJoin}},
                  {}},
        SLineCase{"OwnJoinOfNewWindowShowsNothing", {}, {u":me!u@h JOIN :#new"_s}, {}, {}},
        SLineCase{"OtherJoins",
                  kInA,
                  {u":dave!d@h.example JOIN :#a"_s, u":erin!e@h JOIN #a"_s, u":fay JOIN #a"_s,
                   u":g@h JOIN #a"_s, u":gus!g@h JOIN #closed"_s},
                  {{u"#a"_s, u"* dave (d@h.example) has joined #a"_s, kJoin},
                   {u"#a"_s, u"* erin (e@h) has joined #a"_s, kJoin},
                   {u"#a"_s, u"* fay (@) has joined #a"_s, kJoin},
                   {u"#a"_s, u"*  (g@h) has joined #a"_s, kJoin}},
                  {}},
        SLineCase{
            "Parts",
            kInA,
            {u":bob!b@h PART #a :bye now"_s, u":carol!c@h PART #a"_s, u":dave!d@h PART :#a"_s},
            {{u"#a"_s, u"* bob (b@h) has left #a (bye now)"_s, kPart},
             {u"#a"_s, u"* carol (c@h) has left #a"_s, kPart},
             {u"#a"_s, u"* dave (d@h) has left #a"_s, kPart}},
            {}},
        SLineCase{"OwnPartShowsNothing", kInA, {u":me!u@h PART #a :bye"_s}, {}, {}},
        SLineCase{"Kicks",
                  kInA,
                  {u":op!o@h KICK #a bob :behave"_s, u":op!o@h KICK #a carol"_s,
                   u":op!o@h KICK #a me :out"_s, u":op!o@h KICK #a dave :gone"_s},
                  {{u"#a"_s, u"* bob was kicked by op (behave)"_s, kMode},
                   {u"#a"_s, u"* carol was kicked by op"_s, kMode},
                   {u"#a"_s, u"* me was kicked by op (out)"_s, kMode}},
                  {}},
        SLineCase{"QuitInEveryWindowOfTheUser",
                  kInAB + kQueryBob,
                  {u":bob!b@h QUIT :Ping timeout"_s, u":carol!c@h QUIT :"_s, u":dave!d@h QUIT"_s,
                   u":me!u@h QUIT :echoed"_s},
                  {{u"#a"_s, u"* bob (b@h) has quit IRC (Ping timeout)"_s, kPart},
                   {u"#b"_s, u"* bob (b@h) has quit IRC (Ping timeout)"_s, kPart},
                   {u"bob"_s, u"* bob (b@h) has quit IRC (Ping timeout)"_s, kPart},
                   {u"#a"_s, u"* carol (c@h) has quit IRC"_s, kPart},
                   {u"#b"_s, u"* dave (d@h) has quit IRC"_s, kPart}},
                  {}},
        SLineCase{"NickInTwoChannelsAndAQuery",
                  kInAB + kQueryBob,
                  {u":bob!b@h NICK :robert"_s, u":dave!d@h NICK david"_s},
                  {{u"#a"_s, u"* bob is now known as robert"_s, kMode},
                   {u"#b"_s, u"* bob is now known as robert"_s, kMode},
                   {u"bob"_s, u"* bob is now known as robert"_s, kMode},
                   {u"#b"_s, u"* dave is now known as david"_s, kMode}},
                  {}},
        SLineCase{"OwnNickWithoutWindowsShowsNothing", {}, {u":me!u@h NICK :me2"_s}, {}, {}},
        SLineCase{"ChannelModes",
                  kInA,
                  {u":op!o@h MODE #a +ov carol bob"_s, u":irc.srv MODE #a  -o   carol"_s,
                   u"MODE #a +m"_s},
                  {{u"#a"_s, u"* op sets mode: +ov carol bob"_s, kMode},
                   {u"#a"_s, u"* irc.srv sets mode: -o carol"_s, kMode},
                   {u"#a"_s, u"*  sets mode: +m"_s, kMode}},
                  {}},
        SLineCase{"UserModes",
                  kQueryBob,
                  {u":me MODE me :+i"_s, u":me MODE me +i"_s, u":irc.srv MODE me :+w"_s,
                   u":bob!b@h MODE bob +x"_s},
                  {{u"Status"_s, u"* me sets mode: +i"_s, kMode},
                   {u"Status"_s, u"* me sets mode: +i"_s, kMode},
                   {u"Status"_s, u"*  sets mode: +w"_s, kMode}},
                  {}},
        SLineCase{"Topic",
                  kInA,
                  {u":bob!b@h TOPIC #a :new topic"_s, u":bob!b@h TOPIC #z :elsewhere"_s},
                  {{u"#a"_s, u"* bob sets topic to 'new topic'"_s, kMode}},
                  {}},
        SLineCase{"Invite",
                  {},
                  {u":bob!b@h INVITE me #c"_s, u":bob!b@h INVITE me :#c"_s},
                  {{u"Status"_s, u"* bob has invited you to #c"_s, kMode},
                   {u"Status"_s, u"* bob has invited you to #c"_s, kMode}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A message to a channel without a window falls back to the sender's query, but an ACTION in the
// same place is dropped. A bare VERSION is answered, while a longer VERSION body is shown as
// someone's answer; that keeps a session that receives its own answer from replying to it forever.
// PING returns the first word, so "12345 67" comes back as "12345", and an empty PING as "PING
// PING". VersionString() is called in the expected texts so that they follow the program's
// version. Where "\x01" stands directly in a literal, the next letter must not be a hex digit: V
// ends the escape, but the A and C of ACTION would be read into it.
INSTANTIATE_TEST_SUITE_P(
    Messages, ShownAndSentTest,
    ::testing::Values(
        SLineCase{"ChannelMessage",
                  kInA,
                  {u":bob!b@h PRIVMSG #a :hello"_s, u":bob!b@h PRIVMSG #A :case"_s},
                  {{u"#a"_s, u"<bob> hello"_s, kFore}, {u"#a"_s, u"<bob> case"_s, kFore}},
                  {}},
        SLineCase{"PrivateMessagesOpenAndReuseTheQuery",
                  {},
                  {u":bob!b@h PRIVMSG me :hi"_s, u":Bob!b@h PRIVMSG me :again"_s},
                  {{u"bob"_s, u"<bob> hi"_s, kFore}, {u"bob"_s, u"<Bob> again"_s, kFore}},
                  {}},
        SLineCase{"NothingForStatusOrDebug",
                  {},
                  {u":bob!b@h PRIVMSG Status :hi"_s, u":bob!b@h PRIVMSG debug :hi"_s},
                  {},
                  {}},
        SLineCase{"SenderNamedLikeAWindow",
                  kInA,
                  {u":STATUS!s@h PRIVMSG me :boo"_s, u":#A!x@h PRIVMSG me :odd"_s},
                  {{u"Status"_s, u"<STATUS> boo"_s, kFore}, {u"#a"_s, u"<#A> odd"_s, kFore}},
                  {}},
        SLineCase{"ChannelWithoutWindowGoesToTheSender",
                  {},
                  {u":bob!b@h PRIVMSG #z :hi"_s},
                  {{u"bob"_s, u"<bob> hi"_s, kFore}},
                  {}},
        SLineCase{"Actions",
                  kInA + kQueryBob,
                  {u":bob!b@h PRIVMSG #a :"_s + Ctcp(u"ACTION waves"_s),
                   u":bob!b@h PRIVMSG me :"_s + Ctcp(u"ACTION whispers"_s),
                   u":bob!b@h PRIVMSG #a :"_s + Ctcp(u"ACTION"_s)},
                  {{u"#a"_s, u"* bob waves"_s, kAction},
                   {u"bob"_s, u"* bob whispers"_s, kAction},
                   {u"#a"_s, u"* bob "_s, kAction}},
                  {}},
        SLineCase{"PrivateActionOpensNoWindow",
                  {},
                  {u":bob!b@h PRIVMSG me :"_s + Ctcp(u"ACTION waves"_s)},
                  {},
                  {}},
        SLineCase{"ActionToAnUnknownChannelIsNotShown",
                  kQueryBob,
                  {u":bob!b@h PRIVMSG #z :"_s + Ctcp(u"ACTION waves"_s)},
                  {},
                  {}},
        SLineCase{
            "VersionIsAnsweredAsPrivmsg",
            {},
            {u":bob!b@h PRIVMSG me :"_s + Ctcp(u"VERSION"_s)},
            {},
            {u"PRIVMSG bob :"_s + Ctcp(u"VERSION Tarvo:"_s + VersionString() + u":PocketPC"_s)}},
        SLineCase{
            "VersionAnswersAndLongerVersionBodiesAreShownOnly",
            {},
            {u":me!u@h PRIVMSG me :"_s + Ctcp(u"VERSION"_s),
             u":me!u@h PRIVMSG me :"_s +
                 Ctcp(u"VERSION Tarvo:"_s + VersionString() + u":PocketPC"_s),
             u":bob!b@h PRIVMSG me :"_s + Ctcp(u"VERSION "_s)},
            {{u"Status"_s, u"[me VERSION] Tarvo:"_s + VersionString() + u":PocketPC"_s, kAction},
             {u"Status"_s, u"[bob VERSION] "_s, kAction}},
            {u"PRIVMSG me :"_s + Ctcp(u"VERSION Tarvo:"_s + VersionString() + u":PocketPC"_s)}},
        SLineCase{
            "PingAnswersTheFirstWordOnly",
            {},
            {u":bob!b@h PRIVMSG me :"_s + Ctcp(u"PING 12345 67"_s),
             u":bob!b@h PRIVMSG me :"_s + Ctcp(u"PING"_s)},
            {{u"Status"_s, u"[bob PING]"_s, kAction}, {u"Status"_s, u"[bob PING]"_s, kAction}},
            {u"NOTICE bob :"_s + Ctcp(u"PING 12345"_s), u"NOTICE bob :"_s + Ctcp(u"PING PING"_s)}},
        SLineCase{"OtherVerbsAreShown",
                  {},
                  {u":bob!b@h PRIVMSG me :"_s + Ctcp(u"TIME"_s),
                   u":bob!b@h PRIVMSG #a :"_s + Ctcp(u"FINGER a  b"_s)},
                  {{u"Status"_s, u"[bob TIME] "_s, kAction},
                   {u"Status"_s, u"[bob FINGER] a b"_s, kAction}},
                  {}},
        SLineCase{"RequestWithoutClosingMarkLosesALetter",
                  {},
                  {u":bob!b@h PRIVMSG me :\x01VERSION"_s},
                  {{u"Status"_s, u"[bob VERSIO] "_s, kAction}},
                  {}},
        SLineCase{"NoticesToMe",
                  {},
                  {u":bob!b@h NOTICE me :hi"_s, u"NOTICE me :bare"_s, u":irc.srv NOTICE me :srv"_s,
                   u":bob!b@h NOTICE me :"_s + Ctcp(u"PING 1"_s)},
                  {{u"Status"_s, u"-bob- hi"_s, kNotice},
                   {u"Status"_s, u"bare"_s, kNotice},
                   {u"Status"_s, u"-irc.srv- srv"_s, kNotice},
                   {u"Status"_s, u"-bob- "_s + Ctcp(u"PING 1"_s), kNotice}},
                  {}},
        SLineCase{"NoticesBeforeRegistration",
                  {},
                  {u":irc.srv NOTICE AUTH :*** Looking up your hostname"_s,
                   u":irc.srv NOTICE * :*** Checking ident"_s},
                  {{u"Status"_s, u"-irc.srv -> AUTH- *** Looking up your hostname"_s, kNotice},
                   {u"Status"_s, u"-irc.srv -> *- *** Checking ident"_s, kNotice}},
                  {}},
        SLineCase{"NoticesToWindows",
                  kInA,
                  {u":bob!b@h NOTICE #a :all"_s, u":bob!b@h NOTICE Status :x"_s},
                  {{u"#a"_s, u"-bob -> #a- all"_s, kNotice}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// PONG carries a colon just when its text needs one: "12345" goes back bare, "a b" as ":a b",
// because without the colon the server would read two parameters. Commands are matched by case, so
// "privmsg" is reported as unknown even though PRIVMSG is handled. An incoming PONG is known and
// stays silent, which is different from unknown: it must not produce the red-listed "Unknown
// command" line.
INSTANTIATE_TEST_SUITE_P(
    Connection, ShownAndSentTest,
    ::testing::Values(
        SLineCase{
            "PingWithColon", {}, {u"PING :irc.example.org"_s}, {}, {u"PONG irc.example.org"_s}},
        SLineCase{"PingWithoutColon", {}, {u"PING 12345"_s}, {}, {u"PONG 12345"_s}},
        SLineCase{"PingOfSeveralWords", {}, {u"PING :a b"_s}, {}, {u"PONG :a b"_s}},
        SLineCase{"Pong", {}, {u":srv PONG srv :tarvo"_s}, {}, {}},
        SLineCase{"Error",
                  {},
                  {u"ERROR :Closing Link: me (Killed)"_s},
                  {{u"Status"_s, u"ERROR: Closing Link: me (Killed)"_s, kPart}},
                  {}},
        SLineCase{"UnknownCommands",
                  {},
                  {u":bob!b@h privmsg #a :x"_s, u":srv WALLOPS :x"_s, u":srv JUSTONE"_s},
                  {{u"Status"_s, u"Unknown command from server: privmsg"_s, kPart},
                   {u"Status"_s, u"Unknown command from server: WALLOPS"_s, kPart},
                   {u"Status"_s, u"Unknown command from server: JUSTONE"_s, kPart}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A colon starts the last parameter only where a parameter starts; the
// last one may come without it; runs of spaces part parameters as one.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ShownAndSentTest,
    ::testing::Values(
        SLineCase{"AddressesWithColons",
                  kInA,
                  {u":srv 311 me bob b 2001:db8::1 * :Bob B"_s,
                   u":srv 314 me bob b 0::ffff:10.0.0.1 * :Bob Was"_s,
                   u":srv 352 me #a b 2001:db8::1 irc.srv bob H :0 Bob B"_s,
                   u":op!o@h MODE #a +b *!*@2001:db8::1"_s, u":srv 333 me #a op!o@2001:db8::1 1"_s},
                  {{u"Status"_s, u"bob is b@2001:db8::1 - Bob B"_s, kFore},
                   {u"Status"_s, u"bob is b@0::ffff:10.0.0.1 - Bob Was"_s, kFore},
                   {u"Status"_s, u"0 Bob B"_s, kFore},
                   {u"#a"_s, u"* op sets mode: +b *!*@2001:db8::1"_s, kMode},
                   {u"#a"_s, u"* Set by op!o@2001:db8::1 at "_s + FormatLocalTime(1), kMode}},
                  {}},
        SLineCase{"LastParameterWithoutColon",
                  kInA,
                  {u":srv 301 me bob gone"_s, u":srv 319 me bob #a"_s, u":srv 332 me #a topic"_s,
                   u":bob!b@h PRIVMSG #a hello"_s, u":bob!b@h NOTICE #a note"_s,
                   u":carol!c@h PART #a bye"_s, u"ERROR closing"_s},
                  {{u"Status"_s, u"bob is away: gone"_s, kFore},
                   {u"Status"_s, u"bob is on #a"_s, kFore},
                   {u"#a"_s, u"* Topic is 'topic'"_s, kMode},
                   {u"#a"_s, u"<bob> hello"_s, kFore},
                   {u"#a"_s, u"-bob -> #a- note"_s, kNotice},
                   {u"#a"_s, u"* carol (c@h) has left #a (bye)"_s, kPart},
                   {u"Status"_s, u"ERROR: closing"_s, kPart}},
                  {}},
        SLineCase{"ColonsInsideTheText",
                  kInA,
                  {u":bob!b@h PRIVMSG #a :see: this :)"_s, u":srv 312 me bob irc:1 :a :b"_s,
                   u":op!o@h KICK #a carol :re: spam"_s},
                  {{u"#a"_s, u"<bob> see: this :)"_s, kFore},
                   {u"Status"_s, u"bob is using irc:1 - a :b"_s, kFore},
                   {u"#a"_s, u"* carol was kicked by op (re: spam)"_s, kMode}},
                  {}},
        SLineCase{"RunsOfSpaces",
                  kInA,
                  {u":srv  311  me  bob  b  host  *  :Bob  B"_s,
                   u":bob!b@h  PRIVMSG   #a   :two  spaces"_s, u":op!o@h MODE #a  +o   carol"_s},
                  {{u"Status"_s, u"bob is b@host - Bob  B"_s, kFore},
                   {u"#a"_s, u"<bob> two  spaces"_s, kFore},
                   {u"#a"_s, u"* op sets mode: +o carol"_s, kMode}},
                  {}},
        SLineCase{
            "TagsAndPrefix",
            kInA,
            {u"@msgid=x;time=2026-12-15T14:03:05.123Z :srv 311 me bob b 2001:db8::1 * :B"_s,
             u"@a=b:c :bob!b@h PRIVMSG #a :hi"_s},
            {{u"Status"_s, u"bob is b@2001:db8::1 - B"_s, kFore}, {u"#a"_s, u"<bob> hi"_s, kFore}},
            {}},
        SLineCase{"CommandWithoutParameters",
                  kInA,
                  {u":carol!c@h QUIT"_s},
                  {{u"#a"_s, u"* carol (c@h) has quit IRC"_s, kPart}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row of the short-line tables. The prefix and the command word are not parameters, but the
// target nick of a numeric is: "252 me :operators online" has two.
struct SShortCase {
    const char* name;
    QString line; // one parameter fewer than its handler needs
    // For a numeric, its last parameter, or empty when the nick is the only one, as in "001
    // newme". For a command, the command word, which the test puts after "Unknown command from
    // server: ".
    QString shown;
    // Picks the expected form: true for the bare text in kFore, false for the "Unknown command"
    // line in kPart. Both go to Status.
    bool numeric;
};

// Has to stand beside SShortCase for the same lookup reason as the overload for SLineCase.
void PrintTo(const SShortCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a session holds that a line could change.
struct SState {
    // The three lists are the open windows, the members of #a and the lines sent. Having sent here
    // means that an answer to a malformed line, such as a PONG to a bare PING, counts as a change.
    QStringList windows, membersA, sent;
    QString ownNick;
    // A count, not the entries: it tells states being added or dropped.
    qsizetype memberStates;
    std::vector<std::pair<QString, bool>> notify;
    // Compares every field, so a field added to the struct joins the check by itself. It must then
    // also be filled in State(), since one left out there would be equal on both sides and check
    // nothing.
    bool operator==(const SState&) const = default;
};

// A line too short for its handler is shown as the program shows a line
// nothing handles, and changes nothing.
class ShortLineTest : public ::testing::TestWithParam<SShortCase>
{
protected:
    // Builds a session with something to lose: open windows, members, capabilities and a notify
    // entry. On an empty session a short line that was handled after all could pass for one that
    // changed nothing.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        // alice starts as true on purpose. A 303 with an empty list reports the nicks on the list
        // as gone, so if "303 me" without a list were treated the same way, her flag would flip
        // and the comparison would fail.
        m_session.notify = {{u"alice"_s, true}};
        // Acknowledged first, so that the commands belonging to these capabilities, such as
        // CHGHOST or MARKREAD, are tested with their feature switched on. The two adjacent
        // literals form one string: the u prefix and the _s suffix apply to the whole, and the
        // space at the end of the first piece separates two names.
        m_session.AcknowledgeCaps(u"away-notify account-notify extended-join chghost setname "
                                  "invite-notify batch draft/read-marker sasl"_s);
        // Order counts: the JOIN and names list must come before the tagged message to #a, which
        // needs that window and bob in it. The 005 line announces WHOX and MONITOR, which the rows
        // for 354, 730, 731 and 734 are about.
        for (const QString& line : kInA + kQueryBob +
                                       QStringList{u":srv 005 me WHOX MONITOR=10 :are supported"_s,
                                                   u"@account=bobacct :bob!b@h PRIVMSG #a :hi"_s})
            m_session.HandleServerLine(line);
        // Drops the lines shown during setup, so that the test can expect exactly one.
        m_session.shown.clear();
        // Acknowledging capabilities sends lines of its own, CAP REQ and CAP END among them. They
        // are removed so that the snapshot starts with nothing sent.
        m_session.sent.clear();
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    // Called before and after the line under test; it copies the values, so the first snapshot
    // does not follow later changes.
    SState State()
    {
        // Filled by position, so the order must follow the declaration in SState. The first three
        // share the type QStringList, and swapping them would still compile.
        return {m_session.WindowNames(), m_session.Members(u"#a"_s),       m_session.sent,
                m_session.ownNick,       m_session.MemberStates().Count(), m_session.notify};
    }

    CRecordingSession m_session;
};

// Checks both halves of the rule: one fallback line in Status and an unchanged session.
TEST_P(ShortLineTest, IsShownAsUnhandledAndChangesNothing)
{
    // Has to be taken before the line is handled; afterwards there would be nothing to compare
    // with.
    const SState before = State();
    m_session.HandleServerLine(GetParam().line);
    // A list of exactly one entry, so a handler that shows its own text in addition to the
    // fallback line fails as well.
    const std::vector<SShown> shown{
        GetParam().numeric
            ? SShown{u"Status"_s, GetParam().shown, kFore}
            : SShown{u"Status"_s, u"Unknown command from server: "_s + GetParam().shown, kPart}};
    EXPECT_EQ(m_session.shown, shown);
    // Catches handlers that act before they check the parameter count. "001 newme", for example,
    // names a nick other than me, so taking it over would show up in ownNick.
    EXPECT_EQ(State(), before);
}

// Each row lacks the last parameter its handler needs, or the one in the middle where the text is
// still there: "433 * :Nickname is already in use" has no refused nick, and "908 me :are
// available" has no mechanism list. What remains as the last parameter is the expected text, even
// when it is no message at all, such as the "*" of 311 or the "61" of 317.
INSTANTIATE_TEST_SUITE_P(
    Numerics, ShortLineTest,
    ::testing::Values(SShortCase{"Welcome", u":srv 001 newme"_s, {}, true},
                      SShortCase{"MyInfo", u":srv 004 me srv ircd-1 iow"_s, u"iow"_s, true},
                      SShortCase{"ISupport", u":srv 005 me"_s, {}, true},
                      SShortCase{"WordAndTrailing", u":srv 252 me :operators online"_s,
                                 u"operators online"_s, true},
                      SShortCase{"Away", u":srv 301 me bob"_s, u"bob"_s, true},
                      SShortCase{"Ison", u":srv 303 me"_s, {}, true},
                      SShortCase{"WhoisUser", u":srv 311 me bob b 2001:db8::1 *"_s, u"*"_s, true},
                      SShortCase{"WhoisServer", u":srv 312 me bob irc.srv"_s, u"irc.srv"_s, true},
                      SShortCase{"WhowasUser", u":srv 314 me bob b host *"_s, u"*"_s, true},
                      SShortCase{"EndOfWho", u":srv 315 me"_s, {}, true},
                      SShortCase{"WhoisIdle", u":srv 317 me bob 61"_s, u"61"_s, true},
                      SShortCase{"WhoisChannels", u":srv 319 me bob"_s, u"bob"_s, true},
                      SShortCase{"Topic", u":srv 332 me #a"_s, u"#a"_s, true},
                      SShortCase{"TopicSetBy", u":srv 333 me #a alice"_s, u"alice"_s, true},
                      SShortCase{"Names", u":srv 353 me = #a"_s, u"#a"_s, true},
                      SShortCase{"Whox", u":srv 354 me 152 bob G"_s, u"G"_s, true},
                      SShortCase{"EndOfNames", u":srv 366 me"_s, {}, true},
                      SShortCase{"EndOfMotd", u":srv 376 me"_s, {}, true},
                      SShortCase{"NickInUse", u":srv 433 * :Nickname is already in use"_s,
                                 u"Nickname is already in use"_s, true},
                      SShortCase{"MonitorOnline", u":srv 730 me"_s, {}, true},
                      SShortCase{"MonitorOffline", u":srv 731 me"_s, {}, true},
                      SShortCase{"MonitorFull", u":srv 734 me 10"_s, u"10"_s, true},
                      SShortCase{"SaslEnd", u":srv 904 me"_s, {}, true},
                      SShortCase{"SaslMechanisms", u":srv 908 me :are available"_s,
                                 u"are available"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected text is the command word itself, whatever parameters did arrive. Some rows aim at a
// particular side effect: the PRIVMSG from dave must not open a query window for him, my own PART
// without a channel must leave #a open, and a bare PING must not be answered.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShortLineTest,
    ::testing::Values(SShortCase{"Join", u":dave!d@h JOIN"_s, u"JOIN"_s, false},
                      SShortCase{"Part", u":me!u@h PART"_s, u"PART"_s, false},
                      SShortCase{"Kick", u":op!o@h KICK #a"_s, u"KICK"_s, false},
                      SShortCase{"Nick", u":bob!b@h NICK"_s, u"NICK"_s, false},
                      SShortCase{"Mode", u":op!o@h MODE #a"_s, u"MODE"_s, false},
                      SShortCase{"Topic", u":bob!b@h TOPIC #a"_s, u"TOPIC"_s, false},
                      SShortCase{"Invite", u":bob!b@h INVITE me"_s, u"INVITE"_s, false},
                      SShortCase{"Account", u":bob!b@h ACCOUNT"_s, u"ACCOUNT"_s, false},
                      SShortCase{"ChgHost", u":bob!b@h CHGHOST b2"_s, u"CHGHOST"_s, false},
                      SShortCase{"SetName", u":bob!b@h SETNAME"_s, u"SETNAME"_s, false},
                      SShortCase{"Batch", u"BATCH"_s, u"BATCH"_s, false},
                      SShortCase{"MarkRead", u"MARKREAD #a"_s, u"MARKREAD"_s, false},
                      SShortCase{"Fail", u"FAIL JOIN CANNOT"_s, u"FAIL"_s, false},
                      SShortCase{"Privmsg", u":bob!b@h PRIVMSG #a"_s, u"PRIVMSG"_s, false},
                      SShortCase{"PrivateMessage", u":dave!d@h PRIVMSG me"_s, u"PRIVMSG"_s, false},
                      SShortCase{"Notice", u":bob!b@h NOTICE #a"_s, u"NOTICE"_s, false},
                      SShortCase{"Error", u"ERROR"_s, u"ERROR"_s, false},
                      SShortCase{"Ping", u"PING"_s, u"PING"_s, false},
                      SShortCase{"Cap", u":srv CAP * NEW"_s, u"CAP"_s, false},
                      SShortCase{"Authenticate", u"AUTHENTICATE"_s, u"AUTHENTICATE"_s, false},
                      SShortCase{"Bouncer", u"BOUNCER NETWORK 7"_s, u"BOUNCER"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags change nothing of what a line does: each line, tagged, shows, sends
// and lists members exactly as untagged; Debug's echo keeps the tags.
TEST(TaggedLines, ActAsUntagged)
{
    // Both sessions below read the same global settings, so one reset covers them.
    theSettings.ResetToDefaults();
    // Starts with kInA, as the messages, the mode change and the PART all need #a with its
    // members. The last lines change that list, taking operator status from me and removing carol,
    // which gives the member comparison something to tell apart.
    const QStringList lines =
        kInA + QStringList{u":bob!b@h PRIVMSG #a :hello there"_s,
                           u":bob!b@h PRIVMSG #a :"_s + Ctcp(u"ACTION waves"_s),
                           u":bob!b@h PRIVMSG me :hi"_s,
                           u":srv 372 me :- motd"_s,
                           u":op!o@h MODE #a -o me"_s,
                           u"PING :srv"_s,
                           u":bob!b@h NOTICE #a :note"_s,
                           u":carol!c@h PART #a :bye"_s};
    // In C++ source "\\s" is one backslash and an s, which message tags use as the escape for a
    // space. The string also covers a tag without a value, +typing, and ends with the space that
    // has to separate the tags from the rest of the line.
    const QString tags = u"@time=2026-12-15T14:03:05.123Z;msgid=a\\sb;+typing "_s;
    // Two sessions are fed side by side, since playing the lines twice into one would find #a
    // already open and show "Rejoined channel." the second time.
    CRecordingSession plain;
    CRecordingSession tagged;
    for (const QString& line : lines) {
        plain.HandleServerLine(line);
        // The tags go in front of the whole line, before the prefix where there is one and before
        // the command in "PING :srv".
        tagged.HandleServerLine(tags + line);
    }
    // Equality with the untagged run is the whole expectation, so no texts or colours are repeated
    // here.
    EXPECT_EQ(tagged.shown, plain.shown);
    EXPECT_EQ(tagged.sent, plain.sent);
    EXPECT_EQ(tagged.Members(u"#a"_s), plain.Members(u"#a"_s));
    EXPECT_EQ(tagged.WindowNames(), plain.WindowNames());
    // ASSERT, because last() on the next line may not be called on an empty list.
    ASSERT_EQ(tagged.debug.size(), lines.size());
    EXPECT_EQ(tagged.debug.last(), u"[<<] "_s + tags + lines.last());
    // Keeps the comparisons above from passing on emptiness: two sessions that both showed nothing
    // would be equal too. It demands that the message to #a really appeared in that window.
    EXPECT_TRUE(std::any_of(plain.shown.cbegin(), plain.shown.cend(), [](const SShown& line) {
        return line.window == u"#a"_s && line.text.contains(u"hello there"_s);
    }));
}

// Empty messages are ignored: a flood of them costs no Status line, no
// record and no Debug echo.
TEST(EmptyLines, AreIgnored)
{
    // The session below has no setup at all, so whatever it records comes from the empty lines.
    theSettings.ResetToDefaults();
    CRecordingSession session;
    // Each round sends two lines, 2000 in all: a null string and one made of spaces alone. The
    // second shows that a line counts as empty by what it holds and not by its length.
    for (int i = 0; i < 1000; ++i) {
        session.HandleServerLine(QString());
        session.HandleServerLine(u"   "_s);
    }
    EXPECT_TRUE(session.shown.empty());
    // The exception to the rule checked in ShowsAndSends, where a handled line leaves an echo in
    // Debug whether or not it shows something.
    EXPECT_TRUE(session.debug.isEmpty());
    EXPECT_TRUE(session.sent.isEmpty());
}

// A burst of CTCP requests, from one nick or many, gets at most three
// answers in any ten seconds; the rest are dropped without a word.
TEST(CtcpAnswers, AreLimitedToThreeInTenSeconds)
{
    // The expected counts below form one timeline on a single session; each step builds on the
    // answers given before it, so the steps cannot be reordered or taken out one by one.
    theSettings.ResetToDefaults();
    CRecordingSession session;
    // Sends the given number of requests at one moment of the session's clock and returns how many
    // were answered. Clearing sent resets the record, not the limit: answers from an earlier burst
    // still count against the next.
    const auto burst = [&](int count) {
        session.sent.clear();
        for (int i = 0; i < count; ++i) {
            // Cycles through n0 to n6, so seven nicks share the three answers. A limit kept per
            // nick would let more than three through.
            const QString nick = u"n"_s + QString::number(i % 7);
            // Even numbers ask for VERSION and odd ones for PING, which are answered by PRIVMSG
            // and by NOTICE. Both kinds draw on the same limit.
            session.HandleServerLine(u":"_s + nick + u"!u@h PRIVMSG me :"_s +
                                     Ctcp(i % 2 ? u"PING 1"_s : u"VERSION"_s));
        }
        return session.sent.size();
    };

    EXPECT_EQ(burst(500), 3);
    // Shown as before: each PING request is still told in Status.
    EXPECT_EQ(session.shown.size(), 250u);

    // One millisecond short of ten seconds, the first three answers still fill the window.
    session.now += std::chrono::milliseconds(9999);
    EXPECT_EQ(burst(10), 0);
    // At exactly 10000 ms the old answers have left the window. The ten requests dropped a
    // millisecond earlier do not count: if refusals were recorded like answers, the next burst
    // would get none.
    session.now += std::chrono::milliseconds(1);
    EXPECT_EQ(burst(10), 3);

    // A sliding window: one answer at 0 s and two at 6 s leave room for
    // one more at 10 s and two more at 16 s.
    session.now += std::chrono::seconds(60);
    // After a minute the window is empty. A single request uses one of the three places, at what
    // the following steps call 0 s.
    EXPECT_EQ(burst(1), 1);
    session.now += std::chrono::seconds(6);
    // At 6 s the answer from 0 s still counts, so 3 - 1 = 2 of the five requests are answered.
    EXPECT_EQ(burst(5), 2);
    session.now += std::chrono::seconds(4);
    // At 10 s the answer from 0 s has expired and the two from 6 s remain, leaving one place. A
    // counter reset every ten seconds would give three here.
    EXPECT_EQ(burst(5), 1);
    session.now += std::chrono::seconds(6);
    // At 16 s the two answers from 6 s are exactly ten seconds old and drop out. The one from 10 s
    // still counts, so two places are free.
    EXPECT_EQ(burst(5), 2);
}

} // namespace
