/*
 * Drives the text windows of a chat session with Qt events and checks what they show, copy, open
 * and log. Most tests start a session, create a query, add lines, and then look at stored lines,
 * grabbed pixels, the clipboard or a log file. Positions count from 1 and name the bottom line,
 * with 0 for an empty window; line indexes count from 0, with -1 for none. The scroll bar follows
 * new lines through posted events, so tests deliver those before they compare it. Derived fixtures
 * record addresses instead of opening them and find text by its colour.
 */
#include "SessionFixture.h"

#include "LocalClock.h"
#include "Log.h"
#include "PopupMenuChoice.h"
#include "TextRender.h"

#include "VersionString.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <ctime>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SScrollCase {
    const char* name;
    int action;
    int position;
    // Matters for SliderMove, where it is the wanted position; the other cases pass 0.
    int thumb;
    int expected;
};

void PrintTo(const SScrollCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScrollActions : public ::testing::TestWithParam<SScrollCase>
{
};

// Range 1 to 10, one line a page, as a window with ten lines has it.
TEST_P(ScrollActions, StayWithinTheRange)
{
    const SScrollCase& c = GetParam();
    EXPECT_EQ(ScrollTarget(c.action, c.position, 1, 10, 1, c.thumb), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TextWindow, ScrollActions,
    ::testing::Values(
        SScrollCase{"LineUpAtTop", QAbstractSlider::SliderSingleStepSub, 1, 0, 1},
        SScrollCase{"LineUp", QAbstractSlider::SliderSingleStepSub, 5, 0, 4},
        SScrollCase{"LineDownAtBottom", QAbstractSlider::SliderSingleStepAdd, 10, 0, 10},
        SScrollCase{"LineDown", QAbstractSlider::SliderSingleStepAdd, 5, 0, 6},
        SScrollCase{"PageDownAtBottom", QAbstractSlider::SliderPageStepAdd, 10, 0, 10},
        SScrollCase{"PageUp", QAbstractSlider::SliderPageStepSub, 3, 0, 2},
        SScrollCase{"Bottom", QAbstractSlider::SliderToMaximum, 3, 0, 10},
        SScrollCase{"Top", QAbstractSlider::SliderToMinimum, 7, 0, 1},
        SScrollCase{"Thumb", QAbstractSlider::SliderMove, 10, 5, 5},
        SScrollCase{"ThumbBeyondLimit", QAbstractSlider::SliderMove, 10, 12, 10},
        SScrollCase{"NoAction", QAbstractSlider::SliderNoAction, 4, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextWindowScroll, PageIsClampedToTheRange)
{
    // A page of three from 2 would reach -1 and from 9 would reach 12; both stop at the end of the
    // range.
    EXPECT_EQ(ScrollTarget(QAbstractSlider::SliderPageStepSub, 2, 1, 10, 3, 0), 1);
    EXPECT_EQ(ScrollTarget(QAbstractSlider::SliderPageStepAdd, 9, 1, 10, 3, 0), 10);
}

TEST_F(SessionTest, NewLineBringsTheViewBackToTheNewest)
{
    Start();
    CTextWindow* status = StatusText();
    for (int i = 0; i < 8; ++i)
        status->AddLine(u"line %1"_s.arg(i), theSettings.ForegroundColor);
    // Eight lines come on top of the two that the session writes at its start, and the view stands
    // on the last of the ten.
    EXPECT_EQ(status->ScrollPosition(), 10);
    status->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(status->ScrollPosition(), 1);
    status->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(status->ScrollPosition(), 1);
    status->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(status->ScrollPosition(), 2);

    status->AddLine(u"newest"_s, theSettings.ForegroundColor);
    EXPECT_EQ(status->ScrollPosition(), 11);
    // The scroll bar follows once the burst of lines is in.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status->ScrollBar()->value(), 11);
    EXPECT_EQ(status->ScrollBar()->maximum(), 11);
}

TEST_F(SessionTest, EmptyWindowScrollBarIsDisabled)
{
    Start();
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    // With no lines the range shrinks to 0, below the usual first position of 1.
    EXPECT_EQ(query->ScrollPosition(), 0);
    EXPECT_FALSE(query->ScrollBar()->isEnabled());
    EXPECT_EQ(query->ScrollBar()->maximum(), 0);
}

TEST_F(SessionTest, TapCopiesTheStoredTextWithoutTimestamp)
{
    theSettings.Timestamps = 1;
    Start();
    m_container->show();
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    query->AddLine(u"older \x02line"_s, theSettings.ForegroundColor);
    query->AddLine(u"newest line"_s, theSettings.ForegroundColor);
    QGuiApplication::clipboard()->setText(u"before"_s);

    // The newest line is drawn at the bottom, so three pixels above the lower edge hits it in any
    // font of usual size.
    const QPoint nearBottom(10, query->TextRect().bottom() - 3);
    QTest::mousePress(query, Qt::LeftButton, {}, nearBottom);
    // The pressed line is known by its index while the button is down: 1 is the second of the two
    // lines. The release copies it and sets the index back to -1.
    EXPECT_EQ(query->TappedLine(), 1);
    QTest::mouseRelease(query, Qt::LeftButton, {}, nearBottom);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"newest line"_s);
    EXPECT_EQ(query->TappedLine(), -1);

    // Above every line there is nothing to copy.
    QGuiApplication::clipboard()->setText(u"untouched"_s);
    // Two lines leave the top of the view blank, so this click meets no line and the clipboard
    // must keep its text.
    QTest::mouseClick(query, Qt::LeftButton, {}, QPoint(10, 2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"untouched"_s);
}

// A query with one line holding two addresses, whose opening is recorded.
class TextWindowAddressTest : public SessionTest
{
protected:
    CTextWindow* OpenQuery(const QString& line)
    {
        // Without the time in front, a line's text begins at the left edge, as After() takes for
        // granted.
        theSettings.Timestamps = 0;
        Start();
        m_container->show();
        auto* query =
            static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
        // Addresses end in m_opened, in the order they are opened, and returning true reports
        // success.
        query->SetAddressOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
        query->AddLine(line, theSettings.ForegroundColor);
        return query;
    }

    // Where the character after prefix is drawn, on the newest line.
    static QPoint After(const CTextWindow* query, const QString& prefix)
    {
        // Uses the same font as the window, since a prefix measured in another one would put the
        // click on the wrong character.
        const QFontMetrics metrics(
            MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize));
        // Two pixels past the prefix is inside the next character. This holds as long as the line
        // fits on a single row.
        return {metrics.horizontalAdvance(prefix) + 2, query->TextRect().bottom() - 3};
    }

    QStringList m_opened;
};

TEST_F(TextWindowAddressTest, MenuCopiesTheLineOrOpensEachAddress)
{
    const QString line = u"\x02see\x02 https://a.example/1, and (https://b.example/2?x=1&y=2)"_s;
    CTextWindow* query = OpenQuery(line);
    const QPoint at(10, query->TextRect().bottom() - 3);
    const auto chooseFromMenu = [&](int choice) {
        QStringList labels;
        // The choice has to be prepared before the event goes out, because sendEvent returns after
        // the menu has closed; labels is filled in between.
        ChooseFromNextMenu(choice, labels);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, query->mapToGlobal(at));
        QApplication::sendEvent(query, &event);
        return labels;
    };

    QGuiApplication::clipboard()->setText(u"before"_s);
    // Choice 2 is the third entry, the second address. The comma after the first address and the
    // bracket after the second are left out of them. A menu shows && as one &, so the label
    // doubles it, while the address opened has it once.
    EXPECT_EQ(chooseFromMenu(2), (QStringList{u"Copy"_s, u"Open https://a.example/1"_s,
                                              u"Open https://b.example/2?x=1&&y=2"_s}));
    EXPECT_EQ(m_opened, QStringList{u"https://b.example/2?x=1&y=2"_s});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);

    // Copy takes the stored line whole, with the \x02 codes that the screen does not show.
    chooseFromMenu(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
    EXPECT_EQ(m_opened.size(), 1);
}

TEST_F(TextWindowAddressTest, LongAddressesAreShortenedInTheMenu)
{
    // The address has 20 + 100 + 4 = 124 characters, well past the 70 the label has to stay under.
    const QString address = u"https://example.org/"_s + QString(100, u'a') + u"/end"_s;
    CTextWindow* query = OpenQuery(address);
    QStringList labels;
    ChooseFromNextMenu(1, labels);
    const QPoint at(10, query->TextRect().bottom() - 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, query->mapToGlobal(at));
    QApplication::sendEvent(query, &event);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_LT(labels[1].size(), 70);
    EXPECT_TRUE(labels[1].startsWith(u"Open https://example.org/aaa"_s));
    EXPECT_TRUE(labels[1].endsWith(u"aaa/end"_s));
    // The label is shortened, but the address opened is the full one.
    EXPECT_EQ(m_opened, QStringList{address});
}

TEST_F(TextWindowAddressTest, CtrlClickOpensTheAddressUnderThePointer)
{
    CTextWindow* query = OpenQuery(u"go http://a.io/ or http://b.io/"_s);
    QGuiApplication::clipboard()->setText(u"before"_s);

    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier,
                      After(query, u"go http://b.io/ or http://"_s));
    EXPECT_EQ(m_opened, QStringList{u"http://b.io/"_s});
    // The character after "go http" is a colon inside the first address, so any part of an address
    // will do and not just its start.
    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier, After(query, u"go http"_s));
    EXPECT_EQ(m_opened, (QStringList{u"http://b.io/"_s, u"http://a.io/"_s}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    // Ctrl+click on an address is no tap: it leaves no line marked and the clipboard as it was.
    EXPECT_EQ(query->TappedLine(), -1);

    // A plain tap on an address copies the line as ever and opens nothing;
    // Ctrl+click off an address is a tap too.
    QTest::mouseClick(query, Qt::LeftButton, {}, After(query, u"go http"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"go http://a.io/ or http://b.io/"_s);
    QGuiApplication::clipboard()->setText(u"before"_s);
    // The character after "g" belongs to the word "go", which is no address.
    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier, After(query, u"g"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"go http://a.io/ or http://b.io/"_s);
    EXPECT_EQ(m_opened.size(), 2);
}

// Holding the pen on a line opens its menu instead of copying. The window
// can go while the menu is open (a query closed by a line handled in the
// menu's loop); nothing of it is touched afterwards.
TEST_F(TextWindowAddressTest, HoldingALineOpensItsMenuAndTheWindowMayGo)
{
    // The QPointer turns null when the window is deleted, which is what the end of the test looks
    // for.
    const QPointer<CTextWindow> query = OpenQuery(u"hold http://a.io/"_s);
    // The hold time is shared by the whole program, so it is kept here and put back after the
    // release.
    const int holdTimeout = QTapAndHoldGesture::timeout();
    QTapAndHoldGesture::setTimeout(50);
    QStringList labels;
    QTimer poll;
    // Runs inside the menu's own event loop, while the window is still busy opening it. The labels
    // are read first, because closing the chat window may take the menu with it; the second
    // QPointer tells whether there is still a menu to close.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll.stop();
            const QPointer<QMenu> open = menu;
            for (QAction* action : menu->actions())
                labels << action->text();
            // Deletes the window in the middle of its own menu, so code after the menu returns
            // must not use the window's members.
            m_session->CloseChatWindow(u"q"_s);
            if (open)
                open->close();
        }
    });
    poll.start(5);
    QGuiApplication::clipboard()->setText(u"before"_s);
    const QPoint at(10, query->TextRect().bottom() - 3);
    QTest::mousePress(query, Qt::LeftButton, {}, at);
    // Waiting runs the event loop, which lets the hold time pass, the menu open and the timer
    // above do its work.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !labels.isEmpty(); }, 5000));
    // The query is gone by now, so the release goes to the container that held it.
    QTest::mouseRelease(m_container.get(), Qt::LeftButton, {}, at);
    QTapAndHoldGesture::setTimeout(holdTimeout);

    // The labels prove that the menu did open; nothing was chosen in it, so nothing was opened or
    // copied.
    EXPECT_EQ(labels, (QStringList{u"Copy"_s, u"Open http://a.io/"_s}));
    EXPECT_TRUE(query.isNull());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
}

