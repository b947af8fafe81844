/*
 * Writes real log files into a temporary folder, types into the search dialog and reads the
 * results from its model. A search runs on other threads and reports its end by a signal, so the
 * tests set up a spy before they start one and wait on it. File times are set by hand because the
 * order of the results depends on them. Further tests open a result in the log viewer, and close
 * or delete the dialog in the middle of a search.
 */
#include "CLogSearchDlg.h"

#include "CLogViewer.h"
#include "TempFolder.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Logs of two networks: the first in the folder, "libera" in a folder of
// it. A smaller age is a file written later.
class LogSearchDlgTest : public ::testing::Test
{
protected:
    // The log lines hold only a time of day; their date comes from the "Session Start" line above
    // them. One line carries bold and colour codes inside words, and some hold letters outside
    // ASCII, so that matching on visible text and folding of case are both put to the test.
    void SetUp() override
    {
        QDir(m_folder.Path()).mkpath(u"libera"_s);
        Write(u"#tarvo.log"_s,
              "\r\nSession Start: 2024/03/01 10:00:00\r\n"
              "[10:00:05] <alice> Hello World\r\n"
              "[10:01:00] <@bob> \x02hel\x02lo\x03"
              "04,12 there\r\n"
              "[10:02:00] * alice waves hello\r\n"
              "Session Close: 2024/03/01 11:00:00\r\n"
              "\r\nSession Start: 2024/03/05 08:00:00\r\n"
              "[08:00:01] <bob> ÄITI tuli\r\n"
              "[08:00:02] <carol> hello again\r\n",
              100);
        Write(u"libera/bob.log"_s,
              "\r\nSession Start: 2024/03/03 12:00:00\r\n"
              "[12:00:01] <bob> hello from libera\r\n"
              "[12:00:02] <alice> äiti ja isä\r\n",
              200);
        m_dialog = MakeDialog();
    }

    // The time is counted back from a fixed moment, so an age of 100 gives 999900 and is newer
    // than an age of 200. Without this, files written within the same second could come in either
    // order.
    void Write(const QString& name, const QByteArray& bytes, int age)
    {
        m_folder.Write(name, bytes);
        const struct utimbuf times {
            1000000 - age, 1000000 - age
        };
        ::utime(QFile::encodeName(m_folder.File(name)).constData(), &times);
    }

    // "first" names the network whose logs lie directly in the folder; logs in a subfolder are
    // named by that subfolder.
    std::unique_ptr<CLogSearchDlg> MakeDialog()
    {
        auto dialog = std::make_unique<CLogSearchDlg>([this] {
            return SLogsPlace{m_folder.Path(), u"first"_s};
        });
        dialog->show();
        return dialog;
    }

    // Types text as the user does and waits for the search it starts.
    void Search(const QString& text)
    {
        // The spy must exist before the first key, or the end of a quick search would be missed.
        QSignalSpy finished(m_dialog.get(), &CLogSearchDlg::SearchFinished);
        m_dialog->TextField()->clear();
        QTest::keyClicks(m_dialog->TextField(), text);
        // A failed ASSERT leaves only this helper; the calling test goes on and then compares
        // whatever the list holds.
        ASSERT_TRUE(finished.wait(10000));
    }

    QString Cell(int row, int column) const
    {
        const QAbstractItemModel* model = m_dialog->Results()->model();
        return model->data(model->index(row, column)).toString();
    }

    QStringList Column(int column) const
    {
        QStringList cells;
        for (int row = 0; row < m_dialog->Results()->model()->rowCount(); ++row)
            cells << Cell(row, column);
        return cells;
    }

    CTempFolder m_folder;
    // Declared after the folder, so the dialog and its search are gone before the files are
    // removed.
    std::unique_ptr<CLogSearchDlg> m_dialog;
};

