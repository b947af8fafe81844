/*
 * Checks how the last lines of a log are read back with their times, days and texts. Most tests
 * write exact bytes and pass ReadLogTail the path, the number of lines and the code page; one
 * writes through WriteLogLine and reads through ReadBacklog, which holds writer and reader to each
 * other. Lines are counted from the end of the file but come back oldest first.
 */
#include "LogBacklog.h"

#include "CSettings.h"
#include "Codepage.h"
#include "Log.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An invalid time stands for a line whose time cannot be known.
struct SExpected {
    QTime time;
    QString text;
};

struct STailCase {
    const char* name;
    QByteArray file;
    int count;
    std::vector<SExpected> lines;
};

// Must stay above the table, which uses it during initialization in order of definition. Its
// leading line end closes a line left unfinished before it.
const QByteArray kSession = "\r\nSession Start: 2026/12/01 08:00:05\r\n";

// Unstamped lines take 08:00:05 from the session record before them, or no time without one.
// Records and empty lines do not use up the count: with one line asked, the "a" before two records
// is still found. A stamp needs two-digit fields and a real hour, else it stays in the text. Of
// the bad UTF-8, only the lone byte ff becomes U+FFFD; the rest of the line is kept.
const std::vector<STailCase> kTailCases = {
    {"Timestamps",
     kSession + "[08:00:06] <ann> one\r\n[08:00:07] <bob> two\r\n",
     10,
     {{QTime(8, 0, 6), u"<ann> one"_s}, {QTime(8, 0, 7), u"<bob> two"_s}}},
    {"NoTimestampsTakeTheSessionStart",
     kSession + "<ann> one\r\n<bob> two\r\n",
     10,
     {{QTime(8, 0, 5), u"<ann> one"_s}, {QTime(8, 0, 5), u"<bob> two"_s}}},
    {"NoTimeKnown", "<ann> one\r\n", 10, {{QTime(), u"<ann> one"_s}}},
    {"OnlyTheLastAsked",
     kSession + "[01:00:00] a\r\n[02:00:00] b\r\n[03:00:00] c\r\n",
     2,
     {{QTime(2, 0, 0), u"b"_s}, {QTime(3, 0, 0), u"c"_s}}},
    {"PlainLineEnds",
     "[01:00:00] a\n[02:00:00] b\n",
     10,
     {{QTime(1, 0, 0), u"a"_s}, {QTime(2, 0, 0), u"b"_s}}},
    {"CutLastLineKept",
     "[01:00:00] a\r\n[02:00:00] b",
     10,
     {{QTime(1, 0, 0), u"a"_s}, {QTime(2, 0, 0), u"b"_s}}},
    {"CrashZerosThenNewSession",
     "[01:00:00] a\r\n[02:00:00] b" + QByteArray(100, '\0') + kSession +
         "Session Close: 2026/12/01 09:00:00\r\n",
     10,
     {{QTime(1, 0, 0), u"a"_s}, {QTime(2, 0, 0), u"b"_s}}},
    {"SessionRecordsAndEmptyLinesSkipped",
     kSession + "[01:00:00] a\r\nSession Close: 2026/12/01 09:00:00\r\n" + kSession,
     1,
     {{QTime(1, 0, 0), u"a"_s}}},
    {"BadStampIsText",
     "[25:00:00] a\r\n[1:00:00] b\r\n",
     10,
     {{QTime(), u"[25:00:00] a"_s}, {QTime(), u"[1:00:00] b"_s}}},
    {"Empty", "", 10, {}},
    {"NoneAsked", "[01:00:00] a\r\n", 0, {}},
    {"InvalidUtf8",
     "[01:00:00] caf\xc3\xa9 \xff!\r\n",
     10,
     {{QTime(1, 0, 0), u"caf\u00e9 \ufffd!"_s}}},
};

class LogBacklog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are global, so values left by another test must not reach this one.
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    // Each call replaces test.log, so a path from an earlier call then leads to the new bytes. The
    // file is closed on return and can be read at once.
    QString Write(const QByteArray& bytes)
    {
        const QString path = m_folder.File(u"test.log"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    static void ExpectLines(const std::vector<SBacklogLine>& got,
                            const std::vector<SExpected>& expected)
    {
        // Stops on a different size, as the loop would otherwise index past the end of expected.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, expected[i].time) << i;
            EXPECT_EQ(got[i].text, expected[i].text) << i;
        }
    }

    CTempFolder m_folder;
};

TEST_F(LogBacklog, TableOfLogFiles)
{
    for (const STailCase& test : kTailCases) {
        SCOPED_TRACE(test.name);
        ExpectLines(ReadLogTail(Write(test.file), test.count, kCodepageUtf8), test.lines);
    }
}

