#include "CReadMarkers.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 At(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

TEST(ReadMarkers, TimestampParameters)
{
    const struct {
        const char* param;
        std::optional<qint64> instant;
    } cases[] = {
        {"timestamp=2026-12-16T10:00:01.250Z", At("2026-12-16T10:00:01.250Z")},
        {"timestamp=2026-12-16T12:00:01.250+02:00", At("2026-12-16T10:00:01.250Z")},
        {"*", std::nullopt},
        {"timestamp=", std::nullopt},
        {"timestamp=yesterday", std::nullopt},
        {"time=2026-12-16T10:00:01.250Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReadMarkers::ParseTimestamp(QString::fromLatin1(c.param)), c.instant) << c.param;
    EXPECT_EQ(CReadMarkers::TimestampParam(At("2026-12-16T10:00:01.250Z")),
              u"timestamp=2026-12-16T10:00:01.250Z"_s);
}

// A mark goes out only for a line newer than what the server knows, from
// any device, and only once; the server's marks only move forward.
TEST(ReadMarkers, MarksMoveForwardOnly)
{
    CReadMarkers marks([] { return ECaseMapping::Rfc1459; });
    const qint64 t1 = At("2026-12-16T10:00:01.000Z");
    const qint64 t2 = At("2026-12-16T10:00:02.000Z");
    // Each line below carries the server's time.
    marks.ServerTimeSeen(t2 + 1);
    EXPECT_EQ(marks.Seen(u"#a"_s), std::nullopt);

    marks.LineShown(u"#a"_s, t1);
    EXPECT_EQ(marks.Seen(u"#A"_s), u"MARKREAD #A timestamp=2026-12-16T10:00:01.000Z"_s);
    EXPECT_EQ(marks.Seen(u"#a"_s), std::nullopt);

    EXPECT_TRUE(marks.Received(u"#a"_s, t2));
    EXPECT_FALSE(marks.Received(u"#a"_s, t1));
    EXPECT_TRUE(marks.IsRead(u"#a"_s, t2));
    EXPECT_FALSE(marks.IsRead(u"#a"_s, t2 + 1));
    EXPECT_TRUE(marks.LineShown(u"#a"_s, t1));
    EXPECT_EQ(marks.Seen(u"#a"_s), std::nullopt);
    EXPECT_FALSE(marks.LineShown(u"#a"_s, t2 + 1));

    marks.Forget(u"#a"_s);
    EXPECT_FALSE(marks.IsRead(u"#a"_s, t1));
}

TEST(ReadMarkers, TableIsBounded)
{
    CReadMarkers marks([] { return ECaseMapping::Ascii; });
    for (int i = 0; i < CReadMarkers::kMaxWindows + 10; ++i)
        marks.Received(u"#c"_s + QString::number(i), 1);
    EXPECT_TRUE(marks.IsRead(u"#c0"_s, 1));
    EXPECT_FALSE(marks.IsRead(u"#c%1"_s.arg(CReadMarkers::kMaxWindows), 1));
}

// A line without the server's time is stamped with the local clock, which
// may run ahead: a mark never claims more than the newest time the server
// gave on this connection, and none comes of the local clock alone.
TEST(ReadMarkers, NeverAheadOfTheServersClock)
{
    enum EStep { kServerTime, kLineShown, kConnectionEnded };
    const qint64 t1 = At("2001-02-03T04:05:01.000Z");
    const qint64 t2 = At("2001-02-03T04:05:02.000Z");
    const qint64 t5 = At("2001-02-03T04:05:05.000Z");
    const qint64 local = At("2001-02-03T09:00:00.000Z");
    const struct {
        const char* name;
        std::vector<std::pair<EStep, qint64>> steps;
        std::optional<qint64> mark;
    } cases[] = {
        {"NoServerTimeSeen", {{kLineShown, local}}, std::nullopt},
        {"LocalClockAhead", {{kServerTime, t1}, {kLineShown, local}}, t1},
        {"LocalClockBehind", {{kServerTime, t5}, {kLineShown, t2}}, t2},
        // The line came before the server said 05: it is not read up to then.
        {"LaterServerTimeMovesNoEarlierLine",
         {{kServerTime, t1}, {kLineShown, local}, {kServerTime, t5}},
         t1},
        {"EachConnectionItsOwnClock",
         {{kServerTime, t5}, {kConnectionEnded, 0}, {kLineShown, local}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        CReadMarkers marks([] { return ECaseMapping::Rfc1459; });
        for (const auto& [step, instant] : c.steps) {
            if (step == kServerTime)
                marks.ServerTimeSeen(instant);
            else if (step == kLineShown)
                marks.LineShown(u"#a"_s, instant);
            else
                marks.ConnectionEnded();
        }
        const QString expected =
            c.mark ? u"MARKREAD #a "_s + CReadMarkers::TimestampParam(*c.mark) : u"(none)"_s;
        EXPECT_EQ(marks.Seen(u"#a"_s).value_or(u"(none)"_s), expected) << c.name;
    }
}

} // namespace
