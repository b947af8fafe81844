#include "CChatHistory.h"
#include "CSettings.h"
#include "RecordingSession.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime Utc(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

CChatHistory MakeHistory()
{
    return CChatHistory([] { return ECaseMapping::Rfc1459; });
}

struct SRequestCase {
    const char* name;
    std::function<void(CChatHistory&)> setup;
    bool older;
    QString expected;
};

class ChatHistoryRequestTest : public ::testing::TestWithParam<SRequestCase>
{
};

// What is asked follows what the window holds: its newest line by msgid,
// else by time, else the latest lines; never more than the server or 500.
TEST_P(ChatHistoryRequestTest, BuildsTheRequest)
{
    CChatHistory history = MakeHistory();
    GetParam().setup(history);
    const std::optional<QString> line =
        GetParam().older ? history.Older(u"#a"_s) : history.CatchUp(u"#a"_s);
    EXPECT_EQ(line.value_or(u"(none)"_s), GetParam().expected);
}

const QDateTime kT1 = Utc(u"2026-01-02T03:04:05.678Z"_s);
const QDateTime kT2 = Utc(u"2026-01-02T03:04:06.000Z"_s);

INSTANTIATE_TEST_SUITE_P(
    Requests, ChatHistoryRequestTest,
    ::testing::Values(
        SRequestCase{"NewWindow", [](CChatHistory&) {}, false, u"CHATHISTORY LATEST #a * 500"_s},
        SRequestCase{"ByMsgid", [](CChatHistory& h) { h.Seen(u"#a"_s, u"m1"_s, kT1); }, false,
                     u"CHATHISTORY AFTER #a msgid=m1 500"_s},
        SRequestCase{"ByTimeWithoutMsgid", [](CChatHistory& h) { h.Seen(u"#A"_s, {}, kT1); }, false,
                     u"CHATHISTORY AFTER #a timestamp=2026-01-02T03:04:05.678Z 500"_s},
        SRequestCase{"LogSeed", [](CChatHistory& h) { h.SeedNewest(u"#a"_s, kT1); }, false,
                     u"CHATHISTORY AFTER #a timestamp=2026-01-02T03:04:05.678Z 500"_s},
        SRequestCase{"LogSeedOlderThanSeen",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m2"_s, kT2);
                         h.SeedNewest(u"#a"_s, kT1);
                     },
                     false, u"CHATHISTORY AFTER #a msgid=m2 500"_s},
        SRequestCase{"LateLineOfAnAnswerKeepsTheNewest",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m2"_s, kT2);
                         h.Seen(u"#a"_s, u"m1"_s, kT1);
                     },
                     false, u"CHATHISTORY AFTER #a msgid=m2 500"_s},
        SRequestCase{"AfterALossLinesOfTheRejoinAreNewer",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m1"_s, kT1);
                         h.Reset();
                         h.Joined(u"#a"_s);
                         h.Seen(u"#a"_s, u"join"_s, kT2);
                     },
                     false, u"CHATHISTORY AFTER #a msgid=m1 500"_s},
        SRequestCase{"AfterALossOfNothingKnownTheLatest",
                     [](CChatHistory& h) {
                         h.Reset();
                         h.Joined(u"#a"_s);
                         h.Seen(u"#a"_s, u"join"_s, kT2);
                     },
                     false, u"CHATHISTORY LATEST #a * 500"_s},
        SRequestCase{"CatchUpCutShortStartsAgainWhereItStarted",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m1"_s, kT1);
                         h.Reset();
                         h.CatchUp(u"#a"_s);
                         h.BatchOpened(u"r"_s, u"#a"_s);
                         h.Seen(u"#a"_s, u"m2"_s, kT2);
                         h.Reset();
                     },
                     false, u"CHATHISTORY AFTER #a msgid=m1 500"_s},
        SRequestCase{"CatchUpAnsweredGoesOnFromTheNewest",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m1"_s, kT1);
                         h.Reset();
                         h.CatchUp(u"#a"_s);
                         h.BatchOpened(u"r"_s, u"#a"_s);
                         h.Seen(u"#a"_s, u"m2"_s, kT2);
                         h.BatchClosed(u"r"_s);
                     },
                     false, u"CHATHISTORY AFTER #a msgid=m2 500"_s},
        SRequestCase{"OverlongMsgidFallsBackToTime",
                     [](CChatHistory& h) { h.Seen(u"#a"_s, QString(300, u'x'), kT1); }, false,
                     u"CHATHISTORY AFTER #a timestamp=2026-01-02T03:04:05.678Z 500"_s},
        SRequestCase{"ServerLimitBelow", [](CChatHistory& h) { h.SetServerLimit(50); }, false,
                     u"CHATHISTORY LATEST #a * 50"_s},
        SRequestCase{"ServerLimitAbove", [](CChatHistory& h) { h.SetServerLimit(5000); }, false,
                     u"CHATHISTORY LATEST #a * 500"_s},
        SRequestCase{"OlderByOldestMsgid",
                     [](CChatHistory& h) {
                         h.Seen(u"#a"_s, u"m1"_s, kT1);
                         h.Seen(u"#a"_s, u"m2"_s, kT2);
                     },
                     true, u"CHATHISTORY BEFORE #a msgid=m1 100"_s},
        SRequestCase{"OlderWithinServerLimit",
                     [](CChatHistory& h) {
                         h.SetServerLimit(20);
                         h.Seen(u"#a"_s, {}, kT1);
                     },
                     true, u"CHATHISTORY BEFORE #a timestamp=2026-01-02T03:04:05.678Z 20"_s},
        SRequestCase{"OlderOfNothingKnown", [](CChatHistory&) {}, true, u"(none)"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// One request a window at a time; past the bound catch-ups wait in turn and
// go as answers come back.
TEST(ChatHistoryTest, RequestsInFlightAreBoundedAndQueued)
{
    CChatHistory history = MakeHistory();
    ASSERT_TRUE(history.CatchUp(u"#a"_s));
    EXPECT_FALSE(history.CatchUp(u"#A"_s));
    EXPECT_FALSE(history.Older(u"#a"_s));
    for (int k = 1; k < CChatHistory::kMaxInFlight; ++k)
        ASSERT_TRUE(history.CatchUp(u"#c%1"_s.arg(k)));
    EXPECT_FALSE(history.CatchUp(u"#late"_s));
    EXPECT_FALSE(history.NextQueued());
    EXPECT_EQ(history.InFlight(), CChatHistory::kMaxInFlight);

    history.BatchOpened(u"r"_s, u"#a"_s);
    const std::optional<CChatHistory::SAnswer> answer = history.BatchClosed(u"r"_s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->window, u"#a"_s);
    EXPECT_EQ(history.NextQueued().value_or(QString()), u"CHATHISTORY LATEST #late * 500"_s);
    EXPECT_FALSE(history.NextQueued());
}

// A batch answers only the request of its target; its lines are counted
// and cut at the bound; an empty answer to BEFORE ends the asking.
TEST(ChatHistoryTest, BatchesAnswerOnlyWhatWasAsked)
{
    CChatHistory history = MakeHistory();
    history.Seen(u"#a"_s, u"m1"_s, kT1);
    ASSERT_TRUE(history.CatchUp(u"#a"_s));
    history.BatchOpened(u"x"_s, u"#elsewhere"_s);
    EXPECT_FALSE(history.TakeLine(u"x"_s));
    history.BatchOpened(u"r"_s, u"#a"_s);
    for (int k = 0; k < CChatHistory::kMaxBatchLines; ++k)
        ASSERT_TRUE(history.TakeLine(u"r"_s));
    EXPECT_FALSE(history.TakeLine(u"r"_s));
    EXPECT_EQ(history.BatchClosed(u"r"_s)->lines, CChatHistory::kMaxBatchLines);
    EXPECT_FALSE(history.BatchClosed(u"r"_s));

    ASSERT_TRUE(history.Older(u"#a"_s));
    history.BatchOpened(u"e"_s, u"#a"_s);
    const std::optional<CChatHistory::SAnswer> empty = history.BatchClosed(u"e"_s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->ask, CChatHistory::EAsk::Older);
    EXPECT_FALSE(history.Older(u"#a"_s));
    // Catching up still works; only the past is known to be empty.
    EXPECT_TRUE(history.CatchUp(u"#a"_s));
}

// A failure ends the request of the target it names, else the oldest one
// out; a refused BEFORE is never asked again.
TEST(ChatHistoryTest, FailureEndsOneRequest)
{
    CChatHistory history = MakeHistory();
    history.Seen(u"#b"_s, u"m1"_s, kT1);
    ASSERT_TRUE(history.CatchUp(u"#a"_s));
    ASSERT_TRUE(history.Older(u"#b"_s));
    std::optional<CChatHistory::SAnswer> failed =
        history.Failed({u"INVALID_TARGET"_s, u"BEFORE"_s, u"#B"_s, u"no such target"_s});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->window, u"#b"_s);
    failed = history.Failed({u"UNKNOWN_ERROR"_s, u"something broke"_s});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->window, u"#a"_s);
    EXPECT_FALSE(history.Failed({u"UNKNOWN_ERROR"_s}));
    EXPECT_FALSE(history.Older(u"#b"_s));
}

