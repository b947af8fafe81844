/*
 * Runs CLogSearch over logs in a temporary folder and checks which lines come back, in what order
 * and with which day. The fixture writes three logs with fixed change times; its Search helper
 * starts a query, gathers results on the search's thread, waits and returns them. Results come
 * newest file first and, within a file, last line first. Later tests write files of several
 * megabytes, or change the log or cancel while the search runs.
 */
#include "CLogSearch.h"

#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utime.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Logs of two networks: the first in the folder, "libera" in its own.
class LogSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_folder.Path()).mkpath(u"libera"_s);
        // The literal is split after \x03 because a hex escape takes all hex digits that follow
        // and would swallow the 04. The last line has no line end and must still be found.
        Write(u"#tarvo.log"_s,
              "\r\nSession Start: 2024/03/01 10:00:00\r\n"
              "[10:00:05] <alice> Hello World\r\n"
              "[10:01:00] <@bob> \x02hel\x02lo\x03"
              "04,12 there\r\n"
              "[10:02:00] * alice waves hello\r\n"
              "Session Close: 2024/03/01 11:00:00\r\n"
              "\r\nSession Start: 2024/03/05 08:00:00\r\n"
              "[08:00:01] <bob> ÄITI tuli\r\n"
              "[08:00:02] <carol> hello again",
              100);
        Write(u"libera/bob.log"_s,
              "\r\nSession Start: 2024/03/03 12:00:00\r\n"
              "<bob> hello from libera\r\n"
              "<alice> äiti ja isä\r\n",
              200);
        Write(u"_Status.log"_s, "[09:00:00] nothing here\r\n", 50);
    }

    // Ages 50, 100 and 200 give the times 999950, 999900 and 999800, so _Status.log comes first,
    // then #tarvo.log, then libera/bob.log. The time is set last, since writing the bytes moves it
    // to now.
    void Write(const QString& name, const QByteArray& bytes, int age)
    {
        m_folder.Write(name, bytes);
        // The age orders the files: a smaller one was written later.
        const struct utimbuf times {
            1000000 - age, 1000000 - age
        };
        ::utime(QFile::encodeName(m_folder.File(name)).constData(), &times);
    }

    // Each result goes to seen first, from the search's thread.
    std::vector<SLogSearchResult>
    Search(const SLogSearchQuery& query,
           const std::function<void(const SLogSearchResult&)>& seen = nullptr)
    {
        std::vector<SLogSearchResult> results;
        bool done = false;
        CLogSearch search(m_folder.Path(), u"first"_s);
        search.Start(
            query,
            [&](const SLogSearchResult& result) {
                if (seen)
                    seen(result);
                results.push_back(result);
            },
            [&] { done = true; });
        // The handlers fill results and done without a lock, so neither may be read before Wait
        // has returned.
        search.Wait();
        EXPECT_TRUE(done);
        return results;
    }

    static QStringList Lines(const std::vector<SLogSearchResult>& results)
    {
        QStringList lines;
        for (const SLogSearchResult& result : results)
            lines.append(result.line);
        return lines;
    }

    CTempFolder m_folder;
};

