#include "CChannelBar.h"
#include "CSessionList.h"
#include "CClientContainer.h"
#include "CFindBar.h"
#include "CInputLine.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <QMenu>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A shown, active main window whose Status holds a long scrollback, most of
// it packed, with "needle" in a few lines in either case.
class FindBarTest : public ::testing::Test
{
protected:
    static constexpr int kLines = 300000;
    static constexpr int kNeedles[] = {1000, 150000, 299000};

    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->IsCreated());
        theSettings.Logging = 0;
        m_frame->resize(400, 640);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    void TearDown() override
    {
        m_frame.reset();
        theSettings.ResetToDefaults();
    }

    CChannelBar& Bar() { return m_frame->ClientContainer()->ChannelBar(); }
    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CSession& S() { return L().First(); }
    CFindBar& Find() { return *m_frame->FindBar(); }
    QLineEdit& Field() { return *Find().Field(); }

    CTextWindow& FillStatus()
    {
        CTextWindow& status = *static_cast<CTextWindow*>(S().StatusWindow());
        const int first = status.Lines().Count();
        for (int i = first; i < kLines; ++i) {
            const bool needle =
                std::find(std::begin(kNeedles), std::end(kNeedles), i) != std::end(kNeedles);
            status.AddLine(needle ? u"line %1 with the NeedLe in it"_s.arg(i)
                                  : u"<user%1> line %2 of the flood"_s.arg(i % 50).arg(i),
                           theSettings.ForegroundColor);
        }
        status.Lines().WaitForPacking();
        QApplication::processEvents();
        return status;
    }

    // The line is marked and lies in the view, which shows a screenful of
    // lines up to its scroll position.
    static void ExpectShownAndMarked(const CTextWindow& window, int line)
    {
        EXPECT_EQ(window.TappedLine(), line);
        EXPECT_GT(window.ScrollPosition(), line);
        EXPECT_LT(window.ScrollPosition() - line, 60);
    }

    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(FindBarTest, FindsTheNewestLineThenOlderOnesAndClosesWithEscape)
{
    CTextWindow& status = FillStatus();
    ASSERT_EQ(status.ScrollPosition(), kLines);
    m_frame->FindAction()->trigger();
    ASSERT_TRUE(Find().isVisible());
    EXPECT_EQ(m_frame->focusWidget(), &Field());

    QTest::keyClicks(&Field(), u"nEEdle"_s);
    EXPECT_EQ(Find().FoundLine(), 299000);
    ExpectShownAndMarked(status, 299000);
    // The scroll bar follows once the lines added last are taken in, and
    // taking them in keeps the view on the line found.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return status.ScrollBar()->value() == status.ScrollPosition(); }));
    ExpectShownAndMarked(status, 299000);

    QTest::keyClick(&Field(), Qt::Key_Return);
    ExpectShownAndMarked(status, 150000);
    QTest::mouseClick(Find().OlderButton(), Qt::LeftButton);
    ExpectShownAndMarked(status, 1000);
    EXPECT_FALSE(Find().ShowsNoMatch());
    // Nothing older: the field says so and the line found stays.
    QTest::keyClick(&Field(), Qt::Key_Return);
    EXPECT_TRUE(Find().ShowsNoMatch());
    ExpectShownAndMarked(status, 1000);

    // A line arriving meanwhile leaves the line found in view.
    status.AddLine(u"<late> a new line"_s, theSettings.ForegroundColor);
    ExpectShownAndMarked(status, 1000);

    QTest::keyClick(&Field(), Qt::Key_Escape);
    EXPECT_FALSE(Find().isVisible());
    EXPECT_EQ(m_frame->focusWidget(), m_frame->InputLine());
    EXPECT_EQ(status.TappedLine(), -1);
    // Closed: new lines bring the view back to the newest again.
    status.AddLine(u"<late> another"_s, theSettings.ForegroundColor);
    EXPECT_EQ(status.ScrollPosition(), status.Lines().Count());
}

// Typing searches anew from the newest line: text no line holds shows no
// match and marks nothing, and neither does an empty field.
TEST_F(FindBarTest, TypingSearchesAnewAndAnEmptyFieldMarksNothing)
{
    CTextWindow& status = FillStatus();
    m_frame->FindAction()->trigger();
    QTest::keyClicks(&Field(), u"needle"_s);
    QTest::keyClick(&Field(), Qt::Key_Return);
    ExpectShownAndMarked(status, 150000);

    QTest::keyClicks(&Field(), u"s"_s);
    EXPECT_TRUE(Find().ShowsNoMatch());
    EXPECT_EQ(status.TappedLine(), -1);
    QTest::keyClick(&Field(), Qt::Key_Backspace);
    ExpectShownAndMarked(status, 299000);
    EXPECT_FALSE(Find().ShowsNoMatch());

    Field().clear();
    EXPECT_EQ(Find().FoundLine(), -1);
    EXPECT_EQ(status.TappedLine(), -1);
    EXPECT_FALSE(Find().ShowsNoMatch());
}