// A tap lifts the pen and a drag moves it before the hold is up: neither
// opens the menu, and only the tap copies.
TEST_F(TextWindowAddressTest, TapsAndDragsAreNoHolds)
{
    CTextWindow* query = OpenQuery(u"hold http://a.io/"_s);
    const int holdTimeout = QTapAndHoldGesture::timeout();
    QTapAndHoldGesture::setTimeout(20);
    bool menuOpened = false;
    QTimer poll;
    // Closing whatever pops up keeps a wrongly opened menu from blocking the test in its loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menuOpened = true;
            menu->close();
        }
    });
    poll.start(5);
    const QPoint at(10, query->TextRect().bottom() - 3);

    QGuiApplication::clipboard()->setText(u"before"_s);
    QTest::mouseClick(query, Qt::LeftButton, {}, at);
    // Four times the hold time of 20 ms: a hold not cancelled by the release would have opened its
    // menu by now.
    QTest::qWait(80);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hold http://a.io/"_s);

    QTest::mousePress(query, Qt::LeftButton, {}, at);
    // The button stays down over the wait that follows, so it is the move of 40 pixels that has to
    // end the hold.
    QTest::mouseMove(query, at + QPoint(0, -40));
    QTest::qWait(80);
    QTest::mouseRelease(query, Qt::LeftButton, {}, at + QPoint(0, -40));
    QTapAndHoldGesture::setTimeout(holdTimeout);
    EXPECT_FALSE(menuOpened);
    EXPECT_TRUE(m_opened.isEmpty());
}

