#include "Log.h"

#include "CSettings.h"
#include "Codepage.h"
#include "ProgramFolder.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <initializer_list>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Logs hold private conversations: only the owner may read them.
constexpr mode_t kLogFileMode = 0600;
constexpr mode_t kLogFolderMode = 0700;

QString LogFolderPath()
{
    return ProgramFolder() + u'/' + theSettings.LogDirectory;
}

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// mkdir -p; each part that already exists is fine, any other failure ends it.
void CreateFolderWithParents(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), kLogFolderMode) != 0 && errno != EEXIST)
            return;
    }
    ::mkdir(path.constData(), kLogFolderMode);
}

// Every character but the C0 and C1 controls and DEL (a terminal acts on
// U+009B as on ESC [); of those, tab and the IRC formatting codes (bold,
// colour, reset, reverse, italic, underline).
constexpr bool IsLoggedAsIs(char16_t c)
{
    if (c >= 0x20)
        return c < 0x7f || c > 0x9f;
    return c == 0x09 || c == 0x02 || c == 0x03 || c == 0x0f || c == 0x16 || c == 0x1d || c == 0x1f;
}

// U+0080 to U+009F in UTF-8: C2 followed by 80 to 9F.
bool IsUtf8C1(const QByteArray& bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes.at(at)) == 0xc2 && at + 1 < bytes.size() &&
           static_cast<unsigned char>(bytes.at(at + 1)) <= 0x9f;
}

// A link planted at the log's name is not followed: the record is lost.
int OpenForAppend(const QByteArray& path)
{
    int fd;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                    kLogFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The path of the last file written, rebuilt only when the name, the folder
// or the setting changes: a flood writes line after line to one file.
const QByteArray& EncodedLogPath(const QString& fileName, const QString& folder)
{
    struct SLastPath {
        QString programFolder;
        QString logDirectory;
        QString fileName;
        QString folder;
        QByteArray path;
    };
    thread_local SLastPath last;
    if (last.path.isEmpty() || last.fileName != fileName || last.folder != folder ||
        last.logDirectory != theSettings.LogDirectory || last.programFolder != ProgramFolder()) {
        last.path = QFile::encodeName(LogFilePath(fileName, folder));
        last.fileName = fileName;
        last.folder = folder;
        last.logDirectory = theSettings.LogDirectory;
        last.programFolder = ProgramFolder();
    }
    return last.path;
}

// "[hh:mm:ss] ", digit by digit: this runs for every line a window shows.
constexpr qsizetype kStampSize = 11;
std::array<char, kStampSize> Stamp(const QTime& time)
{
    const auto digit = [](int value) { return char('0' + value); };
    const int hour = time.hour();
    const int minute = time.minute();
    const int second = time.second();
    return {'[',
            digit(hour / 10),
            digit(hour % 10),
            ':',
            digit(minute / 10),
            digit(minute % 10),
            ':',
            digit(second / 10),
            digit(second % 10),
            ']',
            ' '};
}

// Opening first keeps the common case at one system call; the folder is
// made only when it is missing.
void WriteToFile(const QByteArray& path, QByteArrayView bytes)
{
    int fd = OpenForAppend(path);
    if (fd < 0 && errno == ENOENT) {
        CreateFolderWithParents(path.left(path.lastIndexOf('/')));
        fd = OpenForAppend(path);
    }
    if (fd < 0)
        return;
    WriteAll(fd, bytes.data(), static_cast<std::size_t>(bytes.size()));
    ::close(fd);
}

// Records waiting for the end of a batch, per file in arrival order. Logs
// are written from the UI thread only.
struct SPendingLog {
    QByteArray path;
    QByteArray bytes;
};
struct SLogBatchState {
    int depth = 0;
    std::vector<SPendingLog> files;
    qsizetype bytes = 0;
};

SLogBatchState& Batch()
{
    thread_local SLogBatchState state;
    return state;
}

// A long burst is written in parts rather than held whole.
constexpr qsizetype kMaxPendingBytes = 1024 * 1024;

// Outside a batch the record is written now; inside one its pieces join the
// file's waiting bytes.
void PutRecord(const QByteArray& path, std::initializer_list<QByteArrayView> pieces)
{
    SLogBatchState& batch = Batch();
    if (batch.depth == 0) {
        QByteArray record;
        for (const QByteArrayView piece : pieces)
            record.append(piece);
        WriteToFile(path, record);
        return;
    }
    SPendingLog* pending = nullptr;
    for (SPendingLog& file : batch.files) {
        if (file.path == path) {
            pending = &file;
            break;
        }
    }
    if (!pending)
        pending = &batch.files.emplace_back(SPendingLog{path, {}});
    for (const QByteArrayView piece : pieces) {
        pending->bytes.append(piece);
        batch.bytes += piece.size();
    }
    if (batch.bytes >= kMaxPendingBytes)
        FlushLogs();
}

} // namespace

QString LogFolder()
{
    return LogFolderPath();
}

QString CleanLogFileName(const QString& fileName)
{
    static const QString kReserved = u"\\/?*:|\"'<>"_s;
    QString cleaned = fileName;
    for (QChar& c : cleaned) {
        if (kReserved.contains(c))
            c = u'_';
    }
    return cleaned;
}