// A new connection keeps what each window holds, so a rejoin asks after
// it, and forgets what was asked; a closed window starts anew.
TEST(ChatHistoryTest, ResetKeepsTheMarksForgetKeepsNothing)
{
    CChatHistory history = MakeHistory();
    history.Seen(u"#a"_s, u"m1"_s, kT1);
    ASSERT_TRUE(history.CatchUp(u"#a"_s));
    history.SetServerLimit(10);
    EXPECT_TRUE(history.Reset().empty());
    EXPECT_EQ(history.InFlight(), 0);
    EXPECT_EQ(history.CatchUp(u"#a"_s).value_or(QString()), u"CHATHISTORY AFTER #a msgid=m1 500"_s);
    history.Forget(u"#a"_s);
    EXPECT_EQ(history.InFlight(), 0);
    EXPECT_EQ(history.CatchUp(u"#a"_s).value_or(QString()), u"CHATHISTORY LATEST #a * 500"_s);
}

// Ids and windows of a server that never stops stay within their bounds,
// the newest ids kept.
TEST(ChatHistoryTest, IdsAndWindowsStayBounded)
{
    CChatHistory history = MakeHistory();
    for (int k = 0; k < 3 * CChatHistory::kMaxShownIds; ++k)
        history.Seen(u"#a"_s, u"id%1"_s.arg(k), {});
    EXPECT_EQ(history.ShownIdCount(u"#a"_s), CChatHistory::kMaxShownIds);
    EXPECT_TRUE(history.WasShown(u"#a"_s, u"id%1"_s.arg(3 * CChatHistory::kMaxShownIds - 1)));
    EXPECT_FALSE(history.WasShown(u"#a"_s, u"id0"_s));
    for (int k = 0; k < 3 * CChatHistory::kMaxWindows; ++k)
        history.Seen(u"q%1"_s.arg(k), u"m"_s, {});
    EXPECT_LE(history.WindowCount(), CChatHistory::kMaxWindows);
}