// Fine wheels and touchpads send less than a notch at a time; their steps
// add up until they make whole lines.
TEST_F(SessionTest, WheelStepsSmallerThanANotchAddUp)
{
    struct SWheelCase {
        const char* name;
        std::vector<int> deltas;
        int linesUp;
    };
    // A notch of 120 moves three lines, so 40 make one line and the rest is carried on. For 50,
    // 30, 40 the lines come as 1 with 10 left, then 1, then 1. Three steps of 15 make 45, one line
    // with 5 left. In the last case 240 goes up six lines, then -20 and -20 take back one and -40
    // another, which leaves four.
    const SWheelCase cases[] = {
        {"OneNotch", {120}, 3},
        {"TouchpadSteps", {15, 15, 15}, 1},
        {"RemainderIsKept", {50, 30, 40}, 3},
        {"DownCancelsUp", {30, -30, 30}, 0},
        {"Down", {120, 120, -20, -20, -40}, 4},
    };
    Start();
    m_container->show();
    for (const SWheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so no remainder is carried over.
        auto* query = static_cast<CTextWindow*>(
            m_session->CreateChatWindow(ChatWindowKind::Query, QString::fromLatin1(c.name)));
        ASSERT_NE(query, nullptr);
        for (int i = 0; i < 30; ++i)
            query->AddLine(u"line %1"_s.arg(i), theSettings.ForegroundColor);
        QCoreApplication::sendPostedEvents();
        // The lines start from the newest, far enough from the top that no case is cut short by
        // the range.
        ASSERT_EQ(query->ScrollPosition(), 30);
        for (const int delta : c.deltas) {
            const QPoint at(10, 10);
            QWheelEvent wheel(at, query->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(query, &wheel);
        }
        EXPECT_EQ(query->ScrollPosition(), 30 - c.linesUp);
    }
}

// Older lines are wanted once each time the oldest line comes into view,
// not at every step that keeps it there; a window too short to scroll
// wants them when the wheel turns up.
TEST_F(SessionTest, ReachingTheTopWantsOlderLinesOnce)
{
    Start();
    m_container->show();
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    ASSERT_NE(query, nullptr);
    // Counts the requests over the whole test: one for the lone line, one for the long scroll and
    // one for the way back to the top.
    QSignalSpy wanted(query, &CChatWindow::OlderLinesWanted);
    const auto wheelUp = [query] {
        const QPoint at(10, 10);
        QWheelEvent wheel(at, query->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(query, &wheel);
    };
    query->AddLine(u"alone"_s, theSettings.ForegroundColor);
    QCoreApplication::sendPostedEvents();
    wheelUp();
    // The oldest line is still in view from the first turn, so this second one asks for nothing.
    wheelUp();
    EXPECT_EQ(wanted.size(), 1);

    for (int i = 0; i < 200; ++i)
        query->AddLine(u"line %1"_s.arg(i), theSettings.ForegroundColor);
    QCoreApplication::sendPostedEvents();
    // From position 201 the top is reached after 200 steps; the other 100 change nothing and must
    // not ask again.
    for (int step = 0; step < 300; ++step)
        query->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(query->ScrollPosition(), 1);
    EXPECT_EQ(wanted.size(), 2);
    // Leaving the top is what makes the next arrival count as a new one.
    query->ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    query->ScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(wanted.size(), 3);

    // Older lines put above keep the bottom line where it was.
    query->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The position counts from 1, so the bottom line has the index position - 1. One line put
    // above moves both by one, and the same text stays at the bottom.
    const int position = query->ScrollPosition();
    const QString bottom = query->Lines().Text(position - 1);
    query->PrependLines({{QTime(1, 0), u"older"_s, theSettings.ForegroundColor}});
    EXPECT_EQ(query->Lines().Text(0), u"older"_s);
    EXPECT_EQ(query->ScrollPosition(), position + 1);
    EXPECT_EQ(query->Lines().Text(query->ScrollPosition() - 1), bottom);
}

// A line of one huge word is broken with a number of measurements that grows
// with the logarithm of the word, and only again when the width changes.
TEST_F(SessionTest, HugeWordsAreBrokenOnceAndQuickly)
{
    constexpr int kLetters = 20000;
    constexpr int kLines = 3;
    Start();
    m_container->show();
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    // Each line has a letter of its own, so the text copied below shows which one was tapped.
    for (int i = 0; i < kLines; ++i)
        query->AddLine(QString(kLetters, QChar(u'a' + i)), theSettings.ForegroundColor);
    QCoreApplication::sendPostedEvents();

    // The counter runs on across windows and tests, so differences from this start are compared
    // and not its plain value.
    const std::uint64_t start = LongWordMeasurements();
    const QImage first = query->grab().toImage();
    const std::uint64_t firstPaint = LongWordMeasurements() - start;
    // Each line: at most 21 breaks and one check, each a search of the word.
    const std::uint64_t searchSteps = 2 * std::bit_width(unsigned(kLetters)) + 3;
    EXPECT_GT(firstPaint, 0u);
    EXPECT_LE(firstPaint, kLines * 22 * searchSteps);

    // The same width and font: nothing is measured again, to draw or to tap.
    EXPECT_EQ(query->grab().toImage(), first);
    const QPoint nearBottom(10, query->TextRect().bottom() - 3);
    QTest::mouseClick(query, Qt::LeftButton, {}, nearBottom);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(kLetters, QChar(u'a' + kLines - 1)));
    EXPECT_EQ(LongWordMeasurements() - start, firstPaint);

    // The rows laid out for the old width no longer hold, so the next paint has to measure again.
    query->resize(query->width() - 40, query->height());
    query->grab();
    EXPECT_GT(LongWordMeasurements() - start, firstPaint);
}

TEST_F(SessionTest, DrawsWithoutLinesAndWithMany)
{
    Start();
    m_container->show();
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    const QRect area = query->TextRect();
    // Which rows of the text area hold pixels near red and near black.
    const auto inkedRows = [&area](const QImage& image) {
        std::vector<bool> red(static_cast<std::size_t>(area.bottom() + 1));
        std::vector<bool> dark(red.size());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const auto row = static_cast<std::size_t>(y);
                if (pixel.red() > 150 && pixel.green() < 100 && pixel.blue() < 100)
                    red[row] = true;
                else if (pixel.red() < 100 && pixel.green() < 100 && pixel.blue() < 100)
                    dark[row] = true;
            }
        }
        return std::pair{red, dark};
    };

    // Taken before any line is added, so ink found later must come from the lines and not from the
    // frame of the view.
    const auto [emptyRed, emptyDark] = inkedRows(query->grab().toImage());
    EXPECT_EQ(std::count(emptyRed.begin(), emptyRed.end(), true), 0);
    EXPECT_EQ(std::count(emptyDark.begin(), emptyDark.end(), true), 0);

    for (int i = 0; i < 500; ++i)
        query->AddLine(QString(300, QChar(u'a' + i % 26)), theSettings.ForegroundColor);
    // Red sets this line apart from the others, so its place can be read from the pixels.
    query->AddLine(u"newest"_s, MakeColor(255, 0, 0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(query->ScrollPosition(), 501);
    EXPECT_EQ(query->ScrollBar()->value(), 501);

    // The newest line is the bottom row and only there; older lines fill
    // the view above it up to the top.
    const int rowHeight = QFontMetrics(MakeSettingFont(theSettings.ConversationFont,
                                                       theSettings.ConversationFontSize))
                              .height();
    // bottom() is the last row inside the area, so one is added before the height is taken off:
    // bottom 99 and height 14 give 86, and rows 86 to 99 are the 14 of the newest line.
    const int newestTop = area.bottom() + 1 - rowHeight;
    const auto [red, dark] = inkedRows(query->grab().toImage());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (y < newestTop)
            EXPECT_FALSE(red[static_cast<std::size_t>(y)]) << y;
        else
            EXPECT_FALSE(dark[static_cast<std::size_t>(y)]) << y;
    }
    EXPECT_TRUE(std::any_of(red.begin() + newestTop, red.end(), [](bool b) { return b; }));
    // The row directly above the newest line must have dark text, so no gap is left between the
    // two.
    EXPECT_TRUE(std::any_of(dark.begin() + newestTop - rowHeight, dark.begin() + newestTop,
                            [](bool b) { return b; }));
    // Dark text in the topmost row shows that drawing goes on upwards until the view is full.
    EXPECT_TRUE(std::any_of(dark.begin(), dark.begin() + rowHeight, [](bool b) { return b; }));
}

} // namespace