// The day of a line: its session's, the next one past midnight, and without
// a session record read, the day of the file's last change, going back a
// day at each midnight passed.
TEST_F(LogBacklog, LinesCarryTheirDay)
{
    const std::vector<SBacklogLine> session = ReadLogTail(
        Write("Session Start: 2026/01/02 23:00:00\r\n[23:59:58] <a> x\r\n[00:00:07] <a> y\r\n"), 10,
        kCodepageUtf8);
    ASSERT_EQ(session.size(), 2u);
    EXPECT_EQ(session[0].date, QDate(2026, 1, 2));
    EXPECT_EQ(session[1].date, QDate(2026, 1, 3));
    EXPECT_TRUE(session[1].stamped);
    // A session of several days: a day later at each midnight, not only the first.
    const std::vector<SBacklogLine> days =
        ReadLogTail(Write("Session Start: 2026/01/02 23:00:00\r\n[23:59:58] <a> x\r\n"
                          "[00:00:07] <a> y\r\n[23:30:00] <a> z\r\n[00:10:00] <a> w\r\n"),
                    10, kCodepageUtf8);
    // The stamps fall on January 2, 3, 3 and 4: the drop from 23:30 to 00:10 is the second
    // midnight.
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[2].date, QDate(2026, 1, 3));
    EXPECT_EQ(days[3].date, QDate(2026, 1, 4));

    const QString path = Write("[23:59:58] <a> x\r\n[00:00:07] <a> y\r\n[00:00:09] <a> z\r\n");
    // Equals the last stamp, so the last two lines are of May 6. Asking for a third goes back over
    // midnight to 23:59:58 on May 5.
    const QDateTime changed(QDate(2026, 5, 6), QTime(0, 0, 9));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    file.close();
    const std::vector<SBacklogLine> bare = ReadLogTail(path, 2, kCodepageUtf8);
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0].date, QDate(2026, 5, 6));
    EXPECT_EQ(bare[1].date, QDate(2026, 5, 6));
    const std::vector<SBacklogLine> all = ReadLogTail(path, 3, kCodepageUtf8);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].date, QDate(2026, 5, 5));
}

TEST_F(LogBacklog, LinesAcrossBlocksAndALongLine)
{
    // Lines that cross the reader's block boundaries, and one longer than a block.
    QByteArray bytes;
    std::vector<SExpected> expected;
    // The lengths vary with i % 97 so that line ends fall at different places in a block.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray text = QByteArray::number(i) + ' ' + QByteArray(i % 97, 'x');
        bytes += "[00:00:01] " + text + "\r\n";
        if (i >= 3000 - 1500)
            expected.push_back({QTime(0, 0, 1), QString::fromLatin1(text)});
    }
    const QByteArray longText(200 * 1024 / 4, 'y');
    bytes += "[00:00:02] " + longText + "\r\n";
    // The long line takes one of the 1500 places, so the oldest expected line, number 1500, drops
    // out.
    expected.erase(expected.begin());
    expected.push_back({QTime(0, 0, 2), QString::fromLatin1(longText)});
    ExpectLines(ReadLogTail(Write(bytes), 1500, kCodepageUtf8), expected);
}

TEST_F(LogBacklog, MissingLinkedOrOddFilesGiveNothing)
{
    EXPECT_TRUE(ReadLogTail(m_folder.File(u"none.log"_s), 10, kCodepageUtf8).empty());
    // The target holds a good line, so an empty result shows that the link itself is refused.
    const QString target = Write("[01:00:00] a\r\n");
    const QString link = m_folder.File(u"link.log"_s);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(ReadLogTail(link, 10, kCodepageUtf8).empty());
    EXPECT_TRUE(ReadLogTail(m_folder.Path(), 10, kCodepageUtf8).empty());
    // Nobody writes to the fifo, so a reader opening it in the ordinary blocking way would hang
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folder.File(u"fifo.log"_s)).constData(), 0600), 0);
    EXPECT_TRUE(ReadLogTail(m_folder.File(u"fifo.log"_s), 10, kCodepageUtf8).empty());
}

TEST_F(LogBacklog, ReadsAsTheLogWasWritten)
{
    // What WriteLogLine writes comes back, in a single-byte code page too.
    for (const int codepage : {kCodepageUtf8, kCodepageOem}) {
        SCOPED_TRACE(codepage);
        theSettings.Codepage = codepage;
        // Clears the log of the pass before, whose lines would otherwise be read as well.
        QDir(m_folder.Path()).removeRecursively();
        AppendToLog(u"#c.log"_s, SessionRecord(u"Start"_s, QDateTime::currentDateTime()), u"net"_s);
        WriteLogLine(QTime(10, 11, 12), u"<ann> h\u00e9llo"_s, u"#c.log"_s, u"net"_s);
        // The next line is written without a stamp, so 10:11:13 is not in the file and only its
        // text is checked below.
        theSettings.LogTimestamps = 0;
        WriteLogLine(QTime(10, 11, 13), u"<bob> \u00fcber"_s, u"#c.log"_s, u"net"_s);
        theSettings.LogTimestamps = 1;
        const std::vector<SBacklogLine> lines = ReadBacklog(u"#c.log"_s, u"net"_s, 5);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].time, QTime(10, 11, 12));
        EXPECT_EQ(lines[0].text, u"<ann> h\u00e9llo"_s);
        EXPECT_EQ(lines[1].text, u"<bob> \u00fcber"_s);
    }
}

TEST_F(LogBacklog, TwoGigabyteLogCostsOnlyItsEnd)
{
    const QString path = m_folder.File(u"big.log"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Lies before the run of zeros and must not be returned: with it the last check would give
        // 201.
        file.write("[00:00:00] first\r\n");
        // The gap reads as zeros, and most file systems store it as a hole, so little is written.
        // The cast is needed because 2 << 30 does not fit an int.
        ASSERT_TRUE(file.resize(qint64(2) << 30));
        ASSERT_TRUE(file.seek(file.size()));
        for (int i = 0; i < 200; ++i)
            file.write("[12:34:56] <ann> line " + QByteArray::number(i) + "\r\n");
    }
    QElapsedTimer timer;
    timer.start();
    const std::vector<SBacklogLine> lines = ReadLogTail(path, 100, kCodepageUtf8);
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front().text, u"<ann> line 100"_s);
    EXPECT_EQ(lines.back().text, u"<ann> line 199"_s);
    EXPECT_EQ(lines.back().time, QTime(12, 34, 56));
    // Asking for more than the tail holds stops at the run of zeros.
    EXPECT_EQ(ReadLogTail(path, 1000, kCodepageUtf8).size(), 200u);
}

} // namespace
