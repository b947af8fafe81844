#include "CLogSearch.h"

#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDir>

#include <gtest/gtest.h>

#include <condition_variable>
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

    void Write(const QString& name, const QByteArray& bytes, int age)
    {
        m_folder.Write(name, bytes);
        // The age orders the files: a smaller one was written later.
        const struct utimbuf times {
            1000000 - age, 1000000 - age
        };
        ::utime(QFile::encodeName(m_folder.File(name)).constData(), &times);
    }

    std::vector<SLogSearchResult> Search(const SLogSearchQuery& query)
    {
        std::vector<SLogSearchResult> results;
        bool done = false;
        CLogSearch search(m_folder.Path(), u"first"_s);
        search.Start(
            query, [&](const SLogSearchResult& result) { results.push_back(result); },
            [&] { done = true; });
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
    EXPECT_EQ(results[0].network, u"first"_s);
    EXPECT_EQ(results[0].window, u"#tarvo"_s);
    EXPECT_EQ(results[0].date, QDate(2024, 3, 5));
    EXPECT_EQ(results[0].time, QTime(8, 0, 2));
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
    QByteArray log = "\r\nSession Start: 2025/01/02 03:04:05\r\n";
    int expected = 0;
    for (int i = 0; i < 60000; ++i) {
        log += "[01:02:03] <dave> line " + QByteArray::number(i) + " of padding text here";
        if (i % 997 == 0) {
            log += " NEEDLE";
            ++expected;
        }
        log += "\r\n";
        if (i == 30000)
            log += "[01:02:03] " + QByteArray(3 * 1024 * 1024, 'x') + "needle\r\n";
    }
    ++expected;
    m_folder.Write(u"big.log"_s, log);
    const std::vector<SLogSearchResult> results = Search({u"needle"_s, u"big"_s, {}, {}, {}});
    ASSERT_EQ(static_cast<int>(results.size()), expected);
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_GT(results[i - 1].offset, results[i].offset);
    for (const SLogSearchResult& result : results) {
        EXPECT_EQ(result.date, QDate(2025, 1, 2));
        EXPECT_TRUE(log.mid(result.offset).startsWith("[01:02:03] "));
    }
}

TEST_F(LogSearch, CancelStopsAtOnceAndNothingComesAfter)
{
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
        seen.wait(lock, [&] { return count > 0; });
    }
    search.Cancel();
    const int atCancel = count;
    EXPECT_LT(atCancel, kLines);
    EXPECT_FALSE(done);
    // A new query replaces the old one; the old one's handler is not called.
    std::vector<SLogSearchResult> results;
    search.Start({u"dave"_s, u"#tarvo"_s, {}, {}, {}},
                 [&](const SLogSearchResult& result) { results.push_back(result); });
    search.Wait();
    EXPECT_EQ(count, atCancel);
    EXPECT_TRUE(results.empty());
}

} // namespace