namespace {

QStringList LogRecords(const CTempFolder& folder, const QString& name)
{
    QString text = QString::fromUtf8(folder.Read(u"logs/"_s + name));
    // Times vary: keep the record kinds and texts.
    static const QRegularExpression time(u"\\d\\d:\\d\\d:\\d\\d"_s);
    static const QRegularExpression date(u"\\d{4}/\\d\\d/\\d\\d"_s);
    // A log starts and ends with a line break, so the list has an empty string at both ends; the
    // expected lists below include them.
    return text.replace(time, u"T"_s).replace(date, u"D"_s).split(u"\r\n"_s);
}

TEST_F(SessionTest, StatusIsLoggedDebugNever)
{
    Start();
    EXPECT_EQ(LogRecords(m_folder, u"_Status.log"_s),
              (QStringList{QString(), u"Session Start: D T"_s,
                           u"[T] *** Welcome to Tarvo, version "_s + VersionString() + u" ***"_s,
                           u"[T] *** Feel free to report bugs!"_s, QString()}));
    EXPECT_FALSE(QFile::exists(m_folder.File(u"logs/_Debug.log"_s)));
}

// With server-time acknowledged a line keeps the server's time, in local
// time, on screen and in its log record.
TEST_F(SessionTest, ServerTimeStampsTheLineAndItsRecord)
{
    // The zone belongs to the whole process. It is put back before the first ASSERT, since a
    // failed one leaves the test at once and would carry the zone into later tests.
    const QByteArray oldZone = qgetenv("TZ");
    // In TZ the sign is reversed: TST-2 is two hours ahead of UTC, so 23:30:05 UTC becomes
    // 01:30:05 on the next day.
    qputenv("TZ", "TST-2");
    tzset();
    Start();
    m_session->HandleServerLine(u":srv CAP * LS :server-time"_s);
    // The time tag counts once the server has acknowledged the capability, so this line has to
    // come before the tagged one.
    m_session->HandleServerLine(u":srv CAP * ACK :server-time"_s);
    m_session->HandleServerLine(u"@time=2001-02-03T23:30:05.123Z :srv 372 me :- stamped"_s);
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();

    const CLineBuffer& lines = StatusText()->Lines();
    ASSERT_GT(lines.Count(), 0);
    EXPECT_EQ(lines.Time(lines.Count() - 1), QTime(1, 30, 5, 123));
    const QStringList records =
        QString::fromUtf8(m_folder.Read(u"logs/_Status.log"_s)).split(u"\r\n"_s);
    ASSERT_GE(records.size(), 2);
    // The text ends with a line break, so the last element is empty and the last record is the one
    // before it.
    EXPECT_EQ(records[records.size() - 2], u"[01:30:05] - stamped"_s);
}

// A burst's records wait for its end, but never past a paint of its lines or
// an answer to the server.
TEST_F(SessionTest, ABurstIsLoggedBeforeItIsShownOrAnswered)
{
    Start();
    CChatWindow* query = m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    // Reads the file anew at each call, so it shows what has reached the disk at that moment.
    const auto logged = [&] { return LogRecords(m_folder, u"bob.log"_s).filter(u"<bob>"_s); };
    {
        // While this object lives, records are held back; its end writes what is still waiting.
        const CLogBatch batch;
        query->AddLine(u"<bob> painted"_s, theSettings.ForegroundColor);
        EXPECT_TRUE(logged().isEmpty());
        QImage image(query->size(), QImage::Format_RGB32);
        // Painting the window puts the waiting record in the file first, so nothing is seen on
        // screen that the log lacks.
        query->render(&image);
        EXPECT_EQ(logged(), QStringList{u"[T] <bob> painted"_s});
        query->AddLine(u"<bob> answered"_s, theSettings.ForegroundColor);
        // Sending to the server has the same effect on the second record.
        m_session->SendLine(u"PONG :srv"_s);
        EXPECT_EQ(logged().size(), 2);
    }
    // The end of the batch must not write the two records again.
    EXPECT_EQ(logged(), (QStringList{u"[T] <bob> painted"_s, u"[T] <bob> answered"_s}));
}

TEST_F(SessionTest, RenamedQueryLogsToItsNewName)
{
    Start();
    CChatWindow* query = m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    query->AddLine(u"<bob> hi"_s, theSettings.ForegroundColor);
    // The name decides the file: the old log gets its closing record here, and the next line
    // starts a session in the new one.
    query->SetName(u"robert"_s);
    query->AddLine(u"<robert> again"_s, theSettings.ForegroundColor);
    m_session->CloseChatWindow(u"robert"_s);
    EXPECT_EQ(LogRecords(m_folder, u"bob.log"_s),
              (QStringList{QString(), u"Session Start: D T"_s, u"[T] <bob> hi"_s,
                           u"Session Close: D T"_s, QString()}));
    EXPECT_EQ(LogRecords(m_folder, u"robert.log"_s),
              (QStringList{QString(), u"Session Start: D T"_s, u"[T] <robert> again"_s,
                           u"Session Close: D T"_s, QString()}));
}

} // namespace

