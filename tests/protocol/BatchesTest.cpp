#include "CSettings.h"
#include "RecordingSession.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joined to #a (bob, carol) and #b (bob, dave), a query window open with
// bob; batch acknowledged.
class BatchesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_session.AcknowledgeCaps(u"batch"_s);
        Handle({u":me!u@h JOIN :#a"_s, u":srv 353 me = #a :@me bob carol"_s,
                u":srv 366 me #a :End"_s, u":me!u@h JOIN #b"_s, u":srv 353 me = #b :bob dave"_s,
                u":srv 366 me #b :End"_s, u":bob!b@h PRIVMSG me :hi"_s});
        m_session.shown.clear();
        m_session.sent.clear();
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session.HandleServerLine(line);
    }

    static SShown Split(const QString& window, const QString& text)
    {
        return {window, text, theSettings.PartColor};
    }

    CRecordingSession m_session;
};

// The quits leave the member lists at once; each window gets one line when
// the batch ends, the query window of one who split as well.
TEST_F(BatchesTest, NetsplitFoldedIntoOneLinePerWindow)
{
    Handle({u"BATCH +s1 netsplit irc.a irc.b"_s, u"@batch=s1 :bob!b@h QUIT :irc.a irc.b"_s,
            u"@batch=s1 :carol!c@h QUIT :irc.a irc.b"_s,
            u"@batch=s1 :dave!d@h QUIT :irc.a irc.b"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s), QStringList{u"@me"_s});
    EXPECT_EQ(m_session.Members(u"#b"_s), QStringList{});
    EXPECT_TRUE(m_session.shown.empty());

    Handle({u"BATCH -s1"_s});
    const std::vector<SShown> expected{
        Split(u"#a"_s, u"* Netsplit irc.a <-> irc.b: 2 quits: bob, carol"_s),
        Split(u"#b"_s, u"* Netsplit irc.a <-> irc.b: 2 quits: bob, dave"_s),
        Split(u"bob"_s, u"* Netsplit irc.a <-> irc.b: 1 quit: bob"_s)};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_EQ(m_session.OpenBatches(), 0);
}

// A netjoin lists the first twenty who came back and counts them all.
TEST_F(BatchesTest, NetjoinListsTheFirstTwenty)
{
    QStringList lines{u"BATCH +j netjoin irc.a irc.b"_s};
    QStringList names;
    for (int i = 0; i < 25; ++i) {
        lines << u"@batch=j :n%1!u@h JOIN #a"_s.arg(i);
        if (i < 20)
            names << u"n%1"_s.arg(i);
    }
    Handle(lines + QStringList{u"BATCH -j"_s});
    EXPECT_EQ(m_session.Members(u"#a"_s).size(), 3 + 25);
    const std::vector<SShown> expected{
        {u"#a"_s, u"* Netjoin irc.a <-> irc.b: 25 joins: "_s + names.join(u", "_s) + u", ..."_s,
         theSettings.JoinColor}};
    EXPECT_EQ(m_session.shown, expected);
}

// Lines inside batches are handled in order, a nested netsplit folded at
// its own end; a tag that names no open batch is a line like any other.
TEST_F(BatchesTest, NestedBatchesAndUnknownTags)
{
    Handle({u"BATCH +out chathistory #a"_s, u"@batch=out BATCH +in netsplit x.a x.b"_s,
            u"@batch=in :carol!c@h QUIT :x.a x.b"_s, u"@batch=out BATCH -in"_s,
            u"@batch=out :bob!b@h PRIVMSG #a :after"_s, u"@batch=nope :dave!d@h QUIT :bye"_s,
            u"BATCH -out"_s});
    const std::vector<SShown> expected{Split(u"#a"_s, u"* Netsplit x.a <-> x.b: 1 quit: carol"_s),
                                       {u"#a"_s, u"<bob> after"_s, theSettings.ForegroundColor},
                                       Split(u"#b"_s, u"* dave (d@h) has quit IRC (bye)"_s)};
    EXPECT_EQ(m_session.shown, expected);
    EXPECT_EQ(m_session.OpenBatches(), 0);
}

// A hostile server: a reference reused shows what the first batch folded,
// thousands of open batches and long references keep a bounded few, and a
// batch never closed is shown when the connection ends, not kept past it.
TEST_F(BatchesTest, HostileBatchesStayBoundedAndLoseNothing)
{
    Handle({u"BATCH +s netsplit a b"_s, u"@batch=s :carol!c@h QUIT :a b"_s,
            u"BATCH +s netsplit a b"_s});
    EXPECT_EQ(m_session.shown,
              std::vector<SShown>{Split(u"#a"_s, u"* Netsplit a <-> b: 1 quit: carol"_s)});

    m_session.shown.clear();
    for (int i = 0; i < 5000; ++i)
        m_session.HandleServerLine(u"BATCH +r%1 netjoin a b"_s.arg(i));
    m_session.HandleServerLine(u"BATCH +"_s + QString(100000, u'x') + u" netsplit a b"_s);
    EXPECT_LE(m_session.OpenBatches(), CBatches::kMaxOpen);

    Handle({u"BATCH +last netsplit a b"_s, u"@batch=last :dave!d@h QUIT :a b"_s});
    EXPECT_TRUE(m_session.shown.empty());
    m_session.EndConnection();
    EXPECT_EQ(m_session.shown,
              std::vector<SShown>{Split(u"#b"_s, u"* Netsplit a <-> b: 1 quit: dave"_s)});
    EXPECT_EQ(m_session.OpenBatches(), 0);

    // The next connection knows nothing of the old batch: its tag is no fold.
    m_session.shown.clear();
    m_session.StartConnection();
    m_session.AcknowledgeCaps(u"batch"_s);
    Handle({u"@batch=last :bob!b@h QUIT :gone"_s});
    EXPECT_EQ(m_session.shown.size(), 3u); // #a, #b and bob's query
}

// Without the capability a BATCH is an unknown command and its tags change nothing.
TEST(Batches, WithoutTheCapabilityNothingChanges)
{
    theSettings.ResetToDefaults();
    CRecordingSession session;
    for (const QString& line :
         {u":me!u@h JOIN :#a"_s, u":srv 353 me = #a :me bob"_s, u":srv 366 me #a :End"_s,
          u"BATCH +s netsplit a b"_s, u"@batch=s :bob!b@h QUIT :a b"_s, u"BATCH -s"_s})
        session.HandleServerLine(line);
    const std::vector<SShown> expected{
        {u"Status"_s, u"Unknown command from server: BATCH"_s, theSettings.PartColor},
        {u"#a"_s, u"* bob (b@h) has quit IRC (a b)"_s, theSettings.PartColor},
        {u"Status"_s, u"Unknown command from server: BATCH"_s, theSettings.PartColor}};
    EXPECT_EQ(session.shown, expected);
}

} // namespace
