/*
 * Types command lines into a recording session and compares what it recorded: the lines shown, the
 * lines sent and the calls made, each in order. Most cases are rows of tables run by one
 * parameterized body; the CommandSessionTest cases look at the session between lines or prepare
 * its state first. Settings live in the global theSettings, so every fixture resets them before
 * and after each test. The last test also gives the session a second settings object and checks
 * which of the two a command changes.
 */
#include "CSettings.h"
#include "RecordingCommandSession.h"
#include "SettingKeyTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// The colours expected while the settings stand at their defaults: kForeground for messages and
// plain notices, kMode for notify and /set notices, kAction for /me.
constexpr std::int32_t kForeground = MakeColor(0, 0, 0);
constexpr std::int32_t kMode = MakeColor(0, 128, 0);
constexpr std::int32_t kAction = MakeColor(128, 0, 128);

// Where the lines are typed: Status, the channel #tarvo or the query bob.
enum class EShown { Status, Channel, Query };

// One row is one session: the typed lines run in order on the same state, and the expected lists
// cover all of them together. Rows are filled by position, so one that changes a late member has
// to spell out those before it; a row without a connection writes {}, false, false, false at its
// end.
struct SCommandCase {
    const char* name;
    EShown where;
    QStringList typed;
    std::vector<SShownLine> shown;
    // Protocol lines without their line ending, in the order they were sent.
    QStringList sent;
    // What the session was asked to do besides showing and sending, such as "Connect h:7000",
    // recorded as text.
    QStringList calls = {};
    // Passed to Type for each line: the line is taken as a message even when it begins with a
    // slash.
    bool asPlainText = false;
    bool passCommandsRaw = false;
    bool connected = true;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const SCommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// The reset after the test matters as much as the one before: a row may change the server, the
// port or a flag, and other tests in the same process read the same object.
class CommandTest : public ::testing::TestWithParam<SCommandCase>
{
protected:
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }

    // Status needs no call, because a new session already shows that window.
    static void ShowWhere(CRecordingCommandSession& session, EShown where)
    {
        if (where == EShown::Channel)
            session.Show(ChatWindowKind::Channel, u"#tarvo"_s);
        else if (where == EShown::Query)
            session.Show(ChatWindowKind::Query, u"bob"_s);
    }
};

TEST_P(CommandTest, ShowsAndSends)
{
    const SCommandCase& c = GetParam();
    // Set after SetUp's reset and before the first line is typed, since the command reads it while
    // it runs.
    theSettings.PassCommandsRaw = c.passCommandsRaw ? 1 : 0;
    CRecordingCommandSession session;
    session.connected = c.connected;
    ShowWhere(session, c.where);
    for (const QString& line : c.typed)
        session.Type(line, c.asPlainText);
    // Whole lists are compared, so a row with empty lists also asserts that nothing was shown,
    // sent or called.
    EXPECT_EQ(session.shown, c.shown);
    EXPECT_EQ(session.sent, c.sent);
    EXPECT_EQ(session.calls, c.calls);
}

// The CTCP delimiter, which stands before and after ACTION in a /me message.
const QString kAct = QString(QChar(0x01));

