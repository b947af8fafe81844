/*
 * Opens log files in a visible viewer, moves through them with keys and the scroll bar, and
 * compares the lines in view without their formatting codes. The viewer takes the byte offset of
 * the line to mark, or -1 for none. A very large file checks through the number of bytes read that
 * only the parts needed are loaded, and a missing file that the viewer stays empty and still takes
 * keys.
 */
#include "CLogViewer.h"

#include "TempFolder.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What counts as visible depends on the size, so it is set before the window is shown and the
// helper waits until it is really on screen.
void ShowViewer(CLogViewer& viewer, int width = 400, int height = 300)
{
    viewer.resize(width, height);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
}

// Stepping row by row from the top passes every line, wrapped long ones
// and formatting codes included, and ends at the last.
TEST(LogViewerTest, StepsReachEveryLine)
{
    CTempFolder folder;
    QByteArray log;
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        QByteArray line = "[10:00:00] <amy> \x02line\x02 " + QByteArray::number(i);
        if (i % 7 == 0)
            line += " " + QByteArray("many words ").repeated(40);
        log += line + "\r\n";
        expected << QString::fromUtf8(line).remove(QChar(0x02));
    }
    folder.Write(u"a.log"_s, log);
    CLogViewer viewer(folder.File(u"a.log"_s), u"net"_s, u"#a"_s, 0);
    ShowViewer(viewer, 300, 200);

    QStringList seen;
    const QScrollBar* bar = viewer.verticalScrollBar();
    // The limit ends the loop if the bar should never reach its maximum; the comparison below then
    // fails instead of the test hanging.
    for (int step = 0; step < 2000; ++step) {
        for (const QString& line : viewer.VisibleLines()) {
            // Each line has its own number, so a line seen before is the same line still in view.
            // The list keeps the order of first sight, and a skipped line would be missing from
            // it.
            if (!seen.contains(line))
                seen << line;
        }
        // Checked after the lines were collected, so that the last view is counted too.
        if (bar->value() == bar->maximum())
            break;
        QTest::keyClick(&viewer, Qt::Key_Down);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(viewer.VisibleLines().last(), expected.last());
    QTest::keyClick(&viewer, Qt::Key_Home);
    EXPECT_EQ(viewer.VisibleLines().first(), expected.first());
    QTest::keyClick(&viewer, Qt::Key_End);
    EXPECT_EQ(viewer.VisibleLines().last(), expected.last());
    EXPECT_EQ(viewer.verticalScrollBar()->value(), viewer.verticalScrollBar()->maximum());
}

// A 2 GiB log, all of it a hole but its last lines: it opens at the marked
// line having read a few blocks, and its start, middle and end are reached
// the same way.
TEST(LogViewerTest, AHugeLogOpensAtOnce)
{
    CTempFolder folder;
    const QByteArray path = QFile::encodeName(folder.File(u"huge.log"_s));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    constexpr qint64 kHole = 2LL * 1024 * 1024 * 1024;
    // The line break ends the hole, so the first tail line starts on its own.
    QByteArray tail = "\r\n";
    qint64 marked = 0;
    for (int i = 0; i < 300; ++i) {
        if (i == 250)
            marked = kHole + tail.size();
        tail += "[23:59:59] <zed> tail " + QByteArray::number(i) + "\r\n";
    }
    // Writing behind the end of an empty file leaves a gap that reads as zero bytes, without 2 GiB
    // being written.
    ASSERT_EQ(::pwrite(fd, tail.constData(), tail.size(), kHole), tail.size());
    ::close(fd);

    CLogViewer viewer(folder.File(u"huge.log"_s), u"net"_s, u"#huge"_s, marked);
    ShowViewer(viewer);
    EXPECT_EQ(viewer.MarkedLine(), u"[23:59:59] <zed> tail 250"_s);
    EXPECT_TRUE(viewer.VisibleLines().contains(viewer.MarkedLine()));
    EXPECT_LT(viewer.BytesRead(), 1024 * 1024);

    QTest::keyClick(&viewer, Qt::Key_End);
    EXPECT_EQ(viewer.VisibleLines().last(), u"[23:59:59] <zed> tail 299"_s);
    // The middle lies in the hole, where there is no line break to find. Something must be shown
    // all the same.
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum() / 2);
    EXPECT_FALSE(viewer.VisibleLines().isEmpty());
    QTest::keyClick(&viewer, Qt::Key_Home);
    ASSERT_FALSE(viewer.VisibleLines().isEmpty());
    // The zero bytes of the hole are shown as question marks.
    EXPECT_TRUE(viewer.VisibleLines().first().startsWith(u"???"_s));
    // Opening and all three jumps together stay below 4 MiB, so none of them may search the file
    // for a line start without limit.
    EXPECT_LT(viewer.BytesRead(), 4 * 1024 * 1024);

    // Without a mark it shows the end.
    CLogViewer end(folder.File(u"huge.log"_s), u"net"_s, u"#huge"_s, -1);
    ShowViewer(end);
    EXPECT_EQ(end.VisibleLines().last(), u"[23:59:59] <zed> tail 299"_s);
}

TEST(LogViewerTest, AMissingLogSaysSo)
{
    CTempFolder folder;
    CLogViewer viewer(folder.File(u"gone.log"_s), u"net"_s, u"gone"_s, 0);
    ShowViewer(viewer);
    EXPECT_TRUE(viewer.VisibleLines().isEmpty());
    EXPECT_TRUE(viewer.MarkedLine().isEmpty());
    // There is nothing to compare; the keys only have to be survived without a file.
    QTest::keyClick(&viewer, Qt::Key_End);
    QTest::keyClick(&viewer, Qt::Key_Up);
}

} // namespace
