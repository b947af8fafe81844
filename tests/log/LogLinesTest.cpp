/*
 * Checks random access to the lines of a log by byte offset. A line is found with LineAt from an
 * offset inside it, and Next and Previous lead from there to the neighbouring starts, or to -1
 * when there is none. Lines longer than kPiece come in several pieces, so the main test joins the
 * pieces again and compares them with a plain split of the same content. The other tests open a
 * missing file and shorten a file that is already open.
 */
#include "CLogLines.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The lines as written: cut at LF, without the CR before it.
QList<QByteArray> WrittenLines(QByteArray content)
{
    // Splitting an empty array would give one empty line, while an empty file has none.
    if (content.isEmpty())
        return {};
    // A final LF ends the last line and does not begin another: "x\n" is one line, not "x" and an
    // empty one.
    if (content.endsWith('\n'))
        content.chop(1);
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QByteArray Repeated(const char* piece, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

TEST(LogLines, EveryLineIsReachedBothWaysAndHoldsItsOffsets)
{
    constexpr int kPiece = static_cast<int>(CLogLines::kPiece);
    struct SCase {
        const char* name;
        QByteArray content;
    };
    // PieceLong has one line of exactly kPiece bytes and one a byte longer, on both sides of the
    // limit. LongAtTheEnd needs at least four pieces and has no line end to stop at.
    const std::vector<SCase> cases{
        {"Empty", ""},
        {"OneLineNoEnd", "one"},
        {"CrLf", "one\r\ntwo\r\n"},
        {"EmptyLines", "\r\n\n\r\nx\n"},
        {"PieceLong", Repeated("a", kPiece) + "\r\n" + Repeated("b", kPiece + 1) + "\nc"},
        // A cut falls inside a character: three bytes each, the piece is not
        // a multiple of three.
        {"LongUtf8", "[12:00:00] <x> " + Repeated("\xe2\x82\xac\xc3\xa4", 3000) + "\r\nend\r\n"},
        {"LongAtTheEnd", "short\n" + Repeated("z", 3 * kPiece + 17)},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        CTempFolder folder;
        folder.Write(u"a.log"_s, test.content);
        CLogLines lines(folder.File(u"a.log"_s));
        ASSERT_TRUE(lines.Error().isEmpty());
        ASSERT_EQ(lines.Size(), test.content.size());

        // The walk starts at -1 for an empty file, which has no line to ask for.
        std::vector<CLogLines::SLine> walked;
        for (qint64 at = lines.Size() > 0 ? 0 : -1; at >= 0; at = lines.Next(at))
            walked.push_back(lines.LineAt(at));
        // Pieces of a long line join back into it, each character whole.
        QList<QByteArray> joined;
        QByteArray current;
        for (const CLogLines::SLine& line : walked) {
            EXPECT_LE(line.end - line.start, kPiece);
            const QByteArray text = lines.Text(line);
            // A piece cut inside a character would decode to the replacement character, which none
            // of the contents holds.
            EXPECT_FALSE(QString::fromUtf8(text).contains(QChar::ReplacementCharacter));
            current += text;
            // Text stops at end and the following line starts at next, so a difference between
            // them is the line break: "one\r\n" at offset 0 has end 3 and next 5. If they are
            // equal, the line was cut and goes on in the next piece, unless the file ends there.
            if (line.end != line.next || line.next == lines.Size())
                joined << std::exchange(current, {});
        }
        EXPECT_EQ(joined, WrittenLines(test.content));

        std::vector<qint64> back;
        // Goes back from the last start and inserts at the front, so both lists run in the same
        // order.
        for (qint64 at = walked.empty() ? -1 : walked.back().start; at >= 0;
             at = lines.Previous(at))
            back.insert(back.begin(), at);
        ASSERT_EQ(back.size(), walked.size());
        for (std::size_t i = 0; i < walked.size(); ++i) {
            EXPECT_EQ(back[i], walked[i].start);
            // The bytes of the line break belong to the line before them: in "one\r\ntwo\r\n"
            // offsets 0 to 4 lead to 0, and 5 to 9 lead to 5.
            for (qint64 at = walked[i].start; at < walked[i].next; ++at)
                ASSERT_EQ(lines.LineAt(at).start, walked[i].start) << at;
        }
    }
}

TEST(LogLines, AMissingFileSaysWhy)
{
    CTempFolder folder;
    CLogLines lines(folder.File(u"gone.log"_s));
    EXPECT_FALSE(lines.Error().isEmpty());
    EXPECT_EQ(lines.Size(), 0);
    EXPECT_EQ(lines.Next(0), -1);
}

// A file that shrinks while open reads as ending early, never past its end.
TEST(LogLines, AFileCutShortWhileOpenIsReadSafely)
{
    CTempFolder folder;
    // 20000 lines of 14 bytes, 280000 in all. The 100 bytes left after the cut hold seven whole
    // lines and two bytes of the eighth, so the line at 0 is intact.
    folder.Write(u"a.log"_s, Repeated("line of text\r\n", 20000));
    CLogLines lines(folder.File(u"a.log"_s));
    ASSERT_EQ(::truncate(QFile::encodeName(folder.File(u"a.log"_s)).constData(), 100), 0);
    const CLogLines::SLine last = lines.LineAt(lines.Size() - 1);
    EXPECT_TRUE(lines.Text(last).isEmpty());
    EXPECT_EQ(lines.Text(lines.LineAt(0)), "line of text");
}

} // namespace