namespace {

// Where the user left off: lines that come while a window is left are marked
// from the first of them when the user comes back; the mark is only drawn.
TEST_F(SessionTest, LinesThatCameWhileAwayAreMarkedFromTheFirst)
{
    Start();
    m_container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_container.get()));
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    // Kept for coming back later, as the new query is the current window at this point.
    const int queryIndex = m_sessions->CurrentIndex();
    ASSERT_TRUE(query->isVisible());
    query->AddLine(u"<bob> read"_s, theSettings.ForegroundColor);
    // The window was in view when the line came, so there is nothing to mark.
    EXPECT_EQ(query->FirstNewLine(), -1);

    m_sessions->ActivateWindow(0); // Status
    query->AddLine(u"<bob> new one"_s, theSettings.ForegroundColor);
    query->AddLine(u"<bob> new two"_s, theSettings.ForegroundColor);
    m_sessions->ActivateWindow(queryIndex);
    ASSERT_TRUE(query->isVisible());
    // Index 0 was read before leaving, so the mark is on index 1, the first of the two lines that
    // came meanwhile.
    EXPECT_EQ(query->FirstNewLine(), 1);
    EXPECT_EQ(query->Lines().Count(), 3);
    query->AddLine(u"<bob> seen"_s, theSettings.ForegroundColor);
    // A line that comes while the window is in view does not move the mark.
    EXPECT_EQ(query->FirstNewLine(), 1);
    // Drawn as a dashed rule across the text: a row that is a third text colour.
    QImage image(query->size(), QImage::Format_RGB32);
    query->render(&image);
    const QRgb ink = ToQColor(theSettings.ForegroundColor).rgb();
    const QRect text = query->TextRect();
    const auto inkedRows = [&] {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            int inked = 0;
            for (int x = text.left(); x <= text.right(); ++x)
                inked += image.pixel(x, y) == ink;
            // Counts a row when more than a third of its pixels have exactly the text colour. The
            // rule reaches that, while rows of letters stay below it.
            rows += inked * 3 > text.width();
        }
        return rows;
    };
    EXPECT_EQ(inkedRows(), 1);
    // Four lines were added and four are logged: the rule is no line and leaves no record.
    EXPECT_EQ(LogRecords(m_folder, u"bob.log"_s).filter(u"<bob>"_s).size(), 4);

    // Left again: the old mark goes until a line comes.
    m_sessions->ActivateWindow(0);
    EXPECT_EQ(query->FirstNewLine(), -1);
    query->AddLine(u"<bob> later"_s, theSettings.ForegroundColor);
    // Indexes 0 to 3 were there before, so the line just added is the fifth.
    EXPECT_EQ(query->FirstNewLine(), 4);
}

// Older lines from the server's history, put above while the window is
// left, leave a read mark from another device on the lines it names.
TEST_F(SessionTest, LinesReadElsewhereStayTheirsAfterOlderOnesCame)
{
    Start();
    m_container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_container.get()));
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    m_sessions->ActivateWindow(0); // Status
    for (const qint64 instant : {1000, 2000}) {
        // The scope lives for one turn of the loop and gives the line added in it its instant, by
        // which ReadUpTo finds it below.
        const CLineTimeScope at({}, instant);
        query->AddLine(u"<bob> at "_s + QString::number(instant), theSettings.ForegroundColor);
    }
    query->PrependLines({{QTime(1, 0), u"older"_s, theSettings.ForegroundColor},
                         {QTime(1, 1), u"older still"_s, theSettings.ForegroundColor}});
    EXPECT_FALSE(query->ReadUpTo(1000));
    ASSERT_GE(query->FirstNewLine(), 0);
    // Two lines put above move "at 1000" to index 2 and "at 2000" to index 3. The text is compared
    // because a mark kept by its old index would now name another line.
    EXPECT_EQ(query->Lines().Text(query->FirstNewLine()), u"<bob> at 2000"_s);
}

