/*
 * Compares the rectangle computed for a first window with a table of available screen areas, from
 * small handhelds to large desktops.
 */
#include "FirstWindowGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

// Has to stay outside the unnamed namespace: GoogleTest finds it through the namespace of QRect,
// and failures then show position and size.
void PrintTo(const QRect& rect, std::ostream* os)
{
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

struct SScreenCase {
    const char* name;
    QRect available;
    QRect expected;
};

TEST(FirstWindowGeometry, FitsEachScreen)
{
    // Small screens get 400x640, cut to what is available; desktops get 60% of the width within
    // 640 to 1280 and 75% of the height up to 900. The rest is halved: 800x700 gives 640x525 at
    // (80, 87).
    const SScreenCase cases[] = {
        {"Handheld", QRect(0, 0, 480, 800), QRect(40, 80, 400, 640)},
        {"SmallHandheld", QRect(0, 0, 320, 480), QRect(0, 0, 320, 480)},
        {"HandheldBelowAPanel", QRect(0, 26, 480, 614), QRect(40, 26, 400, 614)},
        // 1366x768 at 1.5 scaling, less the task bar: too low for a desktop form.
        {"ScaledLaptop", QRect(0, 0, 910, 512), QRect(255, 0, 400, 512)},
        {"SmallestDesktop", QRect(0, 0, 800, 700), QRect(80, 87, 640, 525)},
        {"FullHd", QRect(0, 0, 1920, 1080), QRect(384, 135, 1152, 810)},
        {"FourK", QRect(0, 0, 3840, 2160), QRect(1280, 630, 1280, 900)},
        {"SecondScreenRight", QRect(1920, 0, 1280, 1024), QRect(2176, 128, 768, 768)},
        {"SecondScreenLeftAbove", QRect(-1280, -1000, 1280, 1000), QRect(-1024, -875, 768, 750)},
        {"NarrowTallDesktop", QRect(0, 0, 1080, 1920), QRect(216, 510, 648, 900)},
    };
    for (const SScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect geometry = FirstWindowGeometry(c.available);
        EXPECT_EQ(geometry, c.expected);
        EXPECT_TRUE(c.available.contains(geometry));
    }
}

} // namespace
