/*
 * Checks the channel bar through the session fixture: which window a mouse click reaches, and
 * which colour a button's label takes as lines arrive in a background window. Window index and
 * button index differ by one while Debug, window 0, has no button, and match once it has one.
 * Label colours are read from a grabbed image of the bar, so those tests cover the path from
 * AddLine through the activity level to the painted pixels.
 */
#include "SessionFixture.h"

#include "TextRender.h"

#include <QImage>
#include <QTest>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int32_t kBlack = MakeColor(0, 0, 0);
constexpr std::int32_t kBlue = MakeColor(0, 0, 255);
constexpr std::int32_t kRed = MakeColor(255, 0, 0);

TEST_F(SessionTest, ButtonWidthsLeaveTheRemainderToNoButton)
{
    Start();
    for (int i = 0; i < 6; ++i)
        m_session->CreateChatWindow(ChatWindowKind::Query, u"q%1"_s.arg(i));
    ASSERT_EQ(m_bar->ButtonCount(), 7); // Debug has no button
    // Seven buttons of 34 pixels cover x 0 to 237, so 238 and 239 belong to none.
    EXPECT_EQ(m_bar->ButtonWidth(), 34);

    m_sessions->ActivateWindow(1);
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, QPoint(239, 5)); // the spare two pixels
    EXPECT_EQ(m_sessions->CurrentIndex(), 1);
    // 237 / 34 is 6, the last button, which stands for window 7 because window 0 has no button.
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, QPoint(237, 5)); // last button
    EXPECT_EQ(m_sessions->CurrentIndex(), 7);
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, QPoint(34, 5)); // second button
    EXPECT_EQ(m_sessions->CurrentIndex(), 2);
}

TEST_F(SessionTest, DebugButtonComesAndGoes)
{
    Start();
    EXPECT_EQ(m_bar->ButtonCount(), 1);
    EXPECT_EQ(m_bar->ButtonWindowIndex(0), 1);
    theSettings.DebugButtonVisible = 1;
    EXPECT_EQ(m_bar->ButtonCount(), 2);
    // Button 0 now maps to Debug and Status moves to button 1, with no call between the change of
    // the setting and the lookup.
    EXPECT_EQ(m_bar->ButtonWindowIndex(0), 0);
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(m_sessions->CurrentIndex(), 0);
}

// The colour button's label is painted in, read from the painted bar: of
// black, blue and red, the one nearest to the label pixel that differs most
// from the button face.
std::int32_t PaintedLabelColour(CChannelBar& bar, int button)
{
    const QImage image = bar.grab().toImage();
    const QColor face = bar.palette().color(QPalette::Button);
    const int x = button * bar.ButtonWidth();
    // Leaves out two pixels on each side, so that the button's edges can't pass for label text.
    const QRect label(QPoint(x + 2, 2),
                      QPoint(x + bar.ButtonWidth() - 3, theSettings.ChannelBarHeight - 3));
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    // Smoothed glyph edges blend text and face, so the pixel farthest from the face is the closest
    // to the pure text colour. With no label it stays the face colour, and the distance check
    // below fails on 0.
    QColor strongest = face;
    for (int py = label.top(); py <= label.bottom(); ++py) {
        for (int px = label.left(); px <= label.right(); ++px) {
            const QColor pixel = image.pixelColor(px, py);
            if (distance(pixel, face) > distance(strongest, face))
                strongest = pixel;
        }
    }
    std::int32_t nearest = kBlack;
    for (const std::int32_t colour : {kBlack, kBlue, kRed}) {
        if (distance(strongest, ToQColor(colour)) < distance(strongest, ToQColor(nearest)))
            nearest = colour;
    }
    EXPECT_GT(distance(strongest, face), 100) << "no label painted on button " << button;
    return nearest;
}

TEST_F(SessionTest, LabelColoursFollowActivity)
{
    Start();
    m_container->show();
    auto* chan = m_session->CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
    m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    // Keeps Status in front, so that lines added to #a count as unseen.
    m_sessions->ActivateWindow(1);
    const int chanButton = 1;
    const int queryButton = 2;

    chan->AddLine(u"* joins"_s, theSettings.JoinColor);
    EXPECT_EQ(chan->Activity(), 1);
    EXPECT_EQ(PaintedLabelColour(*m_bar, chanButton), kBlue);
    chan->AddLine(u"<bob> hi"_s, theSettings.ForegroundColor);
    EXPECT_EQ(PaintedLabelColour(*m_bar, chanButton), kRed);
    chan->AddLine(u"* parts"_s, theSettings.PartColor); // levels only rise
    EXPECT_EQ(chan->Activity(), 2);
    EXPECT_EQ(PaintedLabelColour(*m_bar, chanButton), kRed);
    EXPECT_EQ(PaintedLabelColour(*m_bar, queryButton), kBlack);

    StatusText()->AddLine(u"shown window"_s, theSettings.ForegroundColor);
    EXPECT_EQ(PaintedLabelColour(*m_bar, 0), kBlack);

    // Showing the window is what takes its level from 2 back to 0.
    m_sessions->ActivateWindow(m_sessions->Windows().IndexOf(chan));
    EXPECT_EQ(chan->Activity(), 0);
    EXPECT_EQ(PaintedLabelColour(*m_bar, chanButton), kBlack);
}

TEST_F(SessionTest, DebugNeverShowsActivity)
{
    Start();
    m_container->show();
    // Without this, button 0 would be Status and the colour check would look at the wrong window.
    theSettings.DebugButtonVisible = 1;
    DebugText()->AddLine(u"[<<] PING :x"_s, theSettings.ForegroundColor);
    EXPECT_EQ(PaintedLabelColour(*m_bar, 0), kBlack);
    // drawing sets its level back to 0
    EXPECT_EQ(DebugText()->Activity(), 0);
}

TEST_F(SessionTest, ActivityLevelsOnlyRise)
{
    Start();
    CChatWindow* window = StatusText();
    // Starts from level 0, whatever was added to Status during the start.
    window->ClearActivity();
    window->SetActivity(2);
    window->SetActivity(1);
    EXPECT_EQ(window->Activity(), 2);
}

} // namespace
