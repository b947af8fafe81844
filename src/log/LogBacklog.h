#pragma once

#include <QString>
#include <QDate>
#include <QTime>

#include <vector>

// The last lines of a window's log, read from the file's end backward so
// that a log of any size costs no more than its end.

struct SBacklogLine {
    // From the line's own "[hh:mm:ss] ", else from its session's start
    // record when that was read; invalid when neither is known.
    QTime time;
    // The day of the line's session, a day later past midnight; null
    // before any session record.
    QDate date;
    // The time is the line's own, not its session's.
    bool stamped = false;
    QString text;
};

// At most count lines of the file at path, oldest first, decoded from
// codepage. Session records and empty lines are not lines of the window; a
// missing, unreadable or odd file (a link, a pipe) gives none.
std::vector<SBacklogLine> ReadLogTail(const QString& path, int count, int codepage);

// The same for a window's log file as LogFilePath names it, in Codepage.
std::vector<SBacklogLine> ReadBacklog(const QString& fileName, const QString& folder, int count);
