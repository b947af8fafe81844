#include "CLogSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <sys/resource.h>

// A search of 1000 MiB of logs, cached by the system, laid out two ways: in
// 100 files of 10 MiB (a session each) and as one log holding one session.
// For each, the time to the first result and to the last, and the CPU time
// of the search; the 100 files also against grep -r -i -F over them in the
// same run. The generation is not timed.
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kFiles = 100;
constexpr qint64 kFileSize = 10 * 1024 * 1024;
// Rare: in five places of the 1000 MiB. Common: in every piece the search
// cuts a log into, which is what a far session record makes dear.
constexpr QByteArrayView kWord = "Quetzalcoatl";
constexpr QByteArrayView kCommonWord = "Tlaloc";

// Ordinary chat, one line in a hundred with formatting codes, the rare word
// in a few parts only and the common one every 10 000 lines. Each part is 10 MiB: its own file, or
// the next part of one log.
bool Generate(const QString& folder, bool oneLog)
{
    static const char* const kWords[] = {"the",    "a",     "channel",  "server", "hello",
                                         "build",  "qt",    "works",    "again",  "patch",
                                         "merged", "lunch", "tomorrow", "thanks", "anyone"};
    std::mt19937 random(7);
    QDir(folder).mkpath(u"net2"_s);
    QFile file;
    for (int f = 0; f < kFiles; ++f) {
        if (!oneLog || f == 0) {
            const QString name = oneLog ? u"#one.log"_s
                                        : (f % 4 == 0 ? u"net2/#chan"_s : u"#chan"_s) +
                                              QString::number(f) + u".log"_s;
            file.close();
            file.setFileName(folder + u'/' + name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        QByteArray bytes;
        bytes.reserve(kFileSize + 1024);
        if (!oneLog || f == 0)
            bytes += "\r\nSession Start: 2025/06/01 00:00:00\r\n";
        int line = 0;
        while (bytes.size() < kFileSize) {
            const int second = line % 86400;
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", second / 3600, second / 60 % 60,
                          second % 60);
            bytes += stamp;
            bytes += "<nick" + QByteArray::number(int(random() % 50)) + "> ";
            if (random() % 100 == 0)
                bytes += "\x02"
                         "bold\x02 \x03"
                         "04red\x03 ";
            const int words = 4 + int(random() % 14);
            for (int w = 0; w < words; ++w) {
                bytes += kWords[random() % std::size(kWords)];
                bytes += ' ';
            }
            if (f % 20 == 3 && line == 50000)
                bytes += kWord.toByteArray() + " said so";
            if (line % 10000 == 5000)
                bytes += kCommonWord.toByteArray() + " again";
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
    double cpu = -1;
    int results = 0;
};

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

STimes TimeSearch(const QString& folder, QByteArrayView word)
{
    CLogSearch search(folder, u"net1"_s);
    QElapsedTimer timer;
    const double cpu = CpuSeconds();
    std::atomic<qint64> first{-1};
    std::atomic<int> results{0};
    timer.start();
    search.Start({QString::fromLatin1(word).toUpper(), {}, {}, {}, {}},
                 [&](const SLogSearchResult&) {
                     qint64 none = -1;
                     first.compare_exchange_strong(none, timer.nsecsElapsed());
                     ++results;
                 });
    search.Wait();
    const qint64 last = timer.nsecsElapsed();
    return {first.load() / 1e9, last / 1e9, CpuSeconds() - cpu, results.load()};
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

// The median of three searches, by the time to the last result.
STimes MedianSearch(const QString& folder, QByteArrayView word)
{
    std::vector<STimes> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(TimeSearch(folder, word));
    std::sort(runs.begin(), runs.end(),
              [](const STimes& a, const STimes& b) { return a.last < b.last; });
    return runs[1];
}

void PrintTimes(const char* layout, const STimes& times)
{
    std::printf("  %s: first result %.3f s, last %.3f s, CPU %.3f s, %d results\n", layout,
                times.first, times.last, times.cpu, times.results);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir files;
    QTemporaryDir oneLog;
    std::printf("Generating %d logs of %lld MiB, and the same as one log...\n", kFiles,
                kFileSize >> 20);
    std::fflush(stdout);
    if (!files.isValid() || !oneLog.isValid() || !Generate(files.path(), false) ||
        !Generate(oneLog.path(), true)) {
        std::printf("The logs could not be written\n");
        return 1;
    }
    WarmCache(files.path());
    std::vector<double> greps;
    int grepLines = 0;
    for (int i = 0; i < 3; ++i)
        greps.push_back(TimeGrep(files.path(), &grepLines));
    std::sort(greps.begin(), greps.end());
    const STimes rare = MedianSearch(files.path(), kWord);
    const STimes many = MedianSearch(files.path(), kCommonWord);
    WarmCache(oneLog.path());
    const STimes one = MedianSearch(oneLog.path(), kCommonWord);
    std::printf("Search of %lld MiB (warm cache), median of 3:\n", kFiles * kFileSize >> 20);
    PrintTimes("a rare word in 100 files of 10 MiB", rare);
    std::printf("  grep -r -i -F over the 100 files: %.3f s, %d lines\n", greps[1], grepLines);
    std::printf("  Tarvo is %.1fx as fast as grep (targets: first < 0.1 s, last < 1 s)\n",
                greps[1] / rare.last);
    PrintTimes("a word in every piece, 100 files of 10 MiB", many);
    PrintTimes("a word in every piece, one log in one session", one);
    std::printf("  one log takes %.2fx the time of 100 files (target: under 2x)\n",
                one.last / many.last);
    return 0;
}
