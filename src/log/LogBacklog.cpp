#include "LogBacklog.h"

#include "CSettings.h"
#include "Codepage.h"
#include "Log.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBlockBytes = 64 * 1024;
// A longer run without a line end is damage (a crash can leave zeros):
// nothing before it is read.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// However the end of a file looks, reading it stays bounded.
constexpr qint64 kMaxScanBytes = 8 * 1024 * 1024;

class CFileDescriptor
{
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool ReadAt(int fd, char* data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, static_cast<std::size_t>(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int TwoDigitsAt(QByteArrayView bytes, qsizetype at)
{
    return (bytes[at] - '0') * 10 + (bytes[at + 1] - '0');
}

// "[hh:mm:ss] " at the start of a record, as LineRecord writes it.
QTime StampTime(QByteArrayView line)
{
    if (line.size() < 11 || line[0] != '[' || line[3] != ':' || line[6] != ':' || line[9] != ']' ||
        line[10] != ' ')
        return {};
    for (const qsizetype at : {1, 2, 4, 5, 7, 8}) {
        if (!IsDigit(line[at]))
            return {};
    }
    return QTime(TwoDigitsAt(line, 1), TwoDigitsAt(line, 4), TwoDigitsAt(line, 7));
}

// "Session Start: yyyy/mm/dd hh:mm:ss" and "Session Close: ...", as
// SessionRecord writes them; start is the time of a Start record.
bool IsSessionRecord(QByteArrayView line, QTime* start, QDate* day)
{
    constexpr QByteArrayView kStart("Session Start: ");
    constexpr QByteArrayView kClose("Session Close: ");
    const bool isStart = line.startsWith(kStart);
    if ((!isStart && !line.startsWith(kClose)) || line.size() != kStart.size() + 19)
        return false;
    const QByteArrayView when = line.sliced(kStart.size());
    for (qsizetype at = 0; at < when.size(); ++at) {
        const char expected = at == 4 || at == 7     ? '/'
                              : at == 10             ? ' '
                              : at == 13 || at == 16 ? ':'
                                                     : '0';
        if (expected == '0' ? !IsDigit(when[at]) : when[at] != expected)
            return false;
    }
    if (isStart) {
        *start = QTime(TwoDigitsAt(when, 11), TwoDigitsAt(when, 14), TwoDigitsAt(when, 17));
        *day = QDate(TwoDigitsAt(when, 0) * 100 + TwoDigitsAt(when, 2), TwoDigitsAt(when, 5),
                     TwoDigitsAt(when, 8));
    }
    return true;
}

struct SRawRecord {
    QByteArray bytes;
    bool session = false;
    QTime sessionStart;
    QDate sessionDay;
};

} // namespace

std::vector<SBacklogLine> ReadLogTail(const QString& path, int count, int codepage)
{
    if (count <= 0)
        return {};
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        return {};
    // A planted link or a pipe at the log's name is not read: a pipe would
    // block, a link could lead anywhere.
    const CFileDescriptor file(
        ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {
    };
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};

    // Records newest first; lines count only records that are lines.
    std::vector<SRawRecord> records;
    int lines = 0;
    QByteArray carry; // the start of the newest record not yet whole
    qint64 position = info.st_size;
    const qint64 stop = std::max<qint64>(0, position - kMaxScanBytes);
    const auto takeOne = [&](QByteArrayView piece) {
        QByteArray bytes = piece.toByteArray();
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        SRawRecord raw;
        raw.session = IsSessionRecord(bytes, &raw.sessionStart, &raw.sessionDay);
        if ((!raw.session && bytes.isEmpty()) || lines >= count)
            return;
        if (!raw.session)
            ++lines;
        raw.bytes = std::move(bytes);
        records.push_back(std::move(raw));
    };
    // The logger never writes a zero: zeros are what a crash left, and
    // they end the record cut there.
    const auto take = [&](QByteArrayView record) {
        for (qsizetype zero = record.lastIndexOf('\0'); zero >= 0;
             zero = record.lastIndexOf('\0')) {
            takeOne(record.sliced(zero + 1));
            record = record.first(zero);
        }
        takeOne(record);
    };
    while (position > stop && lines < count) {
        const qsizetype size =
            static_cast<qsizetype>(std::min<qint64>(kBlockBytes, position - stop));
        position -= size;
        QByteArray block(size, Qt::Uninitialized);
        if (!ReadAt(file.Get(), block.data(), size, position))
            return {};
        block.append(carry);
        qsizetype end = block.size();
        for (qsizetype lf = block.lastIndexOf('\n', end - 1);
             lf >= 0 && lines<count; lf = lf> 0 ? block.lastIndexOf('\n', lf - 1) : -1) {
            take(QByteArrayView(block).sliced(lf + 1, end - lf - 1));
            end = lf;
        }
        carry = block.left(end);
        if (carry.size() > kMaxLineBytes) {
            const qsizetype zero = carry.lastIndexOf('\0');
            if (zero >= 0)
                takeOne(QByteArrayView(carry).sliced(zero + 1));
            carry.clear();
            break;
        }
    }
    if (position == 0 && lines < count)
        take(carry);

    // Oldest first; a line without its own time takes its session's start.
    std::vector<SBacklogLine> result;
    result.reserve(static_cast<std::size_t>(lines));
    QTime sessionStart;
    QDate sessionDay;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->session) {
            sessionStart = record->sessionStart;
            sessionDay = record->sessionDay;
            continue;
        }
        QTime time = StampTime(record->bytes);
        const bool stamped = time.isValid();
        QByteArray text = record->bytes;
        if (stamped)
            text.remove(0, 11);
        else
            time = sessionStart;
        // A session that went past midnight stamps its next day's lines
        // earlier than its start.
        const QDate day =
            sessionDay.isValid() && stamped && sessionStart.isValid() && time < sessionStart
                ? sessionDay.addDays(1)
                : sessionDay;
        result.push_back({time, day, stamped, DecodeFromCodepage(codepage, text)});
    }

    // Lines before any session record read take their day from what comes
    // after them (the file's last change, for the newest), a day earlier at
    // each midnight passed going back. A few seconds the other way are one
    // clock ahead of another, not a day.
    const auto firstDated = std::find_if(
        result.begin(), result.end(), [](const SBacklogLine& line) { return line.date.isValid(); });
    const QDateTime next = firstDated != result.end()
                               ? QDateTime(firstDated->date, firstDated->time)
                               : QDateTime::fromSecsSinceEpoch(info.st_mtime);
    QDate day = next.date();
    QTime later = next.time();
    constexpr int kHalfDay = 12 * 60 * 60;
    for (auto line = std::make_reverse_iterator(firstDated); line != result.rend(); ++line) {
        if (!line->stamped)
            continue;
        if (line->time.secsTo(later) < -kHalfDay)
            day = day.addDays(-1);
        line->date = day;
        later = line->time;
    }
    return result;
}

std::vector<SBacklogLine> ReadBacklog(const QString& fileName, const QString& folder, int count)
{
    return ReadLogTail(LogFilePath(fileName, folder), count, theSettings.Codepage);
}
