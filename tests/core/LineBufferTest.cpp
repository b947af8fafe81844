#include "CLineBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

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
    lines.WaitForPacking();
    EXPECT_LT(lines.MemoryUsed(), std::size_t(20000) * 80);
}

// Full blocks are packed; text that does not pack stays plain. Reading back
// jumps between blocks of both kinds.
TEST(LineBuffer, PackedAndPlainBlocksReadBackExactly)
{
    CLineBuffer lines;
    QStringList texts;
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 30000; ++i) {
        QString text;
        if ((i / 5000) % 2 == 0) {
            text = u"<user%1> flood line %2 with words"_s.arg(i % 7).arg(i);
        } else {
            for (int k = 0; k < 40; ++k)
                text += QChar(char16_t(0x4E00 + next() % 0x5000)); // scattered CJK
        }
        texts << text;
        lines.Append(QTime::fromMSecsSinceStartOfDay(i * 1000), text, i % 16);
    }
    for (int i : {0, 29999, 1, 17000, 2, 29998, 5000, 4999, 12345, 0}) {
        EXPECT_EQ(lines.Text(i), texts.at(i)) << i;
        EXPECT_EQ(lines.Colour(i), i % 16);
        EXPECT_EQ(lines.Time(i), QTime::fromMSecsSinceStartOfDay(i * 1000));
    }
    for (int i = 0; i < lines.Count(); i += 7)
        ASSERT_EQ(lines.Text(i), texts.at(i)) << i;
}

// Full blocks are packed on another thread: a line reads the same while its
// block waits, is being packed and once it is packed, and a buffer may go
// while its blocks are still being packed.
TEST(LineBuffer, LinesReadTheSameWhilePackedElsewhere)
{
    const auto text = [](int i) { return u"<user%1> line %2 of the flood"_s.arg(i % 50).arg(i); };
    CLineBuffer lines;
    for (int i = 0; i < 60000; ++i) {
        lines.Append(QTime(1, 2, 3), text(i), i % 16);
        if (i % 997 == 0) {
            ASSERT_EQ(lines.Text(i / 2), text(i / 2)) << i;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < lines.Count(); i += 13)
            ASSERT_EQ(lines.Text(i), text(i)) << pass << ' ' << i;
        lines.WaitForPacking();
    }
    auto gone = std::make_unique<CLineBuffer>();
    for (int i = 0; i < 60000; ++i)
        gone->Append(QTime(1, 2, 3), text(i), 0);
    gone.reset();
}

TEST(LineBuffer, ChatTextTakesLessRoomThanItsOwnBytes)
{
    CLineBuffer lines;
    std::size_t textBytes = 0;
    for (int i = 0; i < 100000; ++i) {
        const QString text =
            u"<user%1> flood line %2 with words and some more words to read"_s.arg(i % 300).arg(i);
        textBytes += static_cast<std::size_t>(text.toUtf8().size());
        lines.Append(QTime(1, 2, 3), text, 0);
    }
    lines.WaitForPacking();
    EXPECT_LT(lines.MemoryUsed(), textBytes / 2);
}

// The newest line before an index holding the text, in any case, as reading
// each line and asking Qt would find it: over packed and plain blocks, with
// letters outside ASCII and with header bytes that spell the text.
TEST(LineBuffer, FindOlderAgreesWithReadingEachLine)
{
    CLineBuffer lines;
    const std::map<int, QString> special{
        {0, u"first HELLO"_s},
        {100, u"Hello WORLD"_s},
        {7000, u"\x03"
               "04,12colour word"_s},
        {20000, u"grüße ÄÖ ☺"_s},
        {20001, u"xäöy"_s},
        {25000, u"at 300\u212A, \u017Fun"_s},
        {26000, u"ΣΊΣΥΦΟΣ \U0001F600"_s},
    };
    for (int i = 0; i < 30000; ++i) {
        const auto found = special.find(i);
        const QString text = found != special.end()
                                 ? found->second
                                 : u"<user%1> line %2 of the flood"_s.arg(i % 50).arg(i);
        // Some headers spell "qqqq" and "line"; a search must not see them.
        const std::int32_t colour = i % 3 == 0 ? 0x71717171 : i % 3 == 1 ? 0x656e696c : 0;
        lines.Append(QTime(1, 2, 3), text, colour);
    }
    lines.WaitForPacking();
    lines.Append(QTime(1, 2, 3), u"newest line, plain block"_s, 0);

    EXPECT_EQ(lines.FindOlder(u"hello", lines.Count()), 100);
    EXPECT_EQ(lines.FindOlder(u"hello", 100), 0);
    EXPECT_EQ(lines.FindOlder(u"hello", 0), -1);
    EXPECT_EQ(lines.FindOlder(u"ÄÖ", lines.Count()), 20001);
    EXPECT_EQ(lines.FindOlder(u"äö", 20001), 20000);
    EXPECT_EQ(lines.FindOlder(u"", lines.Count()), -1);
    EXPECT_EQ(lines.FindOlder(QString(200, u'e'), lines.Count()), -1);
    EXPECT_EQ(lines.FindOlder(u"qqqq", lines.Count()), -1);
    // Letters outside ASCII that fold into it: the Kelvin sign and the long s.
    EXPECT_EQ(lines.FindOlder(u"0k, sUN", lines.Count()), 25000);

    const QStringList needles{
        u"hello"_s,        u"WORLD"_s,     u"ÄÖ"_s,      u"äö"_s,   u"0k"_s,    u"\u212A"_s,
        u"SUN"_s,          u"\u017F"_s,    u"σίσυφος"_s, u"☺"_s,    u"\x03"_s,  u"04,12C"_s,
        u"of the flood"_s, u"line 2999"_s, u"e, p"_s,    u"qqqq"_s, u"linel"_s, u"y"_s};
    const int befores[] = {lines.Count(), 29999, 26001, 25000, 20001, 7001, 101, 1, 0};
    for (const QString& needle : needles) {
        std::vector<int> holding;
        for (int i = 0; i < lines.Count(); ++i) {
            if (lines.Text(i).contains(needle, Qt::CaseInsensitive))
                holding.push_back(i);
        }
        for (const int before : befores) {
            const auto newer = std::lower_bound(holding.begin(), holding.end(), before);
            const int expected = newer == holding.begin() ? -1 : *(newer - 1);
            EXPECT_EQ(lines.FindOlder(needle, before), expected)
                << needle.toStdString() << ' ' << before;
        }
    }
}

