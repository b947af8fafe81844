/*
 * Tests both directions of line handling: CLineFramer, which turns received bytes into decoded
 * lines, and CServerLink::EncodeLine, which turns text into a single bounded line for the wire.
 * Frame passes a list of reads through a framer, so a case can choose where the data is split. The
 * other framer tests cover the length limit and the choice of codepage.
 */
#include "CLineFramer.h"
#include "CServerLink.h"
#include "Codepage.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Feeds the reads in order and collects every line delivered.
QStringList Frame(const std::vector<QByteArray>& reads, int codepage = kCodepageUtf8,
                  CLineFramer* framer = nullptr)
{
    // Without a framer from the caller each call starts with a fresh one, so no unfinished line
    // carries over from an earlier call.
    CLineFramer local;
    CLineFramer& f = framer ? *framer : local;
    QStringList lines;
    for (const QByteArray& read : reads)
        f.Feed(read.constData(), read.size(), codepage, lines);
    return lines;
}

struct SFrameCase {
    const char* name;
    std::vector<QByteArray> reads;
    QStringList lines;
};

void PrintTo(const SFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramerTest : public ::testing::TestWithParam<SFrameCase>
{
};

TEST_P(FramerTest, DeliversWholeLines)
{
    EXPECT_EQ(Frame(GetParam().reads), GetParam().lines);
}

// In ZeroByteEndsOnlyItsLine the length 16 is given because the literal would otherwise end at its
// zero byte. The split é shows that bytes are decoded only once the line is whole. In the last
// case only the line with invalid UTF-8 falls back to another decoding.
INSTANTIATE_TEST_SUITE_P(
    Reads, FramerTest,
    ::testing::Values(
        SFrameCase{"SplitOverTwoReads", {"PING :a", "bc\r\n"}, {u"PING :abc"_s}},
        SFrameCase{"OneAndAHalf", {"one\r\ntw"}, {u"one"_s}},
        SFrameCase{"NoLineEnd", {"no end yet"}, {}},
        SFrameCase{"TwoLineEndsInARow", {"a\n\nb\n"}, {u"a"_s, QString(), u"b"_s}},
        SFrameCase{"ZeroByteEndsOnlyItsLine",
                   {QByteArray("bad\0tail\r\ngood\r\n", 16)},
                   {u"bad"_s, u"good"_s}},
        SFrameCase{"LeadingSpacesTrimmed", {"   :srv 001 me :hi  \r\n"}, {u":srv 001 me :hi"_s}},
        SFrameCase{"Utf8CharacterSplitAcrossReads", {"caf\xc3", "\xa9\r\n"}, {u"café"_s}},
        SFrameCase{"BadLineSpoilsNoNeighbour",
                   {"ok \xc3\xa9\r\nlatin \xe9t\xe9\r\nok\r\n"},
                   {u"ok é"_s, u"latin été"_s, u"ok"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Framer, HugeLineWithoutEndStaysBounded)
{
    CLineFramer framer;
    QStringList lines;
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 160; ++i) { // 10 MB
        framer.Feed(chunk.constData(), chunk.size(), kCodepageUtf8, lines);
        // Checked after every read, since the buffer must not grow past the limit even for a
        // moment between reads.
        ASSERT_LE(framer.PendingBytes(), CLineFramer::kMaxLineBytes);
    }
    // These 12 bytes end the oversized line. Its first kMaxLineBytes bytes are delivered, "rest"
    // is dropped with the excess, and "next" starts clean.
    framer.Feed("rest\r\nnext\r\n", 12, kCodepageUtf8, lines);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).size(), CLineFramer::kMaxLineBytes);
    EXPECT_EQ(lines.at(1), u"next"_s);
}

TEST(Framer, LineOfExactlyTheLimitIsWhole)
{
    // The line end does not count towards the limit, so kMaxLineBytes characters plus CR LF must
    // lose nothing.
    const QByteArray line = QByteArray(CLineFramer::kMaxLineBytes, 'y') + "\r\n";
    const QStringList lines = Frame({line.left(1000), line.mid(1000), "after\n"});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).size(), CLineFramer::kMaxLineBytes);
    EXPECT_EQ(lines.at(1), u"after"_s);
}

TEST(Framer, ChosenCodepageFirst)
{
    // These two bytes are not valid UTF-8, but they are two characters in the OEM codepage. The
    // three bytes below must become one character, not three.
    EXPECT_EQ(Frame({"\x81\xb3\r\n"}, kCodepageOem), QStringList{u"ü│"_s});
    EXPECT_EQ(Frame({"\xe2\x82\xac\r\n"}, kCodepageUtf8), QStringList{u"€"_s});
}

struct SEncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(ServerLinkEncode, LineBreaksNeverReachTheWire)
{
    // The text is cut at its first CR, LF or zero character and gets exactly one CR LF. In
    // InjectedCommand the closing \x01 is therefore lost along with the QUIT.
    const SEncodeCase cases[] = {
        {"Plain", u"PRIVMSG #a :hi"_s, "PRIVMSG #a :hi\r\n"},
        {"HasCrLfAlready", u"PING :x\r\n"_s, "PING :x\r\n"},
        {"InjectedCommand", u"NOTICE bob :\x01VERSION a\r\nQUIT :owned\x01"_s,
         "NOTICE bob :\x01VERSION a\r\n"},
        {"LoneLf", u"PRIVMSG #a :one\ntwo"_s, "PRIVMSG #a :one\r\n"},
        {"ZeroChar", u"ab"_s + QChar(0) + u"cd"_s, "ab\r\n"},
    };
    for (const SEncodeCase& c : cases)
        EXPECT_EQ(CServerLink::EncodeLine(c.text, kCodepageUtf8), c.bytes) << c.name;
}

TEST(ServerLinkEncode, LongLineIsCutAtACharacterBoundary)
{
    // The text is 12 + 3000 * 2 = 6012 bytes in UTF-8. With 2 bytes for the line end, 2045 remain,
    // and a cut there would split an é, as 12 + 1016 * 2 is 2044.
    const QString text = u"PRIVMSG #a :"_s + QString(3000, u'é');
    const QByteArray bytes = CServerLink::EncodeLine(text, kCodepageUtf8);
    EXPECT_LE(bytes.size(), 2047);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QByteArray body = bytes.chopped(2);
    EXPECT_TRUE(IsDecodableIn(kCodepageUtf8, body));
    // The body must be a true beginning of the text, so a replacement character at the cut would
    // fail here.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(body)));
}

} // namespace
