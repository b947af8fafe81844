#include "CSettings.h"
#include "EventTexts.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The notify list holds alice, Bob and carol.
class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_session.notify = {{u"alice"_s, false}, {u"Bob"_s, false}, {u"carol"_s, false}};
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session.HandleServerLine(line);
    }
    static SShown On(const QString& name)
    {
        return {u"Status"_s, FormatNotifyOnText(name), theSettings.NoticeColor};
    }
    static SShown Off(const QString& name)
    {
        return {u"Status"_s, FormatNotifyOffText(name), theSettings.NoticeColor};
    }

    CRecordingSession m_session;
};

// Up to the server's limit the list is handed over; 730 and 731 then say
// who comes and goes, with the notify lines of ISON, and the ISON reply
// speaks only for the name beyond the limit.
TEST_F(MonitorTest, OnlineAndOfflineFromTheServer)
{
    Handle({u":srv 001 me :Welcome"_s, u":srv 005 me MONITOR=2 :are supported"_s});
    EXPECT_EQ(m_session.sent, QStringList{u"MONITOR + alice,Bob"_s});
    EXPECT_TRUE(m_session.Monitor().IsWatched(u"BOB"_s));
    EXPECT_FALSE(m_session.Monitor().IsWatched(u"carol"_s));

    m_session.shown.clear();
    Handle({u":srv 730 me :ALICE!a@h,bob!b@h"_s, u":srv 730 me :bob!b@h,mallory!m@h"_s,
            u":srv 303 me :carol"_s, u":srv 731 me :alice"_s, u":srv 303 me :"_s,
            u":srv 732 me :alice,Bob"_s, u":srv 733 me :End of MONITOR list"_s});
    const std::vector<SShown> expected{
        On(u"alice"_s),
        On(u"Bob"_s),
        On(u"carol"_s),
        Off(u"alice"_s),
        Off(u"carol"_s),
        {u"Status"_s, u"alice,Bob"_s, theSettings.ForegroundColor},
        {u"Status"_s, u"End of MONITOR list"_s, theSettings.ForegroundColor}};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_TRUE(m_session.IsNotifyOnline(1)); // Bob, whom ISON was not asked about
}

// A full list leaves the names it refused on ISON, silently; names the list
// cannot carry never go; a long list goes in lines within the limit.
TEST_F(MonitorTest, FullListAndLongListsStayOnIson)
{
    m_session.notify.push_back({u"two words"_s, false});
    for (int i = 0; i < 60; ++i)
        m_session.notify.push_back({u"nick%1_with_a_long_name"_s.arg(i), false});
    Handle({u":srv 005 me MONITOR :are supported"_s});
    QStringList names;
    for (const QString& line : m_session.sent) {
        ASSERT_TRUE(line.startsWith(u"MONITOR + "_s));
        EXPECT_LE(line.size(), 10 + CMonitor::kMaxNamesPerLine);
        names += line.mid(10).split(u',');
    }
    EXPECT_EQ(names.size(), 3 + 60);
    EXPECT_GT(m_session.sent.size(), 1);
    EXPECT_FALSE(m_session.Monitor().IsWatched(u"two words"_s));

    m_session.shown.clear();
    Handle(
        {u":srv 734 me 62 nick58_with_a_long_name,nick59_with_a_long_name :Monitor list is full."_s});
    EXPECT_TRUE(m_session.shown.empty());
    EXPECT_FALSE(m_session.Monitor().IsWatched(u"nick59_with_a_long_name"_s));
    EXPECT_TRUE(m_session.Monitor().IsWatched(u"nick57_with_a_long_name"_s));
}

// /notify and /unnotify follow on the server while it watches; a name
// listed twice stays watched while one is left.
TEST_F(MonitorTest, NotifyChangesFollowOnTheServer)
{
    m_session.notify.push_back({u"alice"_s, false});
    Handle({u":srv 005 me MONITOR=4 :are supported"_s});
    m_session.sent.clear();

    m_session.notify.push_back({u"dave"_s, false});
    m_session.Monitor().Added(u"dave"_s);
    m_session.notify.push_back({u"erin"_s, false}); // over the limit of 4
    m_session.Monitor().Added(u"erin"_s);
    m_session.notify.erase(m_session.notify.begin());
    m_session.Monitor().Removed(u"alice"_s);
    m_session.notify.erase(m_session.notify.begin() + 2);
    m_session.Monitor().Removed(u"alice"_s);
    EXPECT_EQ(m_session.sent, (QStringList{u"MONITOR + dave"_s, u"MONITOR - alice"_s}));
}

// Without MONITOR, or after the connection ended, nothing is watched and
// its numerics show as any other.
TEST_F(MonitorTest, WithoutMonitorNothingChanges)
{
    Handle({u":srv 005 me MONITOR :are supported"_s});
    m_session.EndConnection();
    m_session.sent.clear();
    m_session.shown.clear();
    Handle({u":srv 730 me :alice!a@h"_s, u":srv 303 me :alice"_s});
    EXPECT_FALSE(m_session.Monitor().InUse());
    const std::vector<SShown> expected{{u"Status"_s, u"alice!a@h"_s, theSettings.ForegroundColor},
                                       On(u"alice"_s)};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_TRUE(m_session.sent.isEmpty());
}

} // namespace