// The handlers with history acknowledged: joined to #a with bob.
class HistoryLinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_session.AcknowledgeCaps(u"batch server-time message-tags draft/chathistory"_s);
        Handle({u":me!u@h JOIN :#a"_s, u":srv 353 me = #a :@me bob"_s, u":srv 366 me #a :End"_s});
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session.HandleServerLine(line);
    }
    void Clear()
    {
        m_session.shown.clear();
        m_session.shownTimes.clear();
        m_session.sent.clear();
    }
    static QString At(int second, const QString& msgid)
    {
        return u"@time=2026-01-02T03:04:%1.000Z;msgid=%2"_s.arg(second, 2, 10, QChar(u'0'))
            .arg(msgid);
    }

    CRecordingSession m_session;
};

// The answer is shown in order with the server's times, without a line
// already shown; a mention raises nothing, a CTCP request is not answered,
// joins and quits are shown but change no member list, and a line of
// another window is dropped.
TEST_F(HistoryLinesTest, AnswerShownOnceWithoutSideEffects)
{
    EXPECT_EQ(m_session.sent.filter(u"CHATHISTORY"_s),
              QStringList{u"CHATHISTORY LATEST #a * 500"_s});
    Handle({At(30, u"m3"_s) + u" :bob!b@h PRIVMSG #a :live"_s});
    Clear();
    Handle({u"BATCH +h chathistory #a"_s,
            u"@batch=h;"_s + At(1, u"m1"_s).mid(1) + u" :bob!b@h PRIVMSG #a :me: old"_s,
            u"@batch=h;"_s + At(2, u"m2"_s).mid(1) + u" :carol!c@h JOIN #a"_s,
            u"@batch=h;"_s + At(3, u"m4"_s).mid(1) + u" :bob!b@h PRIVMSG #a :\x01VERSION\x01"_s,
            u"@batch=h;"_s + At(4, u"m5"_s).mid(1) + u" :bob!b@h QUIT :gone"_s,
            u"@batch=h;"_s + At(5, u"m6"_s).mid(1) + u" :bob!b@h PRIVMSG #b :elsewhere"_s,
            u"@batch=h;"_s + At(30, u"m3"_s).mid(1) + u" :bob!b@h PRIVMSG #a :live"_s,
            u"BATCH -h"_s});
    const std::vector<SShown> expected{
        {u"#a"_s, u"<bob> me: old"_s, theSettings.ForegroundColor},
        {u"#a"_s, u"* carol (c@h) has joined #a"_s, theSettings.JoinColor},
        {u"#a"_s, u"* bob (b@h) has quit IRC (gone)"_s, theSettings.PartColor}};
    EXPECT_EQ(m_session.shown, expected);
    ASSERT_EQ(m_session.shownTimes.size(), 3);
    EXPECT_EQ(m_session.shownTimes[0], Utc(u"2026-01-02T03:04:01.000Z"_s).toLocalTime().time());
    EXPECT_TRUE(m_session.sent.isEmpty()) << m_session.sent.join(u'\n').toStdString();
    EXPECT_TRUE(m_session.mentions.empty());
    EXPECT_EQ(m_session.Members(u"#a"_s), (QStringList{u"@me"_s, u"bob"_s}));
}