TEST_F(LogSearch, QueriesFindTheirLinesNewestFirst)
{
    struct SCase {
        SLogSearchQuery query;
        QStringList lines;
    };
    const QDate march3(2024, 3, 3);
    // A query holds the text, a window, a speaker, and the first and last day, both included. Case
    // is ignored beyond ASCII too: ISÄ finds isä. A speaker is also found behind a mode sign
    // (<@bob>) and in an action (* alice). Files are ordered by change time, not by the dates of
    // their lines, so with March 3 as the last day the #tarvo lines of March 1 still come before
    // the libera line.
    const std::vector<SCase> cases{
        {{u"HELLO"_s, {}, {}, {}, {}},
         {u"<carol> hello again"_s, u"* alice waves hello"_s,
          u"<@bob> \u0002hel\u0002lo\u000304,12 there"_s, u"<alice> Hello World"_s,
          u"<bob> hello from libera"_s}},
        // Seen as "hello there": the codes and the colour numbers are not text.
        {{u"hello there"_s, {}, {}, {}, {}}, {u"<@bob> \u0002hel\u0002lo\u000304,12 there"_s}},
        {{u"lo04"_s, {}, {}, {}, {}}, {}},
        {{u"ÄITI"_s, {}, {}, {}, {}}, {u"<bob> ÄITI tuli"_s, u"<alice> äiti ja isä"_s}},
        {{u"ISÄ"_s, {}, {}, {}, {}}, {u"<alice> äiti ja isä"_s}},
        {{u"hello"_s, u"bob"_s, {}, {}, {}}, {u"<bob> hello from libera"_s}},
        {{u"hello"_s, {}, u"ALICE"_s, {}, {}},
         {u"* alice waves hello"_s, u"<alice> Hello World"_s}},
        {{u"hello"_s, {}, u"bob"_s, {}, {}},
         {u"<@bob> \u0002hel\u0002lo\u000304,12 there"_s, u"<bob> hello from libera"_s}},
        {{u"hello"_s, {}, {}, march3, {}},
         {u"<carol> hello again"_s, u"<bob> hello from libera"_s}},
        {{u"hello"_s, {}, {}, {}, march3},
         {u"* alice waves hello"_s, u"<@bob> \u0002hel\u0002lo\u000304,12 there"_s,
          u"<alice> Hello World"_s, u"<bob> hello from libera"_s}},
        {{u"Status"_s, {}, {}, {}, {}}, {}},
        {{u"nothing"_s, u"Status"_s, {}, {}, {}}, {u"nothing here"_s}},
        // The stamps and the session records are not what anyone said.
        {{u"10:00"_s, {}, {}, {}, {}}, {}},
        {{u"Session"_s, {}, {}, {}, {}}, {}},
        {{u"a"_s, {}, u"carol"_s, {}, {}}, {u"<carol> hello again"_s}},
        {{QString(), {}, {}, {}, {}}, {}},
    };
    for (const SCase& test : cases)
        EXPECT_EQ(Lines(Search(test.query)), test.lines) << test.query.text.toStdString();
}

TEST_F(LogSearch, AResultNamesItsNetworkWindowTimeAndPlace)
{
    const std::vector<SLogSearchResult> results = Search({u"again"_s, {}, {}, {}, {}});
    ASSERT_EQ(results.size(), 1U);
    // A file directly in the folder belongs to the network given to the constructor; one in a
    // subfolder has the subfolder's path as its network.
    EXPECT_EQ(results[0].network, u"first"_s);
    EXPECT_EQ(results[0].window, u"#tarvo"_s);
    EXPECT_EQ(results[0].date, QDate(2024, 3, 5));
    EXPECT_EQ(results[0].time, QTime(8, 0, 2));
    // The offset counts bytes up to the line's stamp. This line is the file's last, so the rest of
    // the file must equal it.
    const QByteArray log = m_folder.Read(u"#tarvo.log"_s);
    EXPECT_EQ(log.mid(results[0].offset), QByteArray("[08:00:02] <carol> hello again"));
    EXPECT_EQ(results[0].file, m_folder.File(u"#tarvo.log"_s));

    const std::vector<SLogSearchResult> libera = Search({u"libera"_s, {}, {}, {}, {}});
    ASSERT_EQ(libera.size(), 1U);
    EXPECT_EQ(libera[0].network, u"libera"_s);
    EXPECT_EQ(libera[0].window, u"bob"_s);
    // Without stamps a line has its session's time.
    EXPECT_EQ(libera[0].date, QDate(2024, 3, 3));
    EXPECT_EQ(libera[0].time, QTime(12, 0, 0));

    // A bouncer's network logs under its entry's folder, by its id.
    QDir(m_folder.Path()).mkpath(u"libera/7"_s);
    Write(u"libera/7/#soju.log"_s, "<dan> a bounced line\r\n", 10);
    const std::vector<SLogSearchResult> bounced = Search({u"bounced"_s, {}, {}, {}, {}});
    ASSERT_EQ(bounced.size(), 1U);
    EXPECT_EQ(bounced[0].network, u"libera/7"_s);
    EXPECT_EQ(bounced[0].window, u"#soju"_s);
}