// Past ScrollbackLines the oldest lines go. The view, a line found and the
// rule above the first new line stay with their lines; one that went is
// marked no more. A changed setting holds from the window's next line.
TEST_F(SessionTest, MarksFollowTheirLinesAsTheOldestGo)
{
    Start();
    // The thousands of lines below would otherwise all go to the log file too.
    theSettings.Logging = 0;
    m_container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_container.get()));
    // Damaged: a window still keeps the least it may.
    theSettings.ScrollbackLines = 5;
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s));
    const int queryIndex = m_sessions->CurrentIndex();
    const CLineBuffer& lines = query->Lines();
    int next = 0;
    // The numbers run on from call to call, so a line's text tells when it was added, even after
    // its index has changed.
    const auto add = [&](int count) {
        for (const int end = next + count; next < end; ++next)
            query->AddLine(u"<bob> %1"_s.arg(next), theSettings.ForegroundColor);
    };
    const int least = CTextWindow::kMinScrollbackLines;
    add(least + 500);
    ASSERT_EQ(lines.Count(), least);
    // Of least + 500 lines the first 500, numbered 0 to 499, are gone.
    EXPECT_EQ(lines.Text(0), u"<bob> 500"_s);
    EXPECT_EQ(query->ScrollPosition(), least);

    // The found line has index 300 and the number 800. It shares its mark with a tapped line, so
    // TappedLine() tells where it is.
    query->ShowFoundLine(300);
    const int below = query->ScrollPosition() - 300;
    add(100);
    // A hundred lines dropped move the mark from 300 to 200, and the view moves with it.
    EXPECT_EQ(query->TappedLine(), 200);
    EXPECT_EQ(lines.Text(200), u"<bob> 800"_s);
    EXPECT_EQ(query->ScrollPosition() - 200, below);
    add(250);
    // The line stood at index 200 and 250 more were dropped, so it is gone. The view lost its
    // place with it and returns to the newest line.
    EXPECT_EQ(query->TappedLine(), -1);
    EXPECT_EQ(query->ScrollPosition(), least);

    m_sessions->ActivateWindow(0);
    add(10);
    // The buffer is full, so ten new lines take the last ten places.
    EXPECT_EQ(query->FirstNewLine(), least - 10);
    add(20);
    // Thirty lines have come since the window was left, and the first of them has the number next
    // - 30.
    EXPECT_EQ(lines.Text(query->FirstNewLine()), u"<bob> %1"_s.arg(next - 30));
    // Every line kept came while the window was left.
    add(least);
    EXPECT_EQ(query->FirstNewLine(), 0);
    add(1);
    // The first new line has itself been dropped. The mark is not lost, as a found line's is, but
    // stays at 0, because the oldest line kept is new as well.
    EXPECT_EQ(query->FirstNewLine(), 0);
    m_sessions->ActivateWindow(queryIndex);

    theSettings.ScrollbackLines = 3000;
    add(2500);
    EXPECT_EQ(lines.Count(), 3000);
    theSettings.ScrollbackLines = 2000;
    // The lower limit alone removes nothing; the next line added drops 1001 lines at once, from
    // 3001 to 2000.
    EXPECT_EQ(lines.Count(), 3000);
    add(1);
    ASSERT_EQ(lines.Count(), 2000);
    EXPECT_EQ(lines.Text(1999), u"<bob> %1"_s.arg(next - 1));
    EXPECT_EQ(query->ScrollPosition(), 2000);
}

// A dropped line moves the laid out lines down, with their layouts: a line
// of one huge word is not measured again for it.
TEST_F(SessionTest, LayoutsFollowTheDroppedLines)
{
    Start();
    theSettings.Logging = 0;
    m_container->show();
    theSettings.ScrollbackLines = CTextWindow::kMinScrollbackLines;
    auto* query =
        static_cast<CTextWindow*>(m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s));
    // One short line less than the limit leaves room for the huge one, so the buffer is exactly
    // full and the next line drops one.
    for (int i = 0; i < CTextWindow::kMinScrollbackLines - 1; ++i)
        query->AddLine(u"short %1"_s.arg(i), theSettings.ForegroundColor);
    query->AddLine(QString(20000, u'a'), theSettings.ForegroundColor);
    QCoreApplication::sendPostedEvents();
    query->grab();
    // Read after the first paint has laid out the huge word, so the difference at the end belongs
    // to the new line.
    const std::uint64_t laidOut = LongWordMeasurements();

    query->AddLine(u"one more"_s, theSettings.ForegroundColor);
    ASSERT_EQ(query->Lines().Dropped(), 1u);
    QCoreApplication::sendPostedEvents();
    query->grab();
    // The new line's own check, and nothing for the huge word.
    EXPECT_EQ(LongWordMeasurements(), laidOut + 1);
}

// Debug holds a copy of every line received: a flood of long lines and one
// of many lines leave it within its own bounds, and other windows within theirs.
TEST_F(SessionTest, DebugKeepsItsNewestLinesWithinItsBounds)
{
    Start();
    theSettings.Logging = 0;
    CTextWindow* debug = DebugText();
    const CLineBuffer& lines = debug->Lines();
    const QString body(60000, u'x');
    for (int i = 0; i < 1000; ++i) {
        debug->AddLine(u"%1 "_s.arg(i) + body, theSettings.ForegroundColor);
        // Checked after each line, since a bound kept by cleaning up now and then could be passed
        // in between.
        ASSERT_LE(lines.StoredBytes(), CTextWindow::kDebugBytes) << i;
        // The memory held may pass the bound for the stored text, but by less than one MiB.
        ASSERT_LT(lines.MemoryUsed(), CTextWindow::kDebugBytes + 1024 * 1024) << i;
    }
    // The bound must not be kept by throwing away too much: more than 400 of the long lines are
    // still there.
    EXPECT_GT(lines.Count(), 400);
    EXPECT_EQ(lines.Text(lines.Count() - 1), u"999 "_s + body);

    for (int i = 0; i < 30000; ++i)
        debug->AddLine(u"short %1"_s.arg(i), theSettings.ForegroundColor);
    EXPECT_EQ(lines.Count(), CTextWindow::kDebugLines);
    // From 10000 to 29999 makes 20000 lines kept. The long lines before them are gone altogether.
    EXPECT_EQ(lines.Text(0), u"short 10000"_s);

    CTextWindow* status = StatusText();
    const int before = status->Lines().Count();
    for (int i = 0; i < 30000; ++i)
        status->AddLine(u"short %1"_s.arg(i), theSettings.ForegroundColor);
    // The same flood elsewhere loses nothing, so the line limit of Debug does not reach other
    // windows.
    EXPECT_EQ(status->Lines().Count(), before + 30000);
}

} // namespace

