/*
 * Holds CurrentLocalTime against Qt's clock, first in the zone the tests run in, then after
 * changes of TZ. TZ belongs to the whole process, so the fixture saves it before each test and
 * restores it afterwards.
 */
#include "LocalClock.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Milliseconds from a to b on the clock face, across midnight too.
int Distance(const QTime& a, const QTime& b)
{
    constexpr int kDay = 24 * 60 * 60 * 1000;
    // Adding a day keeps the remainder from going negative: 23:59:59.900 to 00:00:00.100 gives
    // -86399800 + 86400000 = 200.
    return (b.msecsSinceStartOfDay() - a.msecsSinceStartOfDay() + kDay) % kDay;
}

class LocalClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // Kept apart from the text, since an unset TZ and an empty one are different settings.
        m_hadZone = zone != nullptr;
        if (zone)
            m_zone = zone;
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static void WaitForNextSecond()
    {
        const std::time_t now = std::time(nullptr);
        while (std::time(nullptr) == now)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(LocalClock, MatchesTheSystemsLocalTime)
{
    const QTime before = QTime::currentTime();
    const QTime stamp = CurrentLocalTime();
    const QTime after = QTime::currentTime();
    EXPECT_LE(Distance(before, stamp), Distance(before, after) + 1);
}

TEST_F(LocalClock, FollowsAZoneChangeWithinASecond)
{
    for (const char* zone : {"UTC0", "XST-5:30", "YST7"}) {
        setenv("TZ", zone, 1);
        tzset();
        // A new zone may take up to a second to show, so the stamp waits for the next one.
        WaitForNextSecond();
        const QTime stamp = CurrentLocalTime();
        const QTime expected = QDateTime::currentDateTime().time();
        EXPECT_LE(Distance(stamp, expected), 1000) << zone;
    }
}

} // namespace
