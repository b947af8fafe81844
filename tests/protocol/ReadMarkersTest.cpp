#include "CReadMarkers.h"

#include <QDateTime>

#include <gtest/gtest.h>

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

} // namespace