namespace {

// Lines drawn with their colours and styles: each query holds one line and
// is grabbed while it is the window shown.
class TextWindowStyleTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        Start();
        m_container->show();
        theSettings.Timestamps = 0;
        theSettings.ShowFormatting = 1;
    }

    CTextWindow* Query(const QString& line)
    {
        // A new name for each query makes a new window, which becomes the one shown and so can be
        // grabbed.
        auto* query = static_cast<CTextWindow*>(
            m_session->CreateChatWindow(ChatWindowKind::Query, u"q%1"_s.arg(++m_queries)));
        query->SetAddressOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
        query->AddLine(line, theSettings.ForegroundColor);
        QCoreApplication::sendPostedEvents();
        return query;
    }

    static QImage Grab(CTextWindow* query)
    {
        // Cutting to the text area leaves out the scroll bar and makes x = 0 the left edge of the
        // text, where Advance() measures from.
        return query->grab().toImage().copy(query->TextRect());
    }

    // The box around the pixels for which pick holds.
    template <typename Pick> static QRect Box(const QImage& image, Pick pick)
    {
        // Stays empty when no pixel is picked, so isValid() on the result tells whether there was
        // one.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (pick(image.pixelColor(x, y)))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // Takes the window to be white, so a run's own background colour counts as ink too.
    static bool IsInk(const QColor& c) { return c != QColor(Qt::white); }
    static bool IsRed(const QColor& c)
    {
        return c.red() > 150 && c.green() < 100 && c.blue() < 100;
    }
    static bool IsDark(const QColor& c)
    {
        return c.red() < 100 && c.green() < 100 && c.blue() < 100;
    }

    static int Advance(const QString& text)
    {
        return QFontMetrics(
                   MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize))
            .horizontalAdvance(text);
    }

    int m_queries = 0;
    QStringList m_opened;
};

void ExpectSameBox(const QRect& a, const QRect& b)
{
    // A failed ASSERT leaves this helper and not the test that called it. The edges may differ by
    // one pixel, as letters drawn in separate runs can be placed a little differently.
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_NEAR(a.left(), b.left(), 1);
    EXPECT_NEAR(a.right(), b.right(), 1);
    EXPECT_NEAR(a.top(), b.top(), 1);
    EXPECT_NEAR(a.bottom(), b.bottom(), 1);
}

TEST_F(TextWindowStyleTest, ColourCodeColoursItsRunAndTakesNoRoom)
{
    // The literal is split after the code because \x takes as many hex digits as follow; unsplit,
    // 04 would become part of the character.
    const QImage styled = Grab(Query(u"\x03"
                                     "04red\x03 text"_s));
    const QImage plain = Grab(Query(u"red text"_s));
    ExpectSameBox(Box(styled, IsInk), Box(plain, IsInk));

    const QRect red = Box(styled, IsRed);
    ASSERT_TRUE(red.isValid());
    // The codes take no room, so "red" ends where it would end in a plain line, and the dark text
    // begins no earlier than that.
    EXPECT_LE(red.right(), Advance(u"red"_s));
    // The rest is in the line's own colour.
    EXPECT_FALSE(Box(plain, IsRed).isValid());
    EXPECT_GE(Box(styled, IsDark).left(), Advance(u"red"_s));
}

TEST_F(TextWindowStyleTest, BoldAndMonospaceWidenTheirRun)
{
    // A code that styles nothing leaves the line as wide as plain.
    const QRect plain = Box(Grab(Query(u"\x0f"
                                       "lit wit"_s)),
                            IsInk);
    const std::pair<const char*, QString> styles[] = {{"Bold", u"\x02"_s},
                                                      {"Monospace", u"\x11"_s}};
    for (const auto& [name, code] : styles) {
        SCOPED_TRACE(name);
        // The letters are the same as in the plain line, so a wider box can come only from the
        // style.
        EXPECT_GT(Box(Grab(Query(code + u"lit wit"_s)), IsInk).width(), plain.width());
    }
}

// Others' colours can be anything: text too close to what it is drawn on
// (its run's background, else the window's) is changed until it can be read.
TEST_F(TextWindowStyleTest, ColoursTooCloseToTheirBackgroundAreMadeReadable)
{
    struct SReadableCase {
        const char* name;
        QString line;
        QColor under;
    };
    const SReadableCase cases[] = {
        {"WhiteOnTheWindow",
         u"\x03"
         "00white words"_s,
         Qt::white},
        {"WhiteOnWhite",
         u"\x03"
         "00,00white words"_s,
         Qt::white},
        {"HexYellowOnYellow",
         u"\x04"
         "FFFF00,FFFF00yellow words"_s,
         QColor(255, 255, 0)},
        {"ReverseOfTheLine", u"\x16reversed words"_s, Qt::black},
    };
    for (const SReadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Grab(Query(c.line));
        // The box of pixels that have exactly the background colour: the run's own for the hex
        // yellow and the reversed case, the whole white area for the others.
        const QRect run = Box(image, [&](const QColor& pixel) { return pixel == c.under; });
        ASSERT_TRUE(run.isValid());
        // Adds up the distances of the three channels. On white, a grey of 205 gives 3 * 50 = 150
        // and just counts, while a faint tint does not.
        const QRect text = Box(image.copy(run), [&](const QColor& pixel) {
            return std::abs(pixel.red() - c.under.red()) +
                       std::abs(pixel.green() - c.under.green()) +
                       std::abs(pixel.blue() - c.under.blue()) >=
                   150;
        });
        EXPECT_TRUE(text.isValid());
    }
}

TEST_F(TextWindowStyleTest, OffDrawsAsBeforeAndStrippingWins)
{
    theSettings.ShowFormatting = 0;
    CTextWindow* query = Query(u"\x03"
                               "04red\x03 text"_s);
    const QImage off = Grab(query);
    EXPECT_FALSE(Box(off, IsRed).isValid());

    theSettings.ShowFormatting = 1;
    // The line was added while the setting was off and is coloured now: the codes stay in the
    // stored text, and the settings are applied when it is drawn.
    EXPECT_TRUE(Box(Grab(query), IsRed).isValid());
    // With both settings on, stripping wins and no red is left.
    theSettings.StripColorCodes = 1;
    const QImage stripped = Grab(query);
    EXPECT_FALSE(Box(stripped, IsRed).isValid());
    theSettings.ShowFormatting = 0;
    // While codes are stripped, ShowFormatting makes no difference to the picture.
    EXPECT_EQ(Grab(query), stripped);
    theSettings.StripColorCodes = 0;
    // Back at the first pair of settings the picture is the first one again, so no layout from the
    // steps between is reused.
    EXPECT_EQ(Grab(query), off);

    // A line without codes looks the same either way.
    CTextWindow* plain = Query(u"plain words"_s);
    const QImage plainOff = Grab(plain);
    theSettings.ShowFormatting = 1;
    EXPECT_EQ(Grab(plain), plainOff);
}

