#include "LogBacklog.h"

#include "Codepage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// The backlog a window opens with, read from the end of a 2 GB log. The log
// is sparse: its first 2 GB are a hole, then the last lines are written.
int main()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("#big.log"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(2) << 30) ||
            !file.seek(file.size())) {
            std::printf("backlog: could not make the 2 GB log\n");
            return 1;
        }
        for (int i = 0; i < 10000; ++i)
            file.write("[12:34:56] <someone> a line of an ordinary length, number " +
                       QByteArray::number(i) + "\r\n");
    }
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<SBacklogLine> lines = ReadLogTail(path, 100, kCodepageUtf8);
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (lines.size() != 100)
            std::printf("backlog: %zu lines read instead of 100\n", lines.size());
    }
    std::sort(runs.begin(), runs.end());
    std::printf("backlog: 100 lines from a 2 GB log %.2f ms (median of %zu, target < 10)\n",
                runs[runs.size() / 2], runs.size());
    return 0;
}