QString LogFilePath(const QString& fileName, const QString& folder)
{
    // Each part of a folder is one plain name inside the log folder, never
    // a way out of it.
    QStringList parts = folder.split(u'/');
    for (QString& part : parts) {
        part = CleanLogFileName(part);
        if (part.isEmpty() || part.startsWith(u'.'))
            return LogFolderPath() + u'/' + CleanLogFileName(fileName);
    }
    return LogFolderPath() + u'/' + parts.join(u'/') + u'/' + CleanLogFileName(fileName);
}

QString LineRecord(const QTime& time, const QString& text)
{
    // Built in place: this runs for every line a window shows.
    QString record;
    record.reserve(text.size() + 13);
    if (theSettings.LogTimestamps != 0) {
        const std::array<char, kStampSize> stamp = Stamp(time);
        record.append(QLatin1StringView(stamp.data(), stamp.size()));
    }
    // Controls become "?" on the way in, so that cat or tail -f of a log
    // never runs a terminal escape a channel member sent.
    const qsizetype start = record.size();
    record.resize(start + text.size());
    char16_t* out = reinterpret_cast<char16_t*>(record.data()) + start;
    for (const QChar c : text)
        *out++ = IsLoggedAsIs(c.unicode()) ? c.unicode() : u'?';
    record.append(u"\r\n");
    return record;
}

QString SessionRecord(const QString& word, const QDateTime& now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    const QString separator = word == u"Start"_s ? u"\r\n"_s : QString();
    return separator + u"Session "_s + word + u": "_s +
           QString::number(date.year()).rightJustified(4, u'0') + u'/' + TwoDigits(date.month()) +
           u'/' + TwoDigits(date.day()) + u' ' + TwoDigits(time.hour()) + u':' +
           TwoDigits(time.minute()) + u':' + TwoDigits(time.second()) + u"\r\n"_s;
}

bool ParseSessionRecord(QByteArrayView record, QDate* startDay, QTime* startTime)
{
    constexpr QByteArrayView kStart("Session Start: ");
    constexpr QByteArrayView kClose("Session Close: ");
    const bool isStart = record.startsWith(kStart);
    if ((!isStart && !record.startsWith(kClose)) || record.size() != kStart.size() + 19)
        return false;
    const QByteArrayView when = record.sliced(kStart.size());
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (qsizetype at = 0; at < when.size(); ++at) {
        const char expected = at == 4 || at == 7     ? '/'
                              : at == 10             ? ' '
                              : at == 13 || at == 16 ? ':'
                                                     : '0';
        if (expected == '0' ? !isDigit(when[at]) : when[at] != expected)
            return false;
    }
    if (isStart) {
        const auto number = [&](qsizetype at) {
            return (when[at] - '0') * 10 + (when[at + 1] - '0');
        };
        *startTime = QTime(number(11), number(14), number(17));
        *startDay = QDate(number(0) * 100 + number(2), number(5), number(8));
    }
    return true;
}

void AppendToLog(const QString& fileName, const QString& text, const QString& folder)
{
    if (theSettings.Logging == 0)
        return;
    const QByteArray& path = EncodedLogPath(fileName, folder);
    // The system would cut the name at a zero and write to another file.
    if (path.contains('\0'))
        return;
    // A character that converts to a zero byte ends the record, as a
    // zero-terminated text would.
    const QByteArray bytes = EncodeToCodepage(theSettings.Codepage, text);
    const qsizetype zero = bytes.indexOf('\0');
    PutRecord(path, {QByteArrayView(bytes.constData(), zero < 0 ? bytes.size() : zero)});
}

CLogBatch::CLogBatch()
{
    ++Batch().depth;
}

CLogBatch::~CLogBatch()
{
    if (--Batch().depth == 0)
        FlushLogs();
}

void FlushLogs()
{
    SLogBatchState& batch = Batch();
    for (const SPendingLog& file : batch.files)
        WriteToFile(file.path, file.bytes);
    batch.files.clear();
    batch.bytes = 0;
}

void WriteLogLine(const QTime& time, const QString& text, const QString& fileName,
                  const QString& folder)
{
    if (!EncodesAsUtf8(theSettings.Codepage)) {
        AppendToLog(fileName, LineRecord(time, text), folder);
        return;
    }
    // In UTF-8 a C0 control is a byte of its own, a C1 control the two bytes
    // C2 80 to C2 9F, and no other character uses those, so the record is
    // made from the encoded text: the same bytes as LineRecord's, without
    // building it first.
    if (theSettings.Logging == 0)
        return;
    const QByteArray& path = EncodedLogPath(fileName, folder);
    if (path.contains('\0'))
        return;
    QByteArray bytes = text.toUtf8();
    // Most lines hold no control at all: a plain scan finds that quickly.
    bool controls = false;
    for (const char byte : std::as_const(bytes)) {
        const auto unit = static_cast<unsigned char>(byte);
        controls |= unit < 0x20 || unit == 0x7f || unit == 0xc2;
    }
    if (controls) {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto unit = static_cast<unsigned char>(bytes.at(i));
            if (IsUtf8C1(bytes, i)) {
                bytes[kept++] = '?';
                ++i;
            } else {
                bytes[kept++] = unit < 0x80 && !IsLoggedAsIs(unit) ? '?' : bytes.at(i);
            }
        }
        bytes.truncate(kept);
    }
    const std::array<char, kStampSize> stamp = Stamp(time);
    const qsizetype stampSize = theSettings.LogTimestamps != 0 ? kStampSize : 0;
    PutRecord(path, {QByteArrayView(stamp.data(), stampSize), bytes, "\r\n"});
}