// Another window shown while the bar is open is searched from its newest
// line, and the mark leaves the window before.
TEST_F(FindBarTest, SwitchingWindowsSearchesTheShownOne)
{
    CTextWindow& status = FillStatus();
    m_frame->FindAction()->trigger();
    QTest::keyClicks(&Field(), u"needle"_s);
    ASSERT_EQ(status.TappedLine(), 299000);

    auto* query = static_cast<CTextWindow*>(S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    for (int i = 0; i < 10; ++i)
        query->AddLine(i % 4 == 0 ? u"a needle %1"_s.arg(i) : u"hay %1"_s.arg(i), 0);
    L().ActivateWindow(L().Windows().IndexOf(query));
    EXPECT_EQ(query->TappedLine(), 8);
    EXPECT_EQ(status.TappedLine(), -1);
    QTest::keyClick(&Field(), Qt::Key_Return);
    EXPECT_EQ(query->TappedLine(), 4);

    L().ActivateWindow(0); // Debug holds no needle
    EXPECT_TRUE(Find().ShowsNoMatch());
    EXPECT_EQ(query->TappedLine(), -1);
}

// Lines dropped past ScrollbackLines move the line found with them; once it
// is gone itself, so is every older line, and nothing older is found.
TEST_F(FindBarTest, LineFoundFollowsTheDroppedLines)
{
    theSettings.ScrollbackLines = CTextWindow::kMinScrollbackLines;
    auto* query = static_cast<CTextWindow*>(S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    const auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            query->AddLine(i % 400 == 100 ? u"a needle %1"_s.arg(i) : u"hay %1"_s.arg(i), 0);
    };
    add(0, 1000);
    L().ActivateWindow(L().Windows().IndexOf(query));
    m_frame->FindAction()->trigger();
    QTest::keyClicks(&Field(), u"needle"_s);
    ASSERT_EQ(Find().FoundLine(), 900);

    add(1000, 1050);
    EXPECT_EQ(Find().FoundLine(), 850);
    EXPECT_EQ(query->TappedLine(), 850);
    QTest::keyClick(&Field(), Qt::Key_Return);
    EXPECT_EQ(Find().FoundLine(), 450);
    EXPECT_EQ(query->Lines().Text(450), u"a needle 500"_s);

    add(1050, 1600);
    EXPECT_EQ(Find().FoundLine(), -1);
    EXPECT_EQ(query->TappedLine(), -1);
    QTest::keyClick(&Field(), Qt::Key_Return);
    EXPECT_TRUE(Find().ShowsNoMatch());
    EXPECT_EQ(query->TappedLine(), -1);
}

// A tap takes the mark from the line found and copies the line tapped, if any.
TEST_F(FindBarTest, ATapAfterFindingCopiesTheTappedLine)
{
    auto* query = static_cast<CTextWindow*>(S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    query->AddLine(u"a needle"_s, 0);
    query->AddLine(u"hay"_s, 0);
    L().ActivateWindow(L().Windows().IndexOf(query));
    QApplication::processEvents();
    m_frame->FindAction()->trigger();
    QTest::keyClicks(&Field(), u"needle"_s);
    ASSERT_EQ(query->TappedLine(), 0);

    QApplication::clipboard()->clear();
    // Above the two lines, where no line is.
    QTest::mouseClick(query, Qt::LeftButton, {}, query->TextRect().topLeft() + QPoint(4, 2));
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_EQ(query->TappedLine(), -1);
    QTest::mouseClick(query, Qt::LeftButton, {}, query->TextRect().bottomLeft() + QPoint(4, -2));
    EXPECT_EQ(QApplication::clipboard()->text(), u"hay"_s);
    EXPECT_EQ(query->TappedLine(), -1);
}

// Ctrl+F opens the bar from the input line, and the menu holds "&Find".
TEST_F(FindBarTest, CtrlFOpensTheBarFromTheInputLine)
{
    m_frame->InputLine()->setFocus();
    ASSERT_FALSE(Find().isVisible());
    QTest::keyClick(m_frame->InputLine(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Find().isVisible());
    EXPECT_EQ(m_frame->focusWidget(), &Field());
    QTest::mouseClick(Find().CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(Find().isVisible());
    EXPECT_EQ(m_frame->focusWidget(), m_frame->InputLine());
    EXPECT_TRUE(m_frame->PopupMenu()->actions().contains(m_frame->FindAction()));
}

} // namespace