TEST_F(TextWindowStyleTest, StyledLineIsTappedAndItsAddressesOpened)
{
    const QString line = u"\x03"
                         "04see http://a.io/\x03 or \x03"
                         "12,15http://b.io/ now"_s;
    CTextWindow* query = Query(line);
    const int y = query->TextRect().bottom() - 3;
    QGuiApplication::clipboard()->setText(u"before"_s);

    // The text is measured without its codes, as they take no room on screen; the click meets the
    // second address, which has colours of its own.
    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier,
                      QPoint(Advance(u"see http://a.io/ or http://"_s) + 2, y));
    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier,
                      QPoint(Advance(u"see http"_s) + 2, y));
    EXPECT_EQ(m_opened, (QStringList{u"http://b.io/"_s, u"http://a.io/"_s}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);

    // Off an address Ctrl+click is a tap, and a tap copies the codes too.
    QTest::mouseClick(query, Qt::LeftButton, Qt::ControlModifier,
                      QPoint(Advance(u"see http://a.io/ o"_s), y));
    // The line holds both colour codes, so equality with it shows that a tap copies the stored
    // text and not what is drawn.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
    EXPECT_EQ(m_opened.size(), 2);
}

// A bold line takes more rows than its text would plain; it is tapped
// where it is drawn, and its neighbours where they are.
TEST_F(TextWindowStyleTest, WrappedStyledLineIsTappedWhereItIsDrawn)
{
    const QString styled = u"\x02\x03"
                           "04"_s +
                           u"wide words "_s.repeated(12);
    CTextWindow* query = Query(u"older"_s);
    query->AddLine(styled, theSettings.ForegroundColor);
    query->AddLine(u"newest"_s, theSettings.ForegroundColor);
    QCoreApplication::sendPostedEvents();
    // The styled line is the only red one, so this box tells where it is drawn between its two
    // neighbours.
    const QRect red = Box(Grab(query), IsRed);
    ASSERT_TRUE(red.isValid());
    const int row = QFontMetrics(MakeSettingFont(theSettings.ConversationFont,
                                                 theSettings.ConversationFontSize))
                        .height();
    // More than two rows high, so the checks at its top and bottom fall on different rows of the
    // same line.
    EXPECT_GT(red.height(), 2 * row);

    const auto copied = [&](int y) {
        QTest::mouseClick(query, Qt::LeftButton, {}, QPoint(5, y));
        return QGuiApplication::clipboard()->text();
    };
    EXPECT_EQ(copied(red.top() + 1), styled);
    EXPECT_EQ(copied(red.bottom() - 1), styled);
    // The box fits the ink, which may begin a little inside its row; going half a row further is
    // enough to reach the neighbour without passing it.
    EXPECT_EQ(copied(red.top() - row / 2 - 1), u"older"_s);
    EXPECT_EQ(copied(red.bottom() + row / 2 + 1), u"newest"_s);
}

} // namespace

namespace {

// A finished session with three chat lines, so a backlog of 2 leaves out the first and one of 10
// takes all three.
const QByteArray kOldLog = "\r\nSession Start: 2026/12/01 08:00:00\r\n"
                           "[08:00:01] <ann> first\r\n"
                           "[08:00:02] <bob> second\r\n"
                           "[08:00:03] <ann> third\r\n"
                           "Session Close: 2026/12/01 09:00:00\r\n";

TEST_F(SessionTest, ChannelOpensWithItsLogDimmedAndNotLoggedAgain)
{
    Start("BacklogLines = 2\r\n");
    // The file has to be there before the JOIN, which opens the window and reads the log.
    m_folder.Write(u"logs/#a.log"_s, kOldLog);
    m_session->HandleServerLine(u":tarvouser!u@h JOIN :#a"_s);
    m_session->HandleServerLine(u":carol!c@h PRIVMSG #a :new"_s);
    // Brings records still waiting into the file, which is read further down.
    FlushLogs();

    const CLineBuffer& lines = ChannelWindow(u"#a"_s)->TextView()->Lines();
    ASSERT_GE(lines.Count(), 3);
    // With two lines of backlog "first" is left out, and the session's start and close records are
    // not taken for chat lines. The time is split from the text and stored apart.
    EXPECT_EQ(lines.Text(0), u"<bob> second"_s);
    EXPECT_EQ(lines.Time(0), QTime(8, 0, 2));
    EXPECT_EQ(lines.Text(1), u"<ann> third"_s);
    EXPECT_EQ(lines.Time(1), QTime(8, 0, 3));
    EXPECT_EQ(lines.Colour(0), lines.Colour(1));
    // The dimmed colour must differ from a normal line, or old and new look alike, and from the
    // background, or it cannot be seen.
    EXPECT_NE(lines.Colour(0), theSettings.ForegroundColor);
    EXPECT_NE(lines.Colour(0), theSettings.BackgroundColor);
    EXPECT_NE(lines.Colour(0), lines.Colour(lines.Count() - 1));

    const QByteArray log = m_folder.Read(u"logs/#a.log"_s);
    // The old records stay as they are and new ones go behind them. Showing "third" again in the
    // window must not write it a second time, so it is counted once.
    EXPECT_TRUE(log.startsWith(kOldLog));
    EXPECT_EQ(log.count("<ann> third"), 1);
    EXPECT_TRUE(log.contains("<carol> new"));
}

TEST_F(SessionTest, QueryBacklogFollowsTheSetting)
{
    // With 0 the query opens without old lines; with 10, more than the log holds, it gets all it
    // has.
    for (const int backlog : {0, 10}) {
        SCOPED_TRACE(backlog);
        Start("BacklogLines = " + QByteArray::number(backlog) + "\r\n");
        m_folder.Write(u"logs/bob.log"_s, kOldLog);
        m_session->HandleServerLine(u":bob!b@h PRIVMSG tarvouser :hi"_s);
        const CChatWindow* query = nullptr;
        for (const auto& window : m_sessions->Windows()) {
            if (window->Name() == u"bob"_s)
                query = window;
        }
        ASSERT_NE(query, nullptr);
        const QStringList texts = Texts(query);
        EXPECT_EQ(texts.contains(u"<ann> first"_s), backlog > 0);
        EXPECT_EQ(texts.contains(u"<ann> third"_s), backlog > 0);
        // Ends this session, so the next turn starts with the other setting and opens the query
        // afresh.
        Stop();
    }
}

} // namespace
