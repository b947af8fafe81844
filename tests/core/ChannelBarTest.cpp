#include "SessionFixture.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int32_t kBlack = MakeColor(0, 0, 0);
constexpr std::int32_t kBlue = MakeColor(0, 0, 255);
constexpr std::int32_t kRed = MakeColor(255, 0, 0);

TEST_F(SessionTest, ButtonWidthsLeaveTheRemainderToNoButton)
{
    Start();
    for (int i = 0; i < 6; ++i)
        m_bar->CreateChatWindow(ChatWindowKind::Query, u"q%1"_s.arg(i));
    ASSERT_EQ(m_bar->ButtonCount(), 7); // Debug has no button
    EXPECT_EQ(m_bar->ButtonWidth(), 34);

    m_bar->ActivateWindow(1);
    QTest::mouseClick(m_bar.get(), Qt::LeftButton, {}, QPoint(239, 5)); // the spare two pixels
    EXPECT_EQ(m_bar->CurrentIndex(), 1);
    QTest::mouseClick(m_bar.get(), Qt::LeftButton, {}, QPoint(237, 5)); // last button
    EXPECT_EQ(m_bar->CurrentIndex(), 7);
    QTest::mouseClick(m_bar.get(), Qt::LeftButton, {}, QPoint(34, 5)); // second button
    EXPECT_EQ(m_bar->CurrentIndex(), 2);
}

TEST_F(SessionTest, DebugButtonComesAndGoes)
{
    Start();
    EXPECT_EQ(m_bar->ButtonCount(), 1);
    EXPECT_EQ(m_bar->ButtonWindowIndex(0), 1);
    theSettings.DebugButtonVisible = 1;
    EXPECT_EQ(m_bar->ButtonCount(), 2);
    EXPECT_EQ(m_bar->ButtonWindowIndex(0), 0);
    QTest::mouseClick(m_bar.get(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(m_bar->CurrentIndex(), 0);
}

TEST_F(SessionTest, LabelColoursFollowActivity)
{
    Start();
    auto* chan = m_bar->CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
    auto* query = m_bar->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    m_bar->ActivateWindow(1);
    const int chanButton = 1;
    const int queryButton = 2;

    chan->AddLine(u"* joins"_s, theSettings.JoinColor);
    EXPECT_EQ(chan->Activity(), 1);
    EXPECT_EQ(m_bar->ButtonLabelColour(chanButton), kBlue);
    chan->AddLine(u"<bob> hi"_s, theSettings.ForegroundColor);
    EXPECT_EQ(m_bar->ButtonLabelColour(chanButton), kRed);
    chan->AddLine(u"* parts"_s, theSettings.PartColor); // levels only rise
    EXPECT_EQ(chan->Activity(), 2);
    EXPECT_EQ(m_bar->ButtonLabelColour(queryButton), kBlack);

    m_bar->StatusWindow()->AddLine(u"shown window"_s, theSettings.ForegroundColor);
    EXPECT_EQ(m_bar->ButtonLabelColour(0), kBlack);

    m_bar->ActivateWindow(m_bar->Windows().IndexOf(chan));
    EXPECT_EQ(chan->Activity(), 0);
    EXPECT_EQ(m_bar->ButtonLabelColour(chanButton), kBlack);
    (void)query;
}

TEST_F(SessionTest, DebugNeverShowsActivity)
{
    Start();
    theSettings.DebugButtonVisible = 1;
    m_bar->DebugWindow()->AddLine(u"[<<] PING :x"_s, theSettings.ForegroundColor);
    EXPECT_EQ(m_bar->ButtonLabelColour(0), kBlack);
    m_bar->grab(); // drawing sets its level back to 0
    EXPECT_EQ(m_bar->DebugWindow()->Activity(), 0);
}

TEST_F(SessionTest, ActivityLevelsOnlyRise)
{
    Start();
    CChatWindow* window = m_bar->StatusWindow();
    window->ClearActivity();
    window->SetActivity(2);
    window->SetActivity(1);
    EXPECT_EQ(window->Activity(), 2);
}

} // namespace