// Each line is found from just after it: the first and the last line of
// every block, packed or still plain, and a line past the end is no bound.
TEST(LineBuffer, FindOlderFindsEveryLineOfEveryBlock)
{
    const auto text = [](int i) { return u"<user%1> line #%2; of the flood"_s.arg(i % 50).arg(i); };
    CLineBuffer lines;
    for (int i = 0; i < 40000; ++i)
        lines.Append(QTime(1, 2, 3), text(i), 0);
    lines.WaitForPacking();
    for (int i = 40000; i < 41000; ++i)
        lines.Append(QTime(1, 2, 3), text(i), 0);
    for (int i = 0; i < lines.Count(); ++i)
        ASSERT_EQ(lines.FindOlder(u"#%1;"_s.arg(i), i + 1), i);
    EXPECT_EQ(lines.FindOlder(u"#40999;", lines.Count() + 5), 40999);
    EXPECT_EQ(lines.FindOlder(u"#12345;", 12345), -1);
    EXPECT_EQ(lines.FindOlder(u"#12345;", -3), -1);
}

// Letters that LZ4 finds no repeats in, so their blocks stay plain.
QString RandomText(std::mt19937& random, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    for (QChar& c : text)
        c = QChar(char16_t(u'a' + random() % 26));
    return text;
}

constexpr auto kNoByteLimit = std::numeric_limits<std::size_t>::max();

// Past the line limit the oldest lines go, one by one, across packed and
// plain blocks: what stays reads back and is searched by its new index,
// and the blocks it emptied are freed.
TEST(LineBuffer, KeepsTheNewestLinesOfItsLimit)
{
    const auto text = [](int i) { return u"<user%1> line #%2; of the flood"_s.arg(i % 50).arg(i); };
    CLineBuffer lines;
    lines.SetLimits(3000, kNoByteLimit);
    for (int i = 0; i < 60000; ++i) {
        lines.Append(QTime(1, 2, 3), text(i), i % 16);
        if (i % 20000 == 0)
            lines.WaitForPacking();
    }
    ASSERT_EQ(lines.Count(), 3000);
    EXPECT_EQ(lines.Dropped(), 57000u);
    for (int i = 0; i < lines.Count(); ++i) {
        ASSERT_EQ(lines.Text(i), text(57000 + i)) << i;
        ASSERT_EQ(lines.Colour(i), (57000 + i) % 16);
    }
    EXPECT_EQ(lines.FindOlder(u"#57000;", lines.Count()), 0);
    EXPECT_EQ(lines.FindOlder(u"#59999;", lines.Count()), 2999);
    EXPECT_EQ(lines.FindOlder(u"#56999;", lines.Count()), -1);
    EXPECT_EQ(lines.FindOlder(u"line", 1), 0);
    // 3000 lines of about 40 bytes: the block being filled and the one before.
    EXPECT_LE(lines.StoredBytes(), 2u * 256 * 1024);

    // A lower limit drops at once; the newest line always stays.
    lines.SetLimits(0, kNoByteLimit);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Text(0), text(59999));
    EXPECT_EQ(lines.FindOlder(u"#59999;", 1), 0);
    EXPECT_LE(lines.StoredBytes(), 256u * 1024);
}