TEST_F(LogSearchDlgTest, TypingRestartsTheSearchAndResultsComeNewestFirst)
{
    Search(u"hello"_s);
    // The order is by file first, then from the last line of a file to its first. That is why the
    // line of 3 March from the older file comes after those of 1 March.
    EXPECT_EQ(Column(3), (QStringList{u"<carol> hello again"_s, u"* alice waves hello"_s,
                                      u"<@bob> hello there"_s, u"<alice> Hello World"_s,
                                      u"<bob> hello from libera"_s}));
    EXPECT_EQ(Column(2), (QStringList{u"2024-03-05 08:00:02"_s, u"2024-03-01 10:02:00"_s,
                                      u"2024-03-01 10:01:00"_s, u"2024-03-01 10:00:05"_s,
                                      u"2024-03-03 12:00:01"_s}));
    EXPECT_EQ(Column(0).last(), u"libera"_s);
    EXPECT_EQ(Column(1).last(), u"bob"_s);
    EXPECT_EQ(m_dialog->StatusLabel()->text(), u"5 lines found"_s);

    // More typed: only the new query's lines, none of the old list.
    QSignalSpy finished(m_dialog.get(), &CLogSearchDlg::SearchFinished);
    QTest::keyClicks(m_dialog->TextField(), u" THERE"_s);
    ASSERT_TRUE(finished.wait(10000));
    // Six more characters were typed, yet only one search came to its end: each key replaces the
    // search before it.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Column(3), QStringList{u"<@bob> hello there"_s});
    EXPECT_EQ(Column(0), QStringList{u"first"_s});
    EXPECT_EQ(Column(1), QStringList{u"#tarvo"_s});

    Search(u"nobody said this"_s);
    EXPECT_EQ(m_dialog->Results()->model()->rowCount(), 0);
    EXPECT_EQ(m_dialog->StatusLabel()->text(), u"Not found."_s);
}

