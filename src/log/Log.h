#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTime>

// One log file per window name in the log folder inside the program folder.
// Every write opens, appends and closes the file, so a log moved or removed
// while Tarvo runs is made again at its name; every failure is silent and
// the next write tries again. Outside a CLogBatch each record is written at
// once; inside one, records wait and are written before anything is shown.

// The ten characters \ / ? * : | " ' < > become "_".
QString CleanLogFileName(const QString& fileName);

// program folder + "/" + LogDirectory: the first network's logs, and each
// further network's in a folder of it named after the network.
QString LogFolder();

// program folder + "/" + LogDirectory + "/" + the cleaned file name; with a
// folder (a further network's name, or "ENTRY/ID" for a bouncer's network),
// inside that folder of the log folder.
QString LogFilePath(const QString& fileName, const QString& folder = QString());

// "[hh:mm:ss] " when LogTimestamps is on, the text with every control but
// tab and the IRC formatting codes written as "?", then CR LF.
QString LineRecord(const QTime& time, const QString& text);

// "\r\nSession Start: yyyy/mm/dd hh:mm:ss\r\n" or "Session Close: ...\r\n".
QString SessionRecord(const QString& word, const QDateTime& now);

// Whether a record, its line end left off, is a session record as
// SessionRecord writes it; for a Start record, its day and time too.
bool ParseSessionRecord(QByteArrayView record, QDate* startDay, QTime* startTime);

// Whether a midnight passed between two stamped lines of one log, given as
// seconds of the day: the later line's clock is more than half a day
// behind. A few seconds back are one clock ahead of another, not a day.
constexpr bool PassesMidnight(int earlierSeconds, int laterSeconds)
{
    return earlierSeconds - laterSeconds > 12 * 60 * 60;
}

// Appends text converted to Codepage, unless Logging is off. A record of any
// length is written whole.
void AppendToLog(const QString& fileName, const QString& text, const QString& folder = QString());

void WriteLogLine(const QTime& time, const QString& text, const QString& fileName,
                  const QString& folder = QString());

// While one is alive, records are gathered per file; when the outermost one
// ends, each file gets its records in one write. A burst of server lines
// then costs one open, write and close per window instead of per line.
class CLogBatch
{
public:
    CLogBatch();
    ~CLogBatch();
    CLogBatch(const CLogBatch&) = delete;
    CLogBatch& operator=(const CLogBatch&) = delete;
};

// Writes every gathered record now. Anything that shows a line or answers
// the server calls it first, so no shown or answered line is only in memory.
void FlushLogs();