// Past the byte limit whole blocks go, oldest first, whether packed, being
// packed or plain; lines longer than a block take a block of their own size,
// and one longer than the whole limit is kept alone until the next comes.
TEST(LineBuffer, KeepsItsBytesWithinItsLimit)
{
    constexpr std::size_t kLimit = 2 * 1024 * 1024;
    std::mt19937 random(7);
    CLineBuffer lines;
    lines.SetLimits(std::numeric_limits<int>::max(), kLimit);
    QStringList texts;
    for (int i = 0; i < 150; ++i) {
        // 60 KB lines, and now and then one of 300 KB, more than a block.
        texts << RandomText(random, i % 50 == 7 ? 300000 : 60000);
        lines.Append(QTime(1, 2, 3), texts.last(), i);
        ASSERT_LE(lines.StoredBytes(), kLimit) << i;
        ASSERT_LT(lines.MemoryUsed(), kLimit + 64 * 1024) << i;
    }
    ASSERT_GT(lines.Count(), 20);
    for (int i = 0; i < lines.Count(); ++i)
        ASSERT_EQ(lines.Text(i), texts.at(texts.size() - lines.Count() + i)) << i;
    EXPECT_EQ(lines.Colour(0), static_cast<std::int32_t>(150 - lines.Count()));

    const QString huge = RandomText(random, 3 * 1024 * 1024);
    lines.Append(QTime(1, 2, 3), huge, 0);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Text(0), huge);
    EXPECT_LT(lines.StoredBytes(), huge.size() + 1024);
    lines.Append(QTime(1, 2, 3), u"after"_s, 0);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Text(0), u"after"_s);
    EXPECT_LE(lines.StoredBytes(), kLimit);
}

// Dropping a block the packer still reads, and reading the rest meanwhile,
// is safe: the packer holds its own reference to the bytes.
TEST(LineBuffer, DropsBlocksWhileTheyArePacked)
{
    const auto text = [](int i) { return u"<user%1> line %2 of the flood"_s.arg(i % 50).arg(i); };
    for (int round = 0; round < 8; ++round) {
        CLineBuffer lines;
        // Room for one block: each block goes just as it is handed to the
        // packer; for two: the one before, packed or still in flight.
        lines.SetLimits(std::numeric_limits<int>::max(), (round % 2 ? 300 : 600) * 1024);
        for (int i = 0; i < 20000; ++i) {
            lines.Append(QTime(1, 2, 3), text(i), 0);
            const int middle = lines.Count() / 2;
            if (i % 1999 == 0) {
                ASSERT_EQ(lines.Text(middle), text(static_cast<int>(lines.Dropped()) + middle));
            }
        }
        for (int i = 0; i < lines.Count(); i += 17)
            ASSERT_EQ(lines.Text(i), text(static_cast<int>(lines.Dropped()) + i));
    }
}

// Older lines go before every line held, across packed blocks, with their
// times and colours; the line limit keeps the newest of them and drops none
// held, the byte limit the oldest; lines added after follow as before.
TEST(LineBuffer, PrependsOlderLinesWithinItsLimits)
{
    const auto text = [](int i) { return u"<user%1> line %2 of the past"_s.arg(i % 50).arg(i); };
    const auto older = [&](int from, int to) {
        std::vector<SLineRecord> records;
        for (int i = from; i < to; ++i)
            records.push_back({QTime(0, 0, i % 60), text(i), i % 16});
        return records;
    };
    CLineBuffer lines;
    lines.SetLimits(30000, kNoByteLimit);
    for (int i = 20000; i < 40000; ++i)
        lines.Append(QTime(1, 2, 3), text(i), i % 16);
    lines.WaitForPacking();
    EXPECT_EQ(lines.Prepend(older(5000, 20000)), 10000);
    ASSERT_EQ(lines.Count(), 30000);
    EXPECT_EQ(lines.Dropped(), 0u);
    for (int i = 0; i < lines.Count(); i += 7) {
        ASSERT_EQ(lines.Text(i), text(10000 + i)) << i;
        ASSERT_EQ(lines.Colour(i), (10000 + i) % 16) << i;
    }
    EXPECT_EQ(lines.Time(0), QTime(0, 0, 10000 % 60));
    EXPECT_EQ(lines.FindOlder(u"line 10000 of"_s, lines.Count()), 0);
    EXPECT_EQ(lines.Prepend(older(0, 10)), 0);
    lines.Append(QTime(1, 2, 3), text(40000), 0);
    EXPECT_EQ(lines.Dropped(), 1u);
    EXPECT_EQ(lines.Text(lines.Count() - 1), text(40000));
    EXPECT_EQ(lines.Text(0), text(10001));

    CLineBuffer bounded;
    bounded.SetLimits(std::numeric_limits<int>::max(), 300 * 1024);
    for (int i = 0; i < 3000; ++i)
        bounded.Append(QTime(1, 2, 3), text(i), 0);
    bounded.Prepend(older(0, 20000));
    EXPECT_LE(bounded.StoredBytes(), 300u * 1024);
    EXPECT_EQ(bounded.Text(bounded.Count() - 1), text(2999));
}

} // namespace