// Lines across the pieces the threads share, a huge line among them, and a
// session record far behind its matches.
TEST_F(LogSearch, ManyPiecesKeepEveryLineOnceInOrder)
{
    // The only session record: the last matches get their day from millions of bytes further back.
    QByteArray log = "\r\nSession Start: 2025/01/02 03:04:05\r\n";
    int expected = 0;
    for (int i = 0; i < 60000; ++i) {
        log += "[01:02:03] <dave> line " + QByteArray::number(i) + " of padding text here";
        // 59999 / 997 is 60, so with i = 0 there are 61 marked lines; the huge line makes 62.
        if (i % 997 == 0) {
            log += " NEEDLE";
            ++expected;
        }
        log += "\r\n";
        // The match stands at the very end of a 3 MB line, while the offset reported must be that
        // of its stamp.
        if (i == 30000)
            log += "[01:02:03] " + QByteArray(3 * 1024 * 1024, 'x') + "needle\r\n";
    }
    ++expected;
    m_folder.Write(u"big.log"_s, log);
    const std::vector<SLogSearchResult> results = Search({u"needle"_s, u"big"_s, {}, {}, {}});
    ASSERT_EQ(static_cast<int>(results.size()), expected);
    // Strictly falling offsets prove the order and rule out a line found twice; the count above
    // rules out a lost one.
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_GT(results[i - 1].offset, results[i].offset);
    for (const SLogSearchResult& result : results) {
        EXPECT_EQ(result.date, QDate(2025, 1, 2));
        EXPECT_TRUE(log.mid(result.offset).startsWith("[01:02:03] "));
    }
}

