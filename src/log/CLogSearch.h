#pragma once

#include <QDate>
#include <QTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// What to look for in every log. An empty text finds nothing; an empty
// window or nick, or a null date, does not filter.
struct SLogSearchQuery {
    QString text;
    QString window;
    QString nick;
    QDate from;
    QDate to;
};

// One matching line, at the log's wall-clock time: its stamp's time, or its
// session's when the log has no stamps; the day of its session record, a
// day later at each midnight passed, and before any record the day of what
// follows it (the first record, else the file's last change), a day earlier
// at each midnight passed going back (null for a line without a stamp
// there). Kept apart from any time zone, which would cost every thread a
// turn on the C library's zone lock.
struct SLogSearchResult {
    QString network;
    QString window;
    QDate date;
    QTime time;
    QString line;
    QString file;
    qint64 offset = 0;
};

// Searches every log file of the log folder, with no index: the files are
// read in pieces that several threads scan at once, each piece with a byte
// scan that only stops at a likely match or a formatting code. Results come
// newest first (the most recently written file first, each file from its
// end) as they are found. A file is searched as far as it reached when the
// search began; one cut short, removed or replaced meanwhile keeps what was
// found in it, and the rest of it is skipped.
class CLogSearch
{
public:
    // Called from a search thread, one call at a time, in result order.
    using ResultHandler = std::function<void(const SLogSearchResult&)>;
    using DoneHandler = std::function<void()>;

    // The first network logs into the log folder itself, each further one
    // into a folder named after it, and a bouncer's network into a folder
    // of its entry's ("ENTRY/ID", the network its results name).
    CLogSearch(QString logFolder, QString firstNetwork);
    ~CLogSearch();
    CLogSearch(const CLogSearch&) = delete;
    CLogSearch& operator=(const CLogSearch&) = delete;

    // Cancels a search still running first. onDone runs once the search
    // ended whole; never after Cancel.
    void Start(const SLogSearchQuery& query, ResultHandler onResult, DoneHandler onDone = {});

    // Returns once no handler runs any more and none will.
    void Cancel();

    // Waits for the running search to end.
    void Wait();

private:
    struct SRun;

    QString m_logFolder;
    QString m_firstNetwork;
    std::shared_ptr<SRun> m_run;
    std::vector<std::thread> m_threads;
};
