/*
 * Table-driven checks of window geometry: where a kept window rectangle lands on the screens there
 * are now, how wide the member list becomes, and how far the options pages widen. Each test walks
 * an array or a pair of extreme values, and SCOPED_TRACE names the row in a failure. The expected
 * fallback is itself computed with FirstWindowGeometry, so these tests fix when the fallback is
 * taken, not which rectangle it is.
 */
#include "FirstWindowGeometry.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// Declared at global scope, beside QRect, so that GoogleTest finds it by argument-dependent lookup
// when an expectation fails.
void PrintTo(const QRect& rect, std::ostream* os);

namespace {

struct SRestoreCase {
    const char* name;
    QRect saved;
    QList<QRect> screens;
    QRect expected;
};

const QRect kLaptop(0, 0, 1366, 728);
// Begins at x = 1366, the first column right of kLaptop, so the two touch without overlapping.
const QRect kRightMonitor(1366, 0, 1920, 1050);

TEST(WindowPlacement, RestoresOnlyOntoAScreenThatShowsIt)
{
    // A 600 wide window at x = 1000 would end at 1600, so it moves left to 1366 - 600 = 766. The
    // straddling one spans 1200 to 2000, with 166 columns on the laptop and 634 on the right
    // monitor, and so moves to x = 1366. Where only a corner of 66 by 28 pixels shows, the window
    // counts as lost.
    const SRestoreCase cases[] = {
        {"NothingKept", QRect(0, 0, 0, 0), {kLaptop}, FirstWindowGeometry(kLaptop)},
        {"NothingKeptButAPlace", QRect(50, 50, 0, 500), {kLaptop}, FirstWindowGeometry(kLaptop)},
        {"KeptOnTheScreen", QRect(100, 80, 700, 500), {kLaptop}, QRect(100, 80, 700, 500)},
        {"KeptOnTheSecondScreen",
         QRect(2000, 100, 800, 600),
         {kLaptop, kRightMonitor},
         QRect(2000, 100, 800, 600)},
        {"SecondScreenGone", QRect(2000, 100, 800, 600), {kLaptop}, FirstWindowGeometry(kLaptop)},
        {"PartlyOffTheRightEdge", QRect(1000, 100, 600, 400), {kLaptop}, QRect(766, 100, 600, 400)},
        {"PartlyAboveTheTop", QRect(100, -200, 600, 400), {kLaptop}, QRect(100, 0, 600, 400)},
        {"OnlyACornerShows", QRect(1300, 700, 600, 400), {kLaptop}, FirstWindowGeometry(kLaptop)},
        {"LargerThanTheScreen", QRect(-10, -10, 3000, 2000), {kLaptop}, kLaptop},
        {"StraddlingGoesWhereMostIs",
         QRect(1200, 100, 800, 600),
         {kLaptop, kRightMonitor},
         QRect(1366, 100, 800, 600)},
        {"NoScreens", QRect(100, 80, 700, 500), {}, FirstWindowGeometry(kLaptop)},
        {"HugeNumbers",
         QRect(INT_MAX / 2, INT_MAX / 2, 1000, 1000),
         {kLaptop},
         FirstWindowGeometry(kLaptop)},
    };
    for (const SRestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = RestoredWindowGeometry(c.saved, c.screens, kLaptop);
        EXPECT_EQ(placed, c.expected);
    }
}

TEST(WindowPlacement, KeptNumbersOfAnySizeGiveARectangle)
{
    EXPECT_EQ(KeptWindowRect(10, 20, 300, 400), QRect(10, 20, 300, 400));
    EXPECT_EQ(KeptWindowRect(-50, -60, 0, -7), QRect(-50, -60, 0, 0));
    // At INT_MAX, x plus width no longer fits an int; at INT_MIN the sum is -1, just left of the
    // screen. Both must end in the fallback.
    for (const int far : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(far);
        const QRect kept = KeptWindowRect(far, far, INT_MAX, INT_MAX);
        EXPECT_EQ(RestoredWindowGeometry(kept, {kLaptop}, kLaptop), FirstWindowGeometry(kLaptop));
    }
    // Wider than any screen: the screen it covers.
    EXPECT_EQ(RestoredWindowGeometry(KeptWindowRect(0, 0, INT_MAX, INT_MAX), {kLaptop}, kLaptop),
              kLaptop);
}

TEST(WindowPlacement, MemberListFitsNicksWhereThereIsRoom)
{
    struct SCase {
        int kept;
        int windowWidth;
        int expected;
    };
    // Widening aims at 80 but stops at 40 % of the window: 60 of 150, while 160 of 400 leaves room
    // for the full 80.
    const SCase cases[] = {
        {50, 400, 80},       // the old default, widened
        {120, 400, 120},     // wider than nicks need: as kept
        {50, 150, 60},       // a narrow window: at most 40 % of it by widening
        {20, 150, 60},       // ... never less
        {90, 150, 90},       // a kept width stays, though past 40 %
        {500, 150, 150},     // never past the window
        {INT_MIN, 400, 80},  // whatever /set took
        {INT_MAX, 400, 400}, //
        {50, 0, 0},          // no window yet
        {50, -3, 0},         //
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " in " << c.windowWidth);
        EXPECT_EQ(MemberListWidth(c.kept, 80, c.windowWidth), c.expected);
    }
}

TEST(WindowPlacement, OptionsWidenOnlyOnADesktop)
{
    struct SCase {
        const char* name;
        QRect available;
        int pageWidth;
        int fieldWidth;
        int textWidth;
        double expected;
    };
    // A text of 300 in a field of 100 needs a scale of 3; a text of 80 already fits, and the scale
    // does not drop below 1 for it. In the last row the text would need 10, but the result stops
    // at 3, where the page takes 240 * 3 = 720 of the 800 columns.
    const SCase cases[] = {
        {"Handheld", QRect(0, 0, 480, 800), 240, 100, 300, 1.0},
        {"ScaledLaptop", QRect(0, 0, 910, 512), 240, 100, 300, 1.0},
        {"Desktop", QRect(0, 0, 1920, 1040), 240, 100, 300, 3.0},
        {"DesktopTextFits", QRect(0, 0, 1920, 1040), 240, 100, 80, 1.0},
        {"SmallestDesktopCapsIt", QRect(0, 0, 800, 700), 240, 100, 1000, 3.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(OptionsWidthScale(c.available, c.pageWidth, c.fieldWidth, c.textWidth),
                         c.expected);
    }
}

} // namespace