// A line's day is its session's, a day later at each midnight passed; before
// any session record, the day of what follows (the first record, else the
// file's last change), a day earlier at each midnight passed going back.
TEST_F(LogSearch, LinesAreDatedByTheirSessionAndEachMidnight)
{
    // A line is 39 bytes with its stamp, so 1 << 20 gives 26214 lines, a little under a megabyte.
    // The text must not contain "mark".
    const auto filler = [](const char* stamp, qsizetype bytes) {
        return (QByteArray(stamp) + " <p> filler text of a piece\r\n").repeated(bytes / 40);
    };
    struct SCase {
        const char* name;
        QByteArray log;
        std::vector<int> days; // of March 2024, the marks in the order written
        QDateTime changed = {};
    };
    // A large step back in the clock is a midnight: 23:59:59 to 00:00:03 turns day 4 into 5. A
    // step of seconds, 10:00:05 to 10:00:02, is not. In the far case the second midnight shows
    // only in the filler (13:30 to 01:00), as the marks go from 00:20 to 02:00, so lines that do
    // not match count too. Without a record, the change time puts 00:00:07 on the 5th and
    // 23:59:58, one midnight back, on the 4th.
    const std::vector<SCase> cases{
        {"past midnight",
         "\r\nSession Start: 2024/03/04 23:00:00\r\n[23:59:59] <a> mark\r\n[00:00:03] <a> mark\r\n",
         {4, 5}},
        {"several midnights",
         "Session Start: 2024/03/04 22:00:00\r\n[23:59:59] <a> mark\r\n[00:00:03] <a> mark\r\n"
         "[13:00:00] <a> mark\r\n[23:59:58] <a> mark\r\n[00:00:01] <a> mark\r\n"
         "[10:00:00] <a> mark\r\n",
         {4, 5, 5, 5, 6, 6}},
        {"a session starting after midnight",
         "Session Start: 2024/03/04 23:00:00\r\n[23:59:50] <a> mark\r\n"
         "Session Close: 2024/03/04 23:59:55\r\n\r\nSession Start: 2024/03/05 00:00:10\r\n"
         "[00:00:12] <a> mark\r\n[23:00:00] <a> mark\r\n",
         {4, 5, 5}},
        {"clocks a few seconds apart",
         "Session Start: 2024/03/04 10:00:00\r\n[09:59:58] <a> mark\r\n[10:00:05] <a> mark\r\n"
         "[10:00:02] <a> mark\r\n",
         {4, 4, 4}},
        {"far from its record, pieces apart",
         "Session Start: 2024/03/04 23:00:00\r\n" + filler("[23:30:00]", 3 << 20) +
             "[23:59:59] <a> mark\r\n" + filler("[00:10:00]", 2 << 20) + "[00:20:00] <a> mark\r\n" +
             filler("[13:30:00]", 1 << 20) + filler("[01:00:00]", 1 << 20) +
             "[02:00:00] <a> mark\r\n",
         {4, 5, 6}},
        {"before the first record",
         "[23:59:59] <a> mark\r\n[00:00:03] <a> mark\r\n\r\nSession Start: 2024/03/05 00:00:05\r\n"
         "[00:00:06] <a> mark\r\n",
         {4, 5, 5}},
        {"without a record",
         "[23:59:58] <a> mark\r\n" + filler("[23:59:59]", 2 << 20) + "[00:00:07] <a> mark\r\n",
         {4, 5},
         QDateTime(QDate(2024, 3, 5), QTime(0, 0, 9))},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        m_folder.Write(u"dates.log"_s, test.log);
        if (test.changed.isValid()) {
            QFile file(m_folder.File(u"dates.log"_s));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(test.changed, QFileDevice::FileModificationTime));
        }
        std::vector<QDate> days;
        // The days are listed as written but results come last line first, hence the reverse walk.
        for (auto day = test.days.rbegin(); day != test.days.rend(); ++day)
            days.push_back(QDate(2024, 3, *day));
        std::vector<QDate> got;
        for (const SLogSearchResult& result : Search({u"mark"_s, u"dates"_s, {}, {}, {}}))
            got.push_back(result.date);
        EXPECT_EQ(got, days);
    }

    // The day filters go by the same days.
    m_folder.Write(u"dates.log"_s, cases[0].log);
    // Both lines belong to the session of March 4, the second past midnight. Filtering by the
    // session's day would give none for the first query and both for the second.
    const QDate fifth(2024, 3, 5);
    const std::vector<SLogSearchResult> from = Search({u"mark"_s, u"dates"_s, {}, fifth, {}});
    ASSERT_EQ(from.size(), 1U);
    EXPECT_EQ(from[0].time, QTime(0, 0, 3));
    const std::vector<SLogSearchResult> to =
        Search({u"mark"_s, u"dates"_s, {}, {}, fifth.addDays(-1)});
    ASSERT_EQ(to.size(), 1U);
    EXPECT_EQ(to[0].time, QTime(23, 59, 59));
}