TEST_F(LogSearchDlgTest, FiltersReachTheSearch)
{
    struct SCase {
        const char* name;
        QString window;
        QString nick;
        QDate from;
        QDate to;
        QStringList lines;
    };
    const QDate march3(2024, 3, 3);
    // The nick filter takes the writer of a line as well as the one acting in a "*" line, and
    // ignores a leading "@". The window filter ignores case. Both dates are inclusive, as the case
    // with the same day twice shows.
    const std::vector<SCase> cases{
        {"Window", u"BOB"_s, {}, {}, {}, {u"<bob> hello from libera"_s}},
        {"Nick", {}, u"alice"_s, {}, {}, {u"* alice waves hello"_s, u"<alice> Hello World"_s}},
        {"From", {}, {}, march3, {}, {u"<carol> hello again"_s, u"<bob> hello from libera"_s}},
        {"To",
         {},
         {},
         {},
         march3,
         {u"* alice waves hello"_s, u"<@bob> hello there"_s, u"<alice> Hello World"_s,
          u"<bob> hello from libera"_s}},
        {"FromAndTo", {}, {}, march3, march3, {u"<bob> hello from libera"_s}},
        {"All", u"#tarvo"_s, u"bob"_s, QDate(2024, 3, 1), march3, {u"<@bob> hello there"_s}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new dialog for each case, so that no filter of the case before remains set.
        m_dialog = MakeDialog();
        QTest::keyClicks(m_dialog->WindowField(), test.window);
        QTest::keyClicks(m_dialog->NickField(), test.nick);
        m_dialog->FromCheck()->setChecked(test.from.isValid());
        if (test.from.isValid())
            m_dialog->FromDate()->setDate(test.from);
        m_dialog->ToCheck()->setChecked(test.to.isValid());
        if (test.to.isValid())
            m_dialog->ToDate()->setDate(test.to);
        Search(u"hello"_s);
        EXPECT_EQ(Column(3), test.lines);
    }

    // The last case left both dates switched on, with 3 March as the end. A start of 4 March is
    // then refused: the old results go and no search starts.
    m_dialog->FromDate()->setDate(QDate(2024, 3, 4));
    QTest::keyClick(m_dialog->TextField(), Qt::Key_Return);
    EXPECT_EQ(m_dialog->StatusLabel()->text(), u"The from date is after the to date."_s);
    EXPECT_EQ(m_dialog->Results()->model()->rowCount(), 0);
    EXPECT_FALSE(m_dialog->IsSearching());
}

TEST_F(LogSearchDlgTest, AResultOpensItsLogAtItsLine)
{
    QByteArray big = "\r\nSession Start: 2024/04/01 00:00:00\r\n";
    for (int i = 0; i < 5000; ++i)
        big += "[00:00:00] <dave> line " + QByteArray::number(i) + "\r\n";
    Write(u"libera/#big.log"_s, big, 300);
    struct SCase {
        const char* name;
        QString query;
        QString marked;
        QString title;
    };
    const std::vector<SCase> cases{
        {"Codes", u"hello there"_s, u"[10:01:00] <@bob> hello there"_s,
         u"first - #tarvo - #tarvo.log"_s},
        {"FoldedOutsideAscii", u"ISÄ"_s, u"[12:00:02] <alice> äiti ja isä"_s,
         u"libera - bob - bob.log"_s},
        {"MiddleOfABigLog", u"line 2500"_s, u"[00:00:00] <dave> line 2500"_s,
         u"libera - #big - #big.log"_s},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        Search(test.query);
        // Row 0 is opened below, so there must be exactly one match for it to be the right one.
        ASSERT_EQ(m_dialog->Results()->model()->rowCount(), 1);
        QTreeView* results = m_dialog->Results();
        results->setFocus();
        // Return opens the current row, so the row has to be made current first.
        results->setCurrentIndex(results->model()->index(0, 0));
        QTest::keyClick(results, Qt::Key_Return);
        CLogViewer* viewer = m_dialog->LastViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        EXPECT_EQ(viewer->windowTitle(), test.title);
        // The marked line is compared without its codes. It must also be in view, not just known
        // to the viewer.
        EXPECT_EQ(viewer->MarkedLine(), test.marked);
        EXPECT_TRUE(viewer->VisibleLines().contains(test.marked))
            << viewer->VisibleLines().join(u'\n').toStdString();
        viewer->close();
    }
}

// The search threads may be handing results over right then: hiding or
// deleting the dialog stops them, and nothing reaches it afterwards.
TEST_F(LogSearchDlgTest, ClosingWhileSearchingIsClean)
{
    QByteArray many = "\r\nSession Start: 2024/05/01 00:00:00\r\n";
    // Enough lines to keep the search busy while the dialog is closed.
    for (int i = 0; i < 60000; ++i)
        many += "[00:00:00] <erin> word " + QByteArray::number(i) + "\r\n";
    Write(u"#many.log"_s, many, 10);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        m_dialog = MakeDialog();
        QTest::keyClicks(m_dialog->TextField(), u"word"_s);
        // Return starts the search at once, which is why it can be checked as running on the next
        // line.
        QTest::keyClick(m_dialog->TextField(), Qt::Key_Return);
        ASSERT_TRUE(m_dialog->IsSearching());
        // Waits 0 to 3 milliseconds, so the dialog is stopped at different stages. Rounds 0, 2, 4
        // and 6 delete it, the others close it.
        QTest::qWait(round % 4);
        if (round % 2 == 0) {
            m_dialog.reset();
            // Delivers what the search threads may have queued before the dialog went; none of it
            // may reach the deleted object.
            QCoreApplication::processEvents();
            continue;
        }
        m_dialog->close();
        EXPECT_FALSE(m_dialog->IsSearching());
        const int shown = m_dialog->Results()->model()->rowCount();
        QTest::qWait(20);
        // A closed dialog keeps the results it had, but no further ones may arrive.
        EXPECT_EQ(m_dialog->Results()->model()->rowCount(), shown);
    }

    // Shown again, a stopped search runs again, to its end; past the cap
    // the count says so.
    m_dialog = MakeDialog();
    QTest::keyClicks(m_dialog->TextField(), u"word"_s);
    QTest::keyClick(m_dialog->TextField(), Qt::Key_Return);
    m_dialog->close();
    EXPECT_EQ(m_dialog->StatusLabel()->text(), u"Stopped."_s);
    // Showing the dialog restarts the search without any typing, so the spy comes before show().
    QSignalSpy finished(m_dialog.get(), &CLogSearchDlg::SearchFinished);
    m_dialog->show();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(m_dialog->Results()->model()->rowCount(), CLogSearchDlg::kShownResults);
    // The last line written comes first. The list stops at its cap while the count goes on to all
    // 60000.
    EXPECT_EQ(Cell(0, 3), u"<erin> word 59999"_s);
    EXPECT_EQ(m_dialog->StatusLabel()->text(),
              u"60000 lines found; the first 10000 shown, more not shown"_s);
}

} // namespace
