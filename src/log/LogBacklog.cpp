#include "LogBacklog.h"

#include "CSettings.h"
#include "Codepage.h"
#include "Log.h"
#include "LogFileRead.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr qsizetype kBlockBytes = 64 * 1024;
// A longer run without a line end is damage (a crash can leave zeros):
// nothing before it is read.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// However the end of a file looks, reading it stays bounded.
constexpr qint64 kMaxScanBytes = 8 * 1024 * 1024;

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

int Seconds(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 1000;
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
        raw.session = ParseSessionRecord(bytes, &raw.sessionDay, &raw.sessionStart);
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

    // Oldest first; a line without its own time takes its session's start,
    // and the session's day goes forward at each midnight passed.
    std::vector<SBacklogLine> result;
    result.reserve(static_cast<std::size_t>(lines));
    QTime sessionStart;
    QDate day;
    QTime earlier;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->session) {
            // A Close record leaves the day as it is.
            if (record->sessionStart.isValid()) {
                sessionStart = earlier = record->sessionStart;
                day = record->sessionDay;
            }
            continue;
        }
        QTime time = StampTime(record->bytes);
        const bool stamped = time.isValid();
        QByteArray text = record->bytes;
        if (stamped) {
            text.remove(0, 11);
            if (earlier.isValid() && PassesMidnight(Seconds(earlier), Seconds(time)))
                day = day.addDays(1);
            earlier = time;
        } else {
            time = sessionStart;
        }
        result.push_back({time, day, stamped, DecodeFromCodepage(codepage, text)});
    }

    // Lines before any session record read take their day from what comes
    // after them (the file's last change, for the newest), a day earlier at
    // each midnight passed going back.
    const auto firstDated = std::find_if(
        result.begin(), result.end(), [](const SBacklogLine& line) { return line.date.isValid(); });
    const QDateTime next = firstDated != result.end()
                               ? QDateTime(firstDated->date, firstDated->time)
                               : QDateTime::fromSecsSinceEpoch(info.st_mtime);
    day = next.date();
    QTime later = next.time();
    for (auto line = std::make_reverse_iterator(firstDated); line != result.rend(); ++line) {
        if (!line->stamped)
            continue;
        if (PassesMidnight(Seconds(line->time), Seconds(later)))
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