// A log cut short, emptied, removed or grown while it is searched (as soon
// as its first line is found): never a crash; what was found stays with its
// day, the rest of the file is skipped, and nothing past the size it had
// when the search began is read.
TEST_F(LogSearch, ALogChangedWhileSearchedKeepsWhatWasFound)
{
    // Large enough that much of the file should still be unread when the first result triggers the
    // change.
    constexpr qsizetype kSize = 32 << 20;
    QByteArray log = "\r\nSession Start: 2024/03/04 12:00:00\r\n";
    // Maps each needle line's offset to its text and day. Sorted by offset, its last entry is the
    // result expected first.
    std::map<qint64, std::pair<QString, QDate>> marks;
    for (int i = 0; log.size() < kSize; ++i) {
        // The stamps drop from 20:00 to 06:00 at the half, which makes one midnight: March 4
        // becomes 5.
        const bool nextDay = log.size() > kSize / 2;
        const QByteArray stamp = nextDay ? "[06:00:00] " : "[20:00:00] ";
        if (i % 1000 != 0) {
            log += stamp + "<b> padding padding padding padding padding pad\r\n";
            continue;
        }
        const QByteArray text = "<a> needle " + QByteArray::number(i);
        marks[log.size()] = {QString::fromLatin1(text), QDate(2024, 3, nextDay ? 5 : 4)};
        log += stamp + text + "\r\n";
    }
    const QString path = m_folder.File(u"cut.log"_s);
    const auto resize = [](qint64 size) {
        return [size](const QString& file) { QFile::resize(file, size); };
    };
    // These lines are 28 bytes each. In an emptied file they start at multiples of 28, and the
    // only mark that low is at 38, so reporting one would fail the lookup in marks.
    const auto append = [](const QString& file) {
        QFile grown(file);
        if (grown.open(QIODevice::Append))
            grown.write(QByteArray("[07:00:00] <a> needle late\r\n").repeated(1000));
    };
    struct SCase {
        const char* name;
        std::function<void(const QString&)> change;
        // When bytes are lost, the number of marks found depends on how far the search had got, so
        // only the grown log has its count checked.
        bool everyMark;
    };
    const std::vector<SCase> cases{
        {"emptied", resize(0), false},
        {"cut to half", resize(kSize / 2), false},
        {"emptied and written again",
         [&](const QString& file) {
             QFile::resize(file, 0);
             append(file);
         },
         false},
        {"removed", [](const QString& file) { QFile::remove(file); }, false},
        {"grown", append, true},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        m_folder.Write(u"cut.log"_s, log);
        bool changed = false;
        const std::vector<SLogSearchResult> results =
            Search({u"needle"_s, u"cut"_s, {}, {}, {}}, [&](const SLogSearchResult&) {
                // The exchange lets only the first result change the file.
                if (!std::exchange(changed, true))
                    test.change(path);
            });
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0].offset, marks.rbegin()->first);
        if (test.everyMark) {
            EXPECT_EQ(results.size(), marks.size());
        }
        for (const SLogSearchResult& result : results) {
            const auto mark = marks.find(result.offset);
            ASSERT_NE(mark, marks.end()) << result.offset;
            EXPECT_EQ(result.line, mark->second.first);
            // The only session record is at the start of the log and may be gone by now, yet the
            // day must still be right.
            EXPECT_EQ(result.date, mark->second.second) << result.offset;
        }
    }
}

TEST_F(LogSearch, CancelStopsAtOnceAndNothingComesAfter)
{
    // Each line matches, so the search should be far from done when the first result wakes the
    // test.
    constexpr int kLines = 1000000;
    m_folder.Write(u"many.log"_s, QByteArray("[01:02:03] <dave> word\r\n").repeated(kLines));
    std::mutex mutex;
    std::condition_variable seen;
    int count = 0;
    bool done = false;
    CLogSearch search(m_folder.Path(), u"first"_s);
    search.Start(
        {u"word"_s, {}, {}, {}, {}},
        [&](const SLogSearchResult&) {
            std::lock_guard lock(mutex);
            ++count;
            seen.notify_all();
        },
        [&] { done = true; });
    {
        std::unique_lock lock(mutex);
        // Waits for a result so that Cancel meets a running search; the predicate covers one that
        // came before the wait. The block then frees the mutex, so a handler waiting for it can go
        // on.
        seen.wait(lock, [&] { return count > 0; });
    }
    search.Cancel();
    // Read without the mutex, which is correct only if no handler still runs once Cancel has
    // returned.
    const int atCancel = count;
    EXPECT_LT(atCancel, kLines);
    EXPECT_FALSE(done);
    // A new query replaces the old one; the old one's handler is not called.
    std::vector<SLogSearchResult> results;
    // No line of #tarvo.log contains "dave", so the new list must stay empty and count must not
    // move.
    search.Start({u"dave"_s, u"#tarvo"_s, {}, {}, {}},
                 [&](const SLogSearchResult& result) { results.push_back(result); });
    search.Wait();
    EXPECT_EQ(count, atCancel);
    EXPECT_TRUE(results.empty());
}

} // namespace