// Plain messages keep their spaces exactly, so "hello  there " is shown and sent with its double
// and its trailing space. Typed as plain text, "/join #x" goes to the channel as a message, while
// in Status such a line has no receiver and is dropped without running the command. Without a
// connection the notice in Status comes before the message's own line, and nothing is sent.
INSTANTIATE_TEST_SUITE_P(
    Messages, CommandTest,
    ::testing::Values(
        SCommandCase{"InChannel",
                     EShown::Channel,
                     {u"hello  there "_s},
                     {{u"#tarvo"_s, u"<me> hello  there "_s, kForeground}},
                     {u"PRIVMSG #tarvo :hello  there "_s}},
        SCommandCase{"InQuery",
                     EShown::Query,
                     {u"hi"_s},
                     {{u"bob"_s, u"<me> hi"_s, kForeground}},
                     {u"PRIVMSG bob :hi"_s}},
        SCommandCase{"PlainTextInStatusGoesNowhere", EShown::Status, {u"hello"_s}, {}, {}},
        SCommandCase{"CtrlHeldInChannelSendsTheSlash",
                     EShown::Channel,
                     {u"/join #x"_s},
                     {{u"#tarvo"_s, u"<me> /join #x"_s, kForeground}},
                     {u"PRIVMSG #tarvo :/join #x"_s},
                     {},
                     true},
        SCommandCase{
            "CtrlHeldInStatusRunsNothing", EShown::Status, {u"/hallo"_s}, {}, {}, {}, true},
        SCommandCase{"EmptyLineDoesNothing", EShown::Channel, {QString()}, {}, {}},
        SCommandCase{"NotConnectedStillShowsTheMessage",
                     EShown::Channel,
                     {u"hi"_s},
                     {{u"Status"_s, u"Not connected!"_s, kForeground},
                      {u"#tarvo"_s, u"<me> hi"_s, kForeground}},
                     {},
                     {},
                     false,
                     false,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// Some commands pass on their rest with only the ends trimmed: "/W  bob   x " sends "WHOIS bob
// x". Others rebuild it from words: "/msg bob hello   there  friend" sends ":hello there friend".
// /part does both: after a named channel the text is collapsed, in the shown channel it is kept,
// and "&x" is text there, not a channel. /mode puts the shown channel in front only when the rest
// begins with a sign. Missing words mostly go out as empty ones, as in "JOIN ", but /mode alone
// outside a channel sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Sending, CommandTest,
    ::testing::Values(
        SCommandCase{"RawAsTyped",
                     EShown::Status,
                     {u"/raw  PRIVMSG #a :two  spaces  "_s},
                     {},
                     {u"PRIVMSG #a :two  spaces"_s}},
        SCommandCase{"JoinInAnyCase",
                     EShown::Status,
                     {u"/join #a"_s, u"/JOIN #b"_s, u"/Join #c"_s, u"/J #d"_s, u"/j #e"_s},
                     {},
                     {u"JOIN #a"_s, u"JOIN #b"_s, u"JOIN #c"_s, u"JOIN #d"_s, u"JOIN #e"_s}},
        SCommandCase{"JoinWithKey",
                     EShown::Status,
                     {u"/join #a   secret"_s, u"/join #a key extra"_s},
                     {},
                     {u"JOIN #a secret"_s, u"JOIN #a key"_s}},
        SCommandCase{
            "JoinAloneSendsAnEmptyChannel", EShown::Status, {u"/join"_s}, {}, {u"JOIN "_s}},
        SCommandCase{"NickTakesTheFirstWord",
                     EShown::Status,
                     {u"/nick robert"_s, u"/nick  bob  smith"_s},
                     {},
                     {u"NICK robert"_s, u"NICK bob"_s}},
        SCommandCase{"MeInChannel",
                     EShown::Channel,
                     {u"/me waves  twice "_s},
                     {{u"#tarvo"_s, u"* me waves  twice"_s, kAction}},
                     {u"PRIVMSG #tarvo :"_s + kAct + u"ACTION waves  twice"_s + kAct}},
        SCommandCase{"MeInQuery",
                     EShown::Query,
                     {u"/ME nods"_s},
                     {{u"bob"_s, u"* me nods"_s, kAction}},
                     {u"PRIVMSG bob :"_s + kAct + u"ACTION nods"_s + kAct}},
        SCommandCase{"MeAloneEndsWithASpace",
                     EShown::Channel,
                     {u"/me"_s},
                     {{u"#tarvo"_s, u"* me "_s, kAction}},
                     {u"PRIVMSG #tarvo :"_s + kAct + u"ACTION "_s + kAct}},
        SCommandCase{"MeInStatusDoesNothing", EShown::Status, {u"/me waves"_s}, {}, {}},
        SCommandCase{"MeWithoutConnectionStillShows",
                     EShown::Channel,
                     {u"/me waves"_s},
                     {{u"Status"_s, u"Not connected!"_s, kForeground},
                      {u"#tarvo"_s, u"* me waves"_s, kAction}},
                     {},
                     {},
                     false,
                     false,
                     false},
        SCommandCase{
            "ModeOnTheShownChannel",
            EShown::Channel,
            {u"/mode +o  bob"_s, u"/mode -m"_s, u"/mode #a +m"_s, u"/mode me +i"_s},
            {},
            {u"MODE #tarvo +o  bob"_s, u"MODE #tarvo -m"_s, u"MODE #a +m"_s, u"MODE me +i"_s}},
        SCommandCase{"ModeOutsideAChannel",
                     EShown::Query,
                     {u"/mode +i"_s, u"/mode"_s, u"/mode   "_s},
                     {},
                     {u"MODE +i"_s}},
        SCommandCase{"PartNamedChannel",
                     EShown::Status,
                     {u"/part #a gone   fishing"_s, u"/part #b"_s},
                     {},
                     {u"PART #a :gone fishing"_s, u"PART #b :"_s}},
        SCommandCase{"PartShownChannel",
                     EShown::Channel,
                     {u"/part bye  all "_s, u"/part"_s, u"/part &x"_s},
                     {},
                     {u"PART #tarvo :bye  all"_s, u"PART #tarvo :"_s, u"PART #tarvo :&x"_s}},
        SCommandCase{
            "PartOutsideAChannelDoesNothing", EShown::Query, {u"/part bye"_s, u"/part"_s}, {}, {}},
        SCommandCase{"WhoisAsTyped",
                     EShown::Status,
                     {u"/whois bob"_s, u"/W  bob   x "_s},
                     {},
                     {u"WHOIS bob"_s, u"WHOIS bob   x"_s}},
        SCommandCase{"MsgCollapsesSpacesAndShowsNothing",
                     EShown::Channel,
                     {u"/msg bob hello   there  friend"_s, u"/msg bob"_s},
                     {},
                     {u"PRIVMSG bob :hello there friend"_s, u"PRIVMSG bob :"_s}},
        SCommandCase{"QuitAsTyped",
                     EShown::Status,
                     {u"/quit good  night"_s, u"/quit"_s},
                     {},
                     {u"QUIT :good  night"_s, u"QUIT :"_s}},
        SCommandCase{"InviteOneWordSendsItTwice",
                     EShown::Status,
                     {u"/invite bob #a"_s, u"/invite bob"_s, u"/invite"_s},
                     {},
                     {u"INVITE bob #a"_s, u"INVITE bob bob"_s, u"INVITE  "_s}},
        SCommandCase{"SendingWithoutConnection",
                     EShown::Status,
                     {u"/join #a"_s},
                     {{u"Status"_s, u"Not connected!"_s, kForeground}},
                     {},
                     {},
                     false,
                     false,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// /server disconnects before it connects, and its rows show what carries over. After "/server h
// 7000", a host alone goes back to port 6667, while "h2 port" keeps 7000 because the word is no
// number. /serversecure turns on the secure flag and a later /server turns it off. /notify takes
// the first word, so "Alice  x" adds Alice, and an empty name is added too. /unnotify ignores case
// and repeats the nick as typed; carol is not on the list, so that line shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Session, CommandTest,
    ::testing::Values(
        SCommandCase{"ConnectAndDisconnect",
                     EShown::Status,
                     {u"/connect"_s, u"/DISCONNECT"_s},
                     {},
                     {},
                     {u"Connect irc.libera.chat:6667"_s, u"Disconnect"_s}},
        SCommandCase{"ServerWithPort",
                     EShown::Status,
                     {u"/server irc.example.org  7000"_s},
                     {},
                     {},
                     {u"Disconnect"_s, u"Connect irc.example.org:7000"_s}},
        SCommandCase{"ServerWithOnlyAHost",
                     EShown::Status,
                     {u"/server h 7000"_s, u"/server irc.example.org"_s},
                     {},
                     {},
                     {u"Disconnect"_s, u"Connect h:7000"_s, u"Disconnect"_s,
                      u"Connect irc.example.org:6667"_s}},
        SCommandCase{"ServerPortThatIsNoNumberStays",
                     EShown::Status,
                     {u"/server h 7000"_s, u"/server h2 port"_s},
                     {},
                     {},
                     {u"Disconnect"_s, u"Connect h:7000"_s, u"Disconnect"_s, u"Connect h2:7000"_s}},
        SCommandCase{"ServerSecureThenPlainAgain",
                     EShown::Status,
                     {u"/serversecure irc.example.org"_s, u"/server irc.example.org 6697"_s},
                     {},
                     {},
                     {u"Disconnect"_s, u"Connect irc.example.org:6667 secure"_s, u"Disconnect"_s,
                      u"Connect irc.example.org:6697"_s}},
        SCommandCase{"DebugTwiceLeavesTheBarAsItWas",
                     EShown::Status,
                     {u"/debug"_s, u"/Debug"_s},
                     {},
                     {},
                     {u"Repaint debug=1"_s, u"Repaint debug=0"_s}},
        SCommandCase{"WinTitleAsTyped",
                     EShown::Status,
                     {u"/wintitle  Tarvo  at work "_s},
                     {},
                     {},
                     {u"Title Tarvo  at work"_s}},
        SCommandCase{
            "Hallo", EShown::Channel, {u"/hallo"_s}, {{u"Status"_s, u"was?"_s, kForeground}}, {}},
        SCommandCase{
            "NotifyAndUnnotify",
            EShown::Status,
            {u"/notify Alice  x"_s, u"/notify"_s, u"/unnotify carol"_s, u"/unnotify alice"_s},
            {{u"Status"_s, u"* Added Alice to notify list"_s, kMode},
             {u"Status"_s, u"* Added  to notify list"_s, kMode},
             {u"Status"_s, u"* Removed alice from notify list"_s, kMode}},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The name ends at the first space, so "/" and "/ join #a" both have an empty name and do not
// reach JOIN. The notice gives the name in lower case and goes to Status, even when typed in a
// channel. With PassCommandsRaw set, the line is sent without its slash but otherwise untouched:
// "/Away  back soon " keeps its capital and its trailing space, and "/" sends an empty line.
INSTANTIATE_TEST_SUITE_P(
    Unknown, CommandTest,
    ::testing::Values(SCommandCase{"NotFound",
                                   EShown::Channel,
                                   {u"/Away  back soon"_s, u"/"_s, u"/ join #a"_s},
                                   {{u"Status"_s, u"Command not found: away"_s, kForeground},
                                    {u"Status"_s, u"Command not found: "_s, kForeground},
                                    {u"Status"_s, u"Command not found: "_s, kForeground}},
                                   {}},
                      SCommandCase{"PassedRawAsTyped",
                                   EShown::Status,
                                   {u"/Away  back soon "_s, u"/"_s},
                                   {},
                                   {u"Away  back soon "_s, QString()},
                                   {},
                                   false,
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// For tests that look at the session between lines or set it up beyond what a table row can say.
// GoogleTest builds a new fixture, and with it a new session, for each test.
class CommandSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }

    CRecordingCommandSession m_session;
};

TEST_F(CommandSessionTest, QueryOpensAndShowsOnce)
{
    m_session.Type(u"/query Alice"_s);
    EXPECT_EQ(m_session.ShownWindowName(), u"Alice"_s);
    EXPECT_EQ(m_session.ShownWindowKind(), ChatWindowKind::Query);

    // Going back to Status makes a second switch visible. "/Q alice" finds the open window Alice
    // in spite of the case, so Status has to stay the shown window.
    m_session.Show(ChatWindowKind::System, u"Status"_s);
    m_session.Type(u"/Q alice"_s);
    EXPECT_EQ(m_session.ShownWindowName(), u"Status"_s); // an open query is not shown
    EXPECT_EQ(m_session.windows.size(), 3u);
    EXPECT_TRUE(m_session.shown.empty());
    EXPECT_TRUE(m_session.sent.empty());
}

TEST_F(CommandSessionTest, NotifyListFollowsTheCommands)
{
    // Two entries match BOB when case is ignored, so the list tells removing the first from
    // removing both: "Bob" goes and "bob" stays. The two /notify lines then append an empty name
    // and dave.
    m_session.notify = QStringList{u"Bob"_s, u"carol"_s, u"bob"_s};
    m_session.Type(u"/unnotify BOB"_s);
    m_session.Type(u"/notify"_s);
    m_session.Type(u"/notify dave"_s);
    // The first match goes; an empty nick is a name like any other.
    EXPECT_EQ(m_session.notify, (QStringList{u"carol"_s, u"bob"_s, QString(), u"dave"_s}));
}

TEST_F(CommandSessionTest, ServerChangesTheSettingsBeforeConnecting)
{
    // Starts at 1, so the 0 expected below can only come from /server itself and not from the
    // default.
    theSettings.ServerSecure = 1;
    m_session.Type(u"/server irc.example.org 7000"_s);
    EXPECT_EQ(theSettings.Server, u"irc.example.org"_s);
    EXPECT_EQ(theSettings.ServerPort, 7000);
    EXPECT_EQ(theSettings.ServerSecure, 0);

    // Longer than the limit, so the expected size shows that an overlong host is cut to
    // kMaxSettingLength and not refused.
    m_session.Type(u"/server "_s + QString(2000, u'h'));
    EXPECT_EQ(theSettings.Server.size(), CSettings::kMaxSettingLength);
}

TEST_F(CommandSessionTest, ShownWindowActivityClearedAfterTheEcho)
{
    m_session.Show(ChatWindowKind::Channel, u"#tarvo"_s);
    // A message, an action, a known command and an unknown one. The last two write to Status, not
    // to the shown channel, and still have to clear its activity.
    for (const QString& line : {u"hi"_s, u"/me waves"_s, u"/hallo"_s, u"/nosuch"_s}) {
        const int clears = m_session.clears;
        m_session.Type(line);
        EXPECT_EQ(m_session.clears, clears + 1) << line.toStdString();
        // shownWhenCleared holds the number of lines shown at the moment of clearing. Its being
        // equal to the final number means that no line came after the clear; clearing first would
        // leave it one short.
        EXPECT_EQ(m_session.shownWhenCleared, m_session.shown.size()) << line.toStdString();
    }
    m_session.Type(QString());
    EXPECT_EQ(m_session.clears, 4); // an empty line returns at once
}

// Where the server echoes them, the user's messages are shown when they come
// back; what the commands send stays the same.
TEST_F(CommandSessionTest, EchoedMessagesAreNotShownWhenSent)
{
    // Without this, "hi" and "/me waves" would each show a line at once, and the server's echo
    // would then show them a second time.
    m_session.echoes = true;
    m_session.Show(ChatWindowKind::Channel, u"#tarvo"_s);
    for (const QString& line : {u"hi"_s, u"/me waves"_s, u"/msg bob yo"_s})
        m_session.Type(line);
    // Typed as plain text, so the slash is sent as part of a message and this path is checked for
    // the missing line as well.
    m_session.Type(u"/plain"_s, true);
    EXPECT_TRUE(m_session.shown.empty());
    EXPECT_EQ(m_session.sent, (QStringList{u"PRIVMSG #tarvo :hi"_s,
                                           u"PRIVMSG #tarvo :"_s + kAct + u"ACTION waves"_s + kAct,
                                           u"PRIVMSG bob :yo"_s, u"PRIVMSG #tarvo :/plain"_s}));
}

// A row with an empty key expects no setting to be checked, only that nothing is shown.
struct SSetCase {
    const char* name;
    QString typed;
    QString key;       // the setting that changes, by its INI key
    QString valueText; // its value afterwards, as the INI file writes it
    QString shownLine; // empty when nothing is shown
};

void PrintTo(const SSetCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs the reset before each row, because rows for refused values expect the default to be still
// there.
class SetTest : public ::testing::TestWithParam<SSetCase>
{
protected:
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }
};

TEST_P(SetTest, ChangesTheSettingInMemory)
{
    const SSetCase& c = GetParam();
    CRecordingCommandSession session;
    session.Type(c.typed);
    // The value is read back through the same table that names the INI keys, so numbers, colours
    // and codepages can all be compared as text.
    if (!c.key.isEmpty()) {
        const SSettingKey* key = FindSettingKey(c.key);
        // Stops the test here when a row names an unknown key, before the pointer is used.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(SettingValueText(theSettings, *key), c.valueText);
    }
    // /set shows at most one line, in Status and in the kMode colour, so the expected list is
    // built from the text alone.
    std::vector<SShownLine> shown;
    if (!c.shownLine.isEmpty())
        shown.push_back({u"Status"_s, c.shownLine, kMode});
    EXPECT_EQ(session.shown, shown);
    EXPECT_TRUE(session.sent.isEmpty());
    // Laid out again in every case, so new sizes take effect at once.
    EXPECT_EQ(session.calls, QStringList{u"Lay out"_s});
}

// The notice repeats key and value as typed, while the setting is compared in its stored form:
// "/set Codepage UTF8" shows 'UTF8' and stores utf8. The notice is therefore no proof of a change:
// 'wide' leaves NicklistWidth at 50 and 'latin1' leaves the codepage at acp, yet both are reported
// as set. Runs of spaces become one, so "bye   all  now " is stored as "bye all now". The two
// passwords are stored in full but shown as ''. An unknown key and /set alone show nothing.
INSTANTIATE_TEST_SUITE_P(
    Set, SetTest,
    ::testing::Values(
        SSetCase{"Integer", u"/set NicklistWidth 80"_s, u"NicklistWidth"_s, u"80"_s,
                 u"Value 'NicklistWidth' set to '80'"_s},
        SSetCase{"KeyIgnoresCase", u"/SET channelbarheight  30"_s, u"ChannelBarHeight"_s, u"30"_s,
                 u"Value 'channelbarheight' set to '30'"_s},
        SSetCase{"IntegerThatIsNoNumberStays", u"/set NicklistWidth wide"_s, u"NicklistWidth"_s,
                 u"50"_s, u"Value 'NicklistWidth' set to 'wide'"_s},
        SSetCase{"TextWithRunsOfSpaces", u"/set QuitMessage bye   all  now "_s, u"QuitMessage"_s,
                 u"bye all now"_s, u"Value 'QuitMessage' set to 'bye all now'"_s},
        SSetCase{"TextWithoutValueEmpties", u"/set Nick2"_s, u"Nick2"_s, QString(),
                 u"Value 'Nick2' set to ''"_s},
        SSetCase{"ColourIsHexBlueHighest", u"/set ForegroundColor FF0000"_s, u"ForegroundColor"_s,
                 u"FF0000"_s, u"Value 'ForegroundColor' set to 'FF0000'"_s},
        SSetCase{"CodepageUtf8", u"/set Codepage UTF8"_s, u"Codepage"_s, u"utf8"_s,
                 u"Value 'Codepage' set to 'UTF8'"_s},
        SSetCase{"CodepageUtf7", u"/set codepage utf7"_s, u"Codepage"_s, u"utf7"_s,
                 u"Value 'codepage' set to 'utf7'"_s},
        SSetCase{"CodepageAcp", u"/set Codepage acp"_s, u"Codepage"_s, u"acp"_s,
                 u"Value 'Codepage' set to 'acp'"_s},
        SSetCase{"CodepageOem", u"/set Codepage Oem"_s, u"Codepage"_s, u"oem"_s,
                 u"Value 'Codepage' set to 'Oem'"_s},
        SSetCase{"CodepageMac", u"/set Codepage mac"_s, u"Codepage"_s, u"mac"_s,
                 u"Value 'Codepage' set to 'mac'"_s},
        SSetCase{"CodepageSym", u"/set Codepage SYM"_s, u"Codepage"_s, u"sym"_s,
                 u"Value 'Codepage' set to 'SYM'"_s},
        SSetCase{"CodepageUnknownStays", u"/set Codepage latin1"_s, u"Codepage"_s, u"acp"_s,
                 u"Value 'Codepage' set to 'latin1'"_s},
        SSetCase{"ServerPassNeverRepeated", u"/set ServerPass s3cret  word"_s, u"ServerPass"_s,
                 u"s3cret word"_s, u"Value 'ServerPass' set to ''"_s},
        SSetCase{"SaslPasswordNeverRepeated", u"/set saslpassword hunter2"_s, u"SaslPassword"_s,
                 u"hunter2"_s, u"Value 'saslpassword' set to ''"_s},
        SSetCase{"UnknownKeyShowsNothing", u"/set NoSuchKey 1"_s, {}, {}, {}},
        SSetCase{"AloneShowsNothing", u"/set"_s, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandSessionTest, SetCutsLongTextAndLeavesTheDebugFlag)
{
    // Set to 1 first, so that a /set reaching the flag would turn it to 0 and be noticed.
    theSettings.DebugButtonVisible = 1;
    m_session.Type(u"/set Realname "_s + QString(2000, u'r'));
    EXPECT_EQ(theSettings.Realname, QString(CSettings::kMaxSettingLength, u'r'));
    // The flag is no key: /set cannot reach it.
    m_session.Type(u"/set DebugButtonVisible 0"_s);
    EXPECT_EQ(theSettings.DebugButtonVisible, 1);
}

// Typed in a further network's window, a connection key changes that
// network's settings alone, and a password is bound to that network's
// server; any other key is Tarvo.ini's, whichever window it is typed in.
TEST_F(CommandSessionTest, SetOfAConnectionKeyChangesTheNetworkOfItsWindow)
{
    // ofNetwork tells which settings object the line must change; the other one must keep its
    // value for the same key.
    const struct {
        QString typed;
        QString key;
        QString valueText;
        bool ofNetwork;
    } cases[] = {
        {u"/set ServerPass other-secret"_s, u"ServerPass"_s, u"other-secret"_s, true},
        {u"/set SaslPassword other-sasl"_s, u"SaslPassword"_s, u"other-sasl"_s, true},
        {u"/set server irc.other.example"_s, u"Server"_s, u"irc.other.example"_s, true},
        {u"/set Nick1 othernick"_s, u"Nick1"_s, u"othernick"_s, true},
        {u"/set Codepage utf8"_s, u"Codepage"_s, u"utf8"_s, true},
        {u"/set PasswordServer ircs://irc.other.example"_s, u"PasswordServer"_s,
         u"ircs://irc.other.example"_s, true},
        {u"/set NicklistWidth 80"_s, u"NicklistWidth"_s, u"80"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // All rows run within one test, so SetUp's reset is not enough: a value changed by one row
        // would still be there for the next.
        theSettings.ResetToDefaults();
        CSettings network;
        // The host that a password gets bound to; it comes back in the last check of the loop.
        network.Server = u"irc.network.example"_s;
        // Copies taken before the line is typed, so that the object meant to stay as it was can be
        // compared with its own earlier value.
        const CSettings networkBefore = network;
        const CSettings firstBefore = theSettings;
        CRecordingCommandSession session;
        // The session gets a pointer to the local settings, which are declared before it and so
        // outlive it.
        session.network = &network;
        session.Type(c.typed);

        const SSettingKey& key = *FindSettingKey(c.key);
        // For "/set Nick1 othernick" changed is the network and kept is theSettings; for "/set
        // NicklistWidth 80" it is the other way round.
        CSettings& changed = c.ofNetwork ? network : theSettings;
        const CSettings& kept = c.ofNetwork ? theSettings : network;
        EXPECT_EQ(SettingValueText(changed, key), c.valueText);
        EXPECT_EQ(SettingValueText(kept, key),
                  SettingValueText(c.ofNetwork ? firstBefore : networkBefore, key));
        // Holds for every row: neither a password nor the server it is bound to may end up in the
        // first network's settings.
        EXPECT_TRUE(theSettings.ServerPass.isEmpty() && theSettings.SaslPassword.isEmpty() &&
                    theSettings.PasswordServer.isEmpty());
        // Setting a password also fills in PasswordServer from the network's own Server, here
        // irc.network.example with the scheme irc. The row that sets PasswordServer itself is
        // covered by the value check above.
        if (IsSecretSetting(key)) {
            EXPECT_EQ(network.PasswordServer, u"irc://irc.network.example"_s);
        }
    }
}

} // namespace
