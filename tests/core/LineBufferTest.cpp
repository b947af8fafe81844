#include "CLineBuffer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LineBuffer, GivesBackExactlyWhatWasAdded)
{
    CLineBuffer lines;
    const QStringList texts{u"plain"_s, QString(),
                            u"\x03"
                            "04,12colour \x02"
                            "bold"_s,
                            u"grüße ☺ \U0001F600"_s, QString(70000, u'x')};
    const QTime time(23, 59, 58, 123);
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines.Append(time, texts.at(i), static_cast<std::int32_t>(i));
    ASSERT_EQ(lines.Count(), texts.size());
    for (int i = 0; i < lines.Count(); ++i) {
        EXPECT_EQ(lines.Text(i), texts.at(i)) << i;
        EXPECT_EQ(lines.Colour(i), i);
        EXPECT_EQ(lines.Time(i), time);
    }
}

TEST(LineBuffer, ManyLinesAcrossBlocks)
{
    CLineBuffer lines;
    for (int i = 0; i < 20000; ++i)
        lines.Append(QTime(1, 2, 3), u"line number %1 with some text"_s.arg(i), 0);
    EXPECT_EQ(lines.Text(0), u"line number 0 with some text"_s);
    EXPECT_EQ(lines.Text(12345), u"line number 12345 with some text"_s);
    EXPECT_EQ(lines.Text(19999), u"line number 19999 with some text"_s);
    EXPECT_LT(lines.MemoryUsed(), std::size_t(20000) * 80);
}

} // namespace
