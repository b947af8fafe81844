/*
 * Plays the server's side of IRC capability negotiation to a recording session and checks what the
 * client sends back, which capabilities it then holds and what it shows. Two tables cover the talk
 * at registration and the later CAP NEW and CAP DEL; single tests cover SASL, STS, reconnecting,
 * oversized lists and time stamps. Every session is driven only through server lines and
 * StartConnection, so the order of the lines is what decides each result.
 */
#include "CSettings.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// One server line and the lines the client sends in answer to it.
struct SStep {
    QString in;
    // An empty list is a check too: the client must stay silent at that line.
    QStringList sent;
};

struct SCapCase {
    const char* name;
    std::vector<SStep> steps;
    // What is held after the last step, in the client's own fixed order rather than the server's.
    // In EachNewAnsweredOnItsOwn cap-notify is acknowledged long before server-time, yet
    // server-time is listed first.
    QStringList acknowledged;
};

void PrintTo(const SCapCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both tables run through this fixture: one for the talk up to CAP END, one for CAP NEW and CAP
// DEL.
class CapNegotiationTest : public ::testing::TestWithParam<SCapCase>
{
protected:
    // theSettings is shared by all tests in the program, so it is reset before and after each case
    // to keep one test's settings out of another.
    void SetUp() override { theSettings.ResetToDefaults(); }
    void TearDown() override { theSettings.ResetToDefaults(); }
};

// Each answer is checked at the line that sets it off, and the talk is
// silent: nothing shows outside Debug.
TEST_P(CapNegotiationTest, AnswersEachLine)
{
    CRecordingSession session;
    for (const SStep& step : GetParam().steps) {
        // Cleared before each line, so that the comparison sees only what this one line set off,
        // and a reply sent too early or too late fails at the right step.
        session.sent.clear();
        session.HandleServerLine(step.in);
        EXPECT_EQ(session.sent, step.sent) << step.in.toStdString();
    }
    EXPECT_EQ(session.AcknowledgedCaps(), GetParam().acknowledged);
    EXPECT_TRUE(session.shown.empty());
}

// The client sends CAP END once every requested name has been answered by ACK or NAK, whatever the
// "*" continuation mark says. In ALineWithoutRequestedNamesIsNoAnswer two names are asked for;
// lines naming others change nothing, multi-prefix is then acknowledged twice, and only the ACK
// for server-time ends the talk. Requests name the capabilities in the client's own order,
// whatever order the server lists them in. A listing with nothing usable is answered by CAP END at
// once.
INSTANTIATE_TEST_SUITE_P(
    Cap, CapNegotiationTest,
    ::testing::Values(
        SCapCase{"ListOverSeveralLinesThenOneRequest",
                 {{u":srv CAP * LS * :draft/example server-time"_s, {}},
                  {u":srv CAP * LS * :draft/unknown"_s, {}},
                  {u":srv CAP * LS :multi-prefix draft/other"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * ACK :multi-prefix server-time"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s, u"server-time"_s}},
        SCapCase{"RequestsOnlyWhatIsOffered",
                 {{u":srv CAP * LS :draft/example server-time draft/other"_s,
                   {u"CAP REQ :server-time"_s}},
                  {u":srv CAP * ACK :server-time"_s, {u"CAP END"_s}}},
                 {u"server-time"_s}},
        SCapCase{"CapsWithValues",
                 {{u":srv CAP * LS :sasl=PLAIN,EXTERNAL multi-prefix draft/x=a=b"_s,
                   {u"CAP REQ :multi-prefix"_s}},
                  {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s}},
        SCapCase{"AValueDoesNotMakeAName",
                 {{u":srv CAP * LS :sasl=multi-prefix x=server-time"_s, {u"CAP END"_s}}},
                 {}},
        SCapCase{"Refused",
                 {{u":srv CAP * LS :multi-prefix server-time"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * NAK :multi-prefix server-time"_s, {u"CAP END"_s}}},
                 {}},
        SCapCase{"MemberCapabilities",
                 {{u":srv CAP * LS :invite-notify setname chghost account-tag extended-join "
                   u"account-notify away-notify"_s,
                   {u"CAP REQ :away-notify account-notify extended-join account-tag chghost "
                    u"setname invite-notify"_s}},
                  {u":srv CAP * ACK :away-notify account-notify extended-join account-tag "
                   u"chghost setname invite-notify"_s,
                   {u"CAP END"_s}}},
                 {u"away-notify"_s, u"account-notify"_s, u"extended-join"_s, u"account-tag"_s,
                  u"chghost"_s, u"setname"_s, u"invite-notify"_s}},
        SCapCase{"NothingUsableOffered",
                 {{u":srv CAP * LS * :draft/example"_s, {}},
                  {u":srv CAP * LS :sasl=PLAIN"_s, {u"CAP END"_s}}},
                 {}},
        SCapCase{"EmptyList", {{u":srv CAP * LS :"_s, {u"CAP END"_s}}}, {}},
        SCapCase{"OneCapWithoutColonAndANickTarget",
                 {{u":srv CAP me LS multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                  {u":srv CAP me ACK multi-prefix"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s}},
        SCapCase{"AcknowledgedOverSeveralLines",
                 {{u":srv CAP * LS :multi-prefix server-time"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * ACK * :multi-prefix"_s, {}},
                  {u":srv CAP * ACK :server-time"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s, u"server-time"_s}},
        SCapCase{"TalkEndsOnce",
                 {{u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                  {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}},
                  {u":srv CAP * LS :multi-prefix server-time"_s, {}},
                  {u":srv CAP * NAK :server-time"_s, {}},
                  {u":srv CAP me DEL :away-notify"_s, {}}},
                 {u"multi-prefix"_s}},
        SCapCase{"AckBeforeAnyRequestIsIgnored",
                 {{u":srv CAP * ACK :server-time sasl"_s, {}},
                  {u":srv CAP * NAK :multi-prefix"_s, {}},
                  {u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                  {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s}},
        SCapCase{"OnlyRequestedNamesAreTaken",
                 {{u":srv CAP * LS :multi-prefix server-time"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * ACK :sasl -server-time x multi-prefix"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s}},
        SCapCase{"ALineWithoutRequestedNamesIsNoAnswer",
                 {{u":srv CAP * LS :multi-prefix server-time"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * ACK :away-notify"_s, {}},
                  {u":srv CAP * NAK :sasl"_s, {}},
                  {u":srv CAP * ACK :"_s, {}},
                  {u":srv CAP * ACK * :multi-prefix"_s, {}},
                  {u":srv CAP * ACK :multi-prefix"_s, {}},
                  {u":srv CAP * ACK :server-time"_s, {u"CAP END"_s}}},
                 {u"multi-prefix"_s, u"server-time"_s}},
        SCapCase{"PartlyRefused",
                 {{u":srv CAP * LS :multi-prefix server-time"_s,
                   {u"CAP REQ :multi-prefix server-time"_s}},
                  {u":srv CAP * ACK * :server-time"_s, {}},
                  {u":srv CAP * NAK :multi-prefix"_s, {u"CAP END"_s}}},
                 {u"server-time"_s}},
        SCapCase{"NothingChangesAfterTheEnd",
                 {{u":srv CAP * LS :server-time"_s, {u"CAP REQ :server-time"_s}},
                  {u":srv CAP * ACK :server-time"_s, {u"CAP END"_s}},
                  {u":srv CAP * ACK :multi-prefix"_s, {}},
                  {u":srv CAP * ACK :-server-time"_s, {}},
                  {u":srv CAP * NAK :server-time"_s, {}}},
                 {u"server-time"_s}},
        // A bouncer's own names: its old name of server-time only where the
        // standard one is not offered, and its echo never beside the lines of
        // the user's other clients.
        SCapCase{"BouncerListing",
                 {{u":irc.znc.in CAP unknown-nick LS :batch cap-notify echo-message multi-prefix "
                   u"server-time userhost-in-names znc.in/batch znc.in/self-message "
                   u"znc.in/server-time-iso"_s,
                   {u"CAP REQ :multi-prefix server-time batch cap-notify znc.in/self-message"_s}},
                  {u":irc.znc.in CAP tarvouser ACK :multi-prefix server-time batch cap-notify "
                   u"znc.in/self-message"_s,
                   {u"CAP END"_s}}},
                 {u"multi-prefix"_s, u"server-time"_s, u"batch"_s, u"cap-notify"_s,
                  u"znc.in/self-message"_s}},
        SCapCase{"OldTimeNameAlone",
                 {{u":srv CAP * LS :znc.in/server-time-iso echo-message"_s,
                   {u"CAP REQ :echo-message znc.in/server-time-iso"_s}},
                  {u":srv CAP * ACK :echo-message znc.in/server-time-iso"_s, {u"CAP END"_s}}},
                 {u"echo-message"_s, u"znc.in/server-time-iso"_s}},
        SCapCase{"TaggedCapLines",
                 {{u"@time=2026-12-15T14:03:05.123Z :srv CAP * LS :server-time"_s,
                   {u"CAP REQ :server-time"_s}},
                  {u"@a=b :srv CAP * ACK :server-time"_s, {u"CAP END"_s}}},
                 {u"server-time"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// CAP NEW asks for what the program uses and does not hold, after the talk
// and without ending it again; CAP DEL drops what it names.
INSTANTIATE_TEST_SUITE_P(
    CapNotify, CapNegotiationTest,
    ::testing::Values(SCapCase{"RequestedWhenOffered",
                               {{u":srv CAP * LS :cap-notify multi-prefix"_s,
                                 {u"CAP REQ :multi-prefix cap-notify"_s}},
                                {u":srv CAP * ACK :multi-prefix cap-notify"_s, {u"CAP END"_s}}},
                               {u"multi-prefix"_s, u"cap-notify"_s}},
                      SCapCase{
                          "NewAfterTheTalk",
                          {{u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                           {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}},
                           {u":srv CAP me NEW :x-unknown server-time multi-prefix sasl=PLAIN"_s,
                            {u"CAP REQ :server-time"_s}},
                           {u":srv CAP me NEW :server-time"_s, {}},
                           {u":srv CAP me ACK :server-time"_s, {}}},
                          {u"multi-prefix"_s, u"server-time"_s}},
                      SCapCase{"EachNewAnsweredOnItsOwn",
                               {{u":srv CAP * LS :cap-notify"_s, {u"CAP REQ :cap-notify"_s}},
                                {u":srv CAP * ACK :cap-notify"_s, {u"CAP END"_s}},
                                {u":srv CAP me NEW :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                                {u":srv CAP me NEW :server-time"_s, {u"CAP REQ :server-time"_s}},
                                {u":srv CAP me NAK :multi-prefix"_s, {}},
                                {u":srv CAP me ACK :server-time"_s, {}},
                                {u":srv CAP me NEW :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}}},
                               {u"server-time"_s, u"cap-notify"_s}},
                      SCapCase{"NewDuringTheTalkWaits",
                               {{u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                                {u":srv CAP * NEW :server-time"_s, {}},
                                {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}}},
                               {u"multi-prefix"_s}},
                      SCapCase{"DelDropsThenNewTakesAgain",
                               {{u":srv CAP * LS :multi-prefix server-time"_s,
                                 {u"CAP REQ :multi-prefix server-time"_s}},
                                {u":srv CAP * ACK :multi-prefix server-time"_s, {u"CAP END"_s}},
                                {u":srv CAP me DEL :server-time x-unknown"_s, {}},
                                {u":srv CAP me NEW :server-time"_s, {u"CAP REQ :server-time"_s}},
                                {u":srv CAP me ACK :server-time"_s, {}},
                                {u":srv CAP me DEL :multi-prefix"_s, {}}},
                               {u"server-time"_s}},
                      SCapCase{"NewNeverBesideWhatSupersedesIt",
                               {{u":srv CAP * LS :server-time cap-notify"_s,
                                 {u"CAP REQ :server-time cap-notify"_s}},
                                {u":srv CAP * ACK :server-time cap-notify"_s, {u"CAP END"_s}},
                                {u":srv CAP me NEW :znc.in/server-time-iso"_s, {}},
                                {u":srv CAP me NEW :echo-message znc.in/self-message"_s,
                                 {u"CAP REQ :znc.in/self-message"_s}},
                                {u":srv CAP me NEW :echo-message"_s, {}},
                                {u":srv CAP me ACK :znc.in/self-message"_s, {}}},
                               {u"server-time"_s, u"cap-notify"_s, u"znc.in/self-message"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// sasl offered later starts no login mid-session, and a withdrawn one
// changes nothing of the account already logged in.
TEST(Cap, SaslComesAndGoesWithoutALogin)
{
    // These plain tests have no fixture to reset the shared settings, so each begins by doing it
    // itself.
    theSettings.ResetToDefaults();
    CRecordingSession session;
    // Login details are given so that the silence expected below cannot come simply from having
    // nothing to log in with.
    session.StartConnection({u"me"_s, u"secret"_s});
    session.HandleServerLine(u":srv CAP * LS :multi-prefix"_s);
    session.HandleServerLine(u":srv CAP * ACK :multi-prefix"_s);
    session.sent.clear();
    session.HandleServerLine(u":srv CAP me NEW :sasl=PLAIN"_s);
    // The server acknowledges sasl although the client never asked for it.
    session.HandleServerLine(u":srv CAP me ACK :sasl"_s);
    // During a login this prompt would draw out the credentials; here it must get no answer.
    session.HandleServerLine(u"AUTHENTICATE +"_s);
    EXPECT_TRUE(session.sent.isEmpty()) << session.sent.join(u" | ").toStdString();

    CRecordingSession loggedIn;
    loggedIn.StartConnection({u"me"_s, u"secret"_s});
    // A complete login: sasl is offered and acknowledged, the server prompts, and 903 reports
    // success.
    for (const QString& line : {u":srv CAP * LS :sasl"_s, u":srv CAP * ACK :sasl"_s,
                                u"AUTHENTICATE +"_s, u":srv 903 me :SASL successful"_s})
        loggedIn.HandleServerLine(line);
    // Forgets the traffic of the login itself, so that only the withdrawal and the new offer are
    // judged.
    loggedIn.sent.clear();
    loggedIn.shown.clear();
    loggedIn.HandleServerLine(u":srv CAP me DEL :sasl"_s);
    loggedIn.HandleServerLine(u":srv CAP me NEW :sasl"_s);
    EXPECT_TRUE(loggedIn.sent.isEmpty());
    EXPECT_TRUE(loggedIn.shown.empty());
    // CAP DEL took sasl away and the later CAP NEW did not bring it back, because nothing was
    // requested.
    EXPECT_TRUE(loggedIn.AcknowledgedCaps().isEmpty());
}

// An "sts" value goes to the session wherever it is listed and is never
// asked for; once the session closes the connection for it, the rest of
// the line is left alone.
TEST(Cap, StsGoesToTheSession)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.HandleServerLine(u":srv CAP * LS * :sts=duration=300,port=6697 multi-prefix"_s);
    // Here sts has no value; the session still hears of it, with an empty string.
    session.HandleServerLine(u":srv CAP * LS :sts server-time"_s);
    EXPECT_EQ(session.stsOffers, (QStringList{u"duration=300,port=6697"_s, QString()}));
    // The multi-prefix from the first line is remembered until the last line of the listing, and
    // both usable names go into one request.
    EXPECT_EQ(session.sent, QStringList{u"CAP REQ :multi-prefix server-time"_s});
    session.HandleServerLine(u":srv CAP * ACK :multi-prefix server-time"_s);
    session.HandleServerLine(u":srv CAP me NEW :sts=port=6697"_s);
    EXPECT_EQ(session.stsOffers.last(), u"port=6697"_s);

    CRecordingSession closing;
    // Makes the recording session close the connection as soon as it is handed an sts value.
    closing.closeOnSts = true;
    // One usable capability stands before sts and one after it; neither may lead to a request once
    // the connection is closed, and CAP END must not go out either.
    closing.HandleServerLine(u":srv CAP * LS :multi-prefix sts=port=6697 server-time"_s);
    EXPECT_EQ(closing.stsOffers, QStringList{u"port=6697"_s});
    EXPECT_TRUE(closing.sent.isEmpty());
}

// A server without capabilities answers 421: shown as any such numeric, and
// registration goes on without a word from the client.
TEST(Cap, UnknownToTheServer)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.HandleServerLine(u":srv 421 * CAP :Unknown command"_s);
    // In particular there is no CAP END, since no negotiation ever began.
    EXPECT_TRUE(session.sent.isEmpty());
    EXPECT_EQ(session.shown, (std::vector<SShown>{{u"Status"_s, u"Unknown command"_s,
                                                   theSettings.ForegroundColor}}));
}

// A new connection forgets what the last one agreed on and talks again.
TEST(Cap, NewConnectionStartsAfresh)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.HandleServerLine(u":srv CAP * LS :multi-prefix"_s);
    session.HandleServerLine(u":srv CAP * ACK :multi-prefix"_s);
    // Has to clear the mark that the talk has ended as well as the acknowledged names; with the
    // mark left standing, the listing below would go unanswered.
    session.StartConnection();
    EXPECT_TRUE(session.AcknowledgedCaps().isEmpty());
    session.sent.clear();
    session.HandleServerLine(u":srv CAP * LS :server-time"_s);
    session.HandleServerLine(u":srv CAP * ACK :server-time"_s);
    EXPECT_EQ(session.sent, (QStringList{u"CAP REQ :server-time"_s, u"CAP END"_s}));
    EXPECT_EQ(session.AcknowledgedCaps(), QStringList{u"server-time"_s});
}

// Continuation lines of distinct made-up names, about size characters of
// names in lines of a few hundred.
QStringList ContinuationLines(qsizetype size, const QString& tag)
{
    QStringList lines;
    QString names;
    // Each finished line counts as 400 characters, though it may run a few over because it is cut
    // only after a whole name. A size of 60000 therefore gives 150 lines; for a size that is no
    // multiple of 400 the unfinished rest is dropped.
    for (int k = 0; names.size() + 400 * lines.size() < size; ++k) {
        names += tag + QString::number(k) + u' ';
        if (names.size() >= 400) {
            lines << u":srv CAP * LS * :"_s + names;
            names.clear();
        }
    }
    return lines;
}

// A list without end is collected only so far: what lies beyond the first
// 64 KiB of names is not looked at, nothing kept grows with it, and the
// last line still ends the listing with what was found.
TEST(Cap, EndlessListStopsBeingCollected)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    // About 60000 characters stay below 64 KiB, which is 65536, even with the small overrun of
    // each line, so the server-time that follows is still looked at.
    QStringList lines = ContinuationLines(60000, u"early-"_s);
    lines << u":srv CAP * LS * :server-time"_s;
    // Carries the total well past the limit before multi-prefix arrives, so that one must be
    // missed.
    lines += ContinuationLines(200000, u"late-"_s);
    lines << u":srv CAP * LS * :multi-prefix"_s;
    lines += ContinuationLines(500000, u"later-"_s);
    // The highest amount held after any line is kept, because the amount at the end is zero again
    // and would hide growth on the way.
    qsizetype held = 0;
    for (const QString& line : lines) {
        session.HandleServerLine(line);
        held = std::max(held, session.CapHeldBytes());
    }
    EXPECT_LE(held, 4096);
    // Every line so far carried the "*" that announces more, so no request may have gone out.
    EXPECT_TRUE(session.sent.isEmpty());
    // Without the "*" this line ends the listing. Its own away-notify lies beyond the limit and is
    // not requested, but server-time from the early part is.
    session.HandleServerLine(u":srv CAP * LS :away-notify"_s);
    EXPECT_EQ(session.sent, QStringList{u"CAP REQ :server-time"_s});
    EXPECT_EQ(session.CapHeldBytes(), 0);
}

// The value sasl is offered with is kept whole only when short; a long one
// keeps its first mechanisms.
TEST(Cap, LongSaslValueIsKeptBounded)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    // Without login details the client would have no use for sasl, and the request checked below
    // would lack it.
    session.StartConnection({u"me"_s, u"secret"_s});
    QString junk;
    // Half a million characters of made-up mechanism names, which stand behind the two real ones
    // and so are what gets cut.
    for (int k = 0; junk.size() < 500000; ++k)
        junk += u",X"_s + QString::number(k);
    session.HandleServerLine(u":srv CAP * LS * :sasl=EXTERNAL,PLAIN"_s + junk);
    // Checked while the listing is still open, since what is held is let go when the listing ends.
    EXPECT_LE(session.CapHeldBytes(), 4096);
    session.HandleServerLine(u":srv CAP * LS :server-time"_s);
    // Both names are requested although they came on different lines, and sasl comes after
    // server-time although it was offered first.
    EXPECT_EQ(session.sent, QStringList{u"CAP REQ :server-time sasl"_s});
    EXPECT_EQ(session.CapHeldBytes(), 0);
}

// A fixed zone two hours east of UTC while it lives.
class CZoneScope
{
public:
    // qgetenv gives a null array when the variable is not set, which the destructor needs to tell
    // apart from one set to nothing.
    CZoneScope() : m_old(qgetenv("TZ"))
    {
        // POSIX zone strings count the hours west of UTC, so minus two means two hours east.
        qputenv("TZ", "TST-2");
        // The C library reads TZ again only when told to; changing the variable alone might leave
        // the old zone in use.
        tzset();
    }
    // The environment belongs to the whole process, so the zone must be put back or later tests
    // would see the wrong local time.
    ~CZoneScope()
    {
        // isNull and not isEmpty: a TZ that was set but empty has to be put back as empty, not
        // removed.
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// Once server-time (or its old name) is acknowledged a line is stamped with
// its time tag in local time; before, and for a line without a readable tag,
// with now.
TEST(Cap, ServerTimeStampsTheLine)
{
    theSettings.ResetToDefaults();
    // Must be set before the first line is handled, because tags are turned into local time at
    // that point; it lasts to the end of the test.
    const CZoneScope zone;
    for (const QString& cap : {u"server-time"_s, u"znc.in/server-time-iso"_s}) {
        SCOPED_TRACE(cap.toStdString());
        CRecordingSession session;
        const QString tagged = u"@time=2001-02-03T23:30:05.123Z :srv NOTICE me :x"_s;
        // 23:30:05.123 UTC plus two hours is 01:30:05.123 on the next day, so the conversion also
        // crosses midnight. Only the time of day is compared.
        const QTime tagTime(1, 30, 5, 123);

        // Comes before the capability is acknowledged, so its readable tag must be ignored.
        session.HandleServerLine(tagged);
        session.HandleServerLine(u":srv CAP * LS :"_s + cap);
        session.HandleServerLine(u":srv CAP * ACK :"_s + cap);
        session.HandleServerLine(tagged);
        // A tag without milliseconds is valid as well: 04:05:06 UTC becomes 06:05:06.
        session.HandleServerLine(u"@time=2001-02-03T04:05:06Z :srv NOTICE me :x"_s);
        session.HandleServerLine(u"@time=soon :srv NOTICE me :x"_s);
        session.HandleServerLine(u":srv NOTICE me :x"_s);
        // Only the five notices are shown, since the CAP lines add nothing. The assertion ends the
        // test on a wrong count, which keeps the indexes below in range.
        ASSERT_EQ(session.shownTimes.size(), 5);
        EXPECT_NE(session.shownTimes[0], tagTime);
        EXPECT_EQ(session.shownTimes[1], tagTime);
        EXPECT_EQ(session.shownTimes[2], QTime(6, 5, 6));
        // Compared with the time of the line before it: an unreadable tag must fall back to now
        // and not keep the previous stamp. The untagged line after it follows the same rule.
        EXPECT_NE(session.shownTimes[3], QTime(6, 5, 6));
        EXPECT_NE(session.shownTimes[4], QTime(6, 5, 6));
        // Lines added after the handling are stamped now again.
        EXPECT_NE(LineTime(), QTime(6, 5, 6));

        // A new connection has not acknowledged it yet.
        session.StartConnection();
        // The same tagged line that was stamped from its tag earlier; it is now treated like the
        // very first one, because StartConnection dropped the capability.
        session.HandleServerLine(tagged);
        EXPECT_NE(session.shownTimes.last(), tagTime);
    }
}

} // namespace