// A batch for a target nobody asked about shows nothing, wherever its
// lines point; a failure is one Status line and asks nothing again.
TEST_F(HistoryLinesTest, UnaskedBatchAndFailure)
{
    Clear();
    Handle(
        {u"BATCH +x chathistory #zzz"_s, u"@batch=x :bob!b@h PRIVMSG #a :forged"_s, u"BATCH -x"_s});
    EXPECT_TRUE(m_session.shown.empty());
    Handle({u"FAIL CHATHISTORY INVALID_TARGET LATEST #a :No history here"_s});
    const std::vector<SShown> expected{
        {u"Status"_s, u"History not available: No history here"_s, theSettings.PartColor}};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_TRUE(m_session.sent.isEmpty());
    EXPECT_EQ(m_session.History().InFlight(), 0);
}

// A channel joined where the server kept no history knows no line of it:
// rejoined where it does, it asks for the latest lines, not for what came
// after the rejoin's own JOIN.
TEST(HistoryRejoin, ChannelKnownOfNothingAsksTheLatest)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.AcknowledgeCaps(u"batch server-time message-tags"_s);
    session.HandleServerLine(u":me!u@h JOIN :#a"_s);
    session.EndConnection();
    session.StartConnection();
    session.AcknowledgeCaps(u"batch server-time message-tags draft/chathistory"_s);
    session.sent.clear();
    for (const QString& line :
         {u"@time=2026-01-02T03:04:05.000Z;msgid=j1 :me!u@h JOIN :#a"_s, u":srv 366 me #a :End"_s})
        session.HandleServerLine(line);
    EXPECT_EQ(session.sent, QStringList{u"CHATHISTORY LATEST #a * 500"_s});
    theSettings.ResetToDefaults();
}

