/*
 * Writes about 1 GB of made-up logs into a temporary folder, reads them once so that the disk
 * plays no part, then times CLogSearch and grep on the same folder in turn, three times. Both look
 * for a word that occurs in five lines only, so the printed counts show whether the two agree. The
 * medians and their ratio go to stdout; the exit code is 1 only when the logs could not be
 * written.
 */
#include "CLogSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <random>

// A search of 1 GB of logs in 100 files, cached by the system: the time to
// the first result and to the last, against grep -r -i -F over the same
// files in the same run. The generation is not timed.
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kFiles = 100;
constexpr qint64 kFileSize = 10 * 1000 * 1000;
constexpr QByteArrayView kWord = "Quetzalcoatl";

// Ordinary chat, one line in a hundred with formatting codes, and the word
// in a few files only.
bool Generate(const QString& folder)
{
    static const char* const kWords[] = {"the",    "a",     "channel",  "server", "hello",
                                         "build",  "qt",    "works",    "again",  "patch",
                                         "merged", "lunch", "tomorrow", "thanks", "anyone"};
    // The fixed seed gives the same logs on every run, so figures from different runs can be
    // compared.
    std::mt19937 random(7);
    QDir(folder).mkpath(u"net2"_s);
    for (int f = 0; f < kFiles; ++f) {
        // Files 0, 4, 8 and so on go one folder deeper, 25 of the 100. WarmCache() has one glob
        // for each of the two depths.
        const QString name =
            (f % 4 == 0 ? u"net2/#chan"_s : u"#chan"_s) + QString::number(f) + u".log"_s;
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes;
        // The size is checked only between lines, so the last one may run past kFileSize; the
        // spare 1024 bytes hold it without another allocation.
        bytes.reserve(kFileSize + 1024);
        bytes += "\r\nSession Start: 2025/06/01 00:00:00\r\n";
        int line = 0;
        while (bytes.size() < kFileSize) {
            const int second = line % 86400;
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", second / 3600, second / 60 % 60,
                          second % 60);
            bytes += stamp;
            bytes += "<nick" + QByteArray::number(int(random() % 50)) + "> ";
            // The literals are split because a hex escape takes every hex digit after it:
            // "\x02bold" would read the b as part of the code.
            if (random() % 100 == 0)
                bytes += "\x02"
                         "bold\x02 \x03"
                         "04red\x03 ";
            const int words = 4 + int(random() % 14);
            for (int w = 0; w < words; ++w) {
                bytes += kWords[random() % std::size(kWords)];
                bytes += ' ';
            }
            // True for files 3, 23, 43, 63 and 83, once in each. A line is at most 190 bytes
            // without the word, so 50000 lines take 9.5 MB and the line is reached before the file
            // is full.
            if (f % 20 == 3 && line == 50000)
                bytes += kWord.toByteArray() + " said so";
            bytes += "\r\n";
            ++line;
        }
        if (file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

void WarmCache(const QString& folder)
{
    QProcess cat;
    // The folder is passed as $0 and quoted, so the shell does not split or expand its path; only
    // the stars outside the quotes are expanded.
    cat.start(u"sh"_s, {u"-c"_s, u"cat \"$0\"/*.log \"$0\"/*/*.log > /dev/null"_s, folder});
    cat.waitForFinished(-1);
}

struct STimes {
    double first = -1;
    double last = -1;
    int results = 0;
};

STimes TimeSearch(const QString& folder)
{
    CLogSearch search(folder, u"net1"_s);
    QElapsedTimer timer;
    std::atomic<qint64> first{-1};
    std::atomic<int> results{0};
    timer.start();
    // The word is asked for in capitals while the logs hold it in mixed case, so it is found only
    // by a search that ignores case, as grep does with -i.
    search.Start({QString::fromLatin1(kWord).toUpper(), {}, {}, {}, {}},
                 [&](const SLogSearchResult&) {
                     // The exchange succeeds only while first is still -1, so later results leave
                     // the time of the first alone. Both counters are atomic, so results may
                     // arrive on several threads.
                     qint64 none = -1;
                     first.compare_exchange_strong(none, timer.nsecsElapsed());
                     ++results;
                 });
    // The callback refers to locals of this function, so the search must be over before they are
    // read and go out of scope.
    search.Wait();
    const qint64 last = timer.nsecsElapsed();
    return {first.load() / 1e9, last / 1e9, results.load()};
}

double TimeGrep(const QString& folder, int* lines)
{
    QProcess grep;
    QElapsedTimer timer;
    timer.start();
    grep.start(u"grep"_s, {u"-r"_s, u"-i"_s, u"-F"_s, QString::fromLatin1(kWord), folder});
    grep.waitForFinished(-1);
    // The time includes starting the grep process; counting its output lines comes after the clock
    // has stopped.
    const double seconds = timer.nsecsElapsed() / 1e9;
    *lines = int(grep.readAllStandardOutput().count('\n'));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("Generating %d logs of %lld MB...\n", kFiles, kFileSize / 1000000);
    std::fflush(stdout);
    if (!folder.isValid() || !Generate(folder.path())) {
        std::printf("The logs could not be written\n");
        return 1;
    }
    WarmCache(folder.path());
    // The median of three runs of each.
    std::vector<STimes> runs;
    std::vector<double> greps;
    int grepLines = 0;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(TimeSearch(folder.path()));
        greps.push_back(TimeGrep(folder.path(), &grepLines));
    }
    // Ordered by the time of the last result, so the first-result time printed is the one from
    // that same run, not a median of its own.
    std::sort(runs.begin(), runs.end(),
              [](const STimes& a, const STimes& b) { return a.last < b.last; });
    std::sort(greps.begin(), greps.end());
    const STimes& median = runs[1];
    std::printf("Search of 1 GB in %d files (warm cache), median of 3:\n", kFiles);
    std::printf("  Tarvo: first result %.3f s, last %.3f s, %d results\n", median.first,
                median.last, median.results);
    std::printf("  grep -r -i -F: %.3f s, %d lines\n", greps[1], grepLines);
    // With grep at 2.0 s and the search at 0.5 s this prints 4.0x.
    std::printf("  Tarvo is %.1fx as fast as grep (targets: first < 0.1 s, last < 1 s)\n",
                greps[1] / median.last);
    return 0;
}