// A query a message opened asks nothing; the end of the MOTD asks once for
// every open query.
TEST_F(HistoryLinesTest, QueriesCaughtUpAtTheEndOfTheMotd)
{
    Clear();
    Handle({u":carol!c@h PRIVMSG me :hi"_s});
    EXPECT_TRUE(m_session.sent.isEmpty());
    Handle({u":srv 376 me :End of MOTD"_s, u":srv 422 me :No MOTD"_s});
    EXPECT_EQ(m_session.sent, QStringList{u"CHATHISTORY LATEST carol * 500"_s});
}

struct SOwnLineCase {
    const char* name;
    // How the user's account became known, if it did.
    QStringList known;
    // The history line's account tag, none when it has none.
    QString account;
    bool own;
};

class HistoryOwnLineTest : public ::testing::TestWithParam<SOwnLineCase>
{
};

// A line of the past from the user's nick is the user's only when its
// account is the user's, where both are known; else the nick decides.
TEST_P(HistoryOwnLineTest, AccountDecidesWhereKnown)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    session.AcknowledgeCaps(
        u"batch server-time message-tags draft/chathistory echo-message account-notify account-tag"_s);
    for (const QString& line : {u":me!u@h JOIN :#a"_s, u":srv 366 me #a :End"_s})
        session.HandleServerLine(line);
    for (const QString& line : GetParam().known)
        session.HandleServerLine(line);
    session.shown.clear();
    const QString tags =
        GetParam().account.isEmpty() ? u"@batch=h"_s : u"@batch=h;account="_s + GetParam().account;
    for (const QString& line : {u"BATCH +h chathistory #a"_s,
                                tags + u" :me!u@h PRIVMSG #a :said long ago"_s, u"BATCH -h"_s})
        session.HandleServerLine(line);
    const std::vector<SShown> expected{
        {u"#a"_s, u"<me> said long ago"_s, theSettings.ForegroundColor}};
    EXPECT_EQ(session.shown, expected);
    EXPECT_EQ(session.own.size(), GetParam().own ? 1 : 0);
    theSettings.ResetToDefaults();
}

const QString kLoggedIn = u":srv 900 me me!u@h mine :You are now logged in as mine"_s;

INSTANTIATE_TEST_SUITE_P(
    Accounts, HistoryOwnLineTest,
    ::testing::Values(SOwnLineCase{"AnotherAccountHeldTheNick", {kLoggedIn}, u"other"_s, false},
                      SOwnLineCase{"SameAccount", {kLoggedIn}, u"mine"_s, true},
                      SOwnLineCase{"SameAccountOtherCase", {kLoggedIn}, u"MINE"_s, true},
                      SOwnLineCase{"LineWithoutAccount", {kLoggedIn}, {}, true},
                      SOwnLineCase{"OwnAccountUnknown", {}, u"other"_s, true},
                      SOwnLineCase{"LoggedOut",
                                   {kLoggedIn, u":srv 901 me me!u@h :You are now logged out"_s},
                                   u"other"_s,
                                   true},
                      SOwnLineCase{
                          "AccountNotify", {u":me!u@h ACCOUNT mine"_s}, u"other"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
