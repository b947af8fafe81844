#include "CLogSearch.h"

#include "Log.h"
#include "LogFileRead.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Small enough that the newest piece is done at once and a cancel is seen
// within a fraction of a millisecond, large enough that handing pieces out
// costs nothing.
constexpr qint64 kChunkSize = 1024 * 1024;

// Read past a piece's end for the line that ends there; a longer one is
// read on, up to a line this long: past it a "line" is damage (a crash's
// zeros, a file that is no log) and only its start is searched.
constexpr qint64 kOverlap = 16 * 1024;
constexpr qint64 kMaxLineBytes = 4 * 1024 * 1024;

// The ten characters of "[hh:mm:ss]" and the space after them.
constexpr qint64 kStampSize = 11;
constexpr QByteArrayView kSessionStart = "Session Start: ";
constexpr QByteArrayView kSessionClose = "Session Close: ";

bool IsFormattingCode(unsigned char byte)
{
    return byte == 0x02 || byte == 0x03 || byte == 0x0f || byte == 0x16 || byte == 0x1d ||
           byte == 0x1f;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// "[hh:mm:ss] " at the start of a record.
bool HasStamp(const char* line, qint64 size)
{
    return size >= kStampSize && line[0] == '[' && IsDigit(line[1]) && IsDigit(line[2]) &&
           line[3] == ':' && IsDigit(line[4]) && IsDigit(line[5]) && line[6] == ':' &&
           IsDigit(line[7]) && IsDigit(line[8]) && line[9] == ']' && line[10] == ' ';
}

// Both characters must have been checked as digits: "47" gives 4 * 10 + 7.
int TwoDigitsAt(const char* at)
{
    return (at[0] - '0') * 10 + (at[1] - '0');
}

// The text a reader sees: without the codes, and without a colour code's
// "fg" or "fg,bg" numbers.
QByteArray VisibleText(QByteArrayView text)
{
    QByteArray visible;
    visible.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsFormattingCode(byte)) {
            visible.append(char(byte));
            continue;
        }
        if (byte != 0x03)
            continue;
        // A colour number has at most two digits, so a third one is text: after the code, "123"
        // leaves "3".
        qsizetype digits = 0;
        while (digits < 2 && i + 1 < text.size() && IsDigit(text[i + 1])) {
            ++i;
            ++digits;
        }
        // The comma belongs to the code only when a digit follows. "4,12hi" after the code leaves
        // "hi", but "4,hi" leaves ",hi".
        if (digits > 0 && i + 2 < text.size() && text[i + 1] == ',' && IsDigit(text[i + 2])) {
            i += 2;
            if (i + 1 < text.size() && IsDigit(text[i + 1]))
                ++i;
        }
    }
    return visible;
}

// The needle as bytes to find case-insensitively: each byte matches where
// (byte | mask) == value, so a letter matches in either case.
struct SBytePattern {
    // For "k" the value is 0x6b and the mask 0x20, so "K", 0x4b, becomes 0x6b too. Other bytes
    // have mask 0 and match only themselves; otherwise "[" would pass for "{".
    QByteArray value;
    QByteArray mask;

    explicit SBytePattern(QByteArrayView ascii)
    {
        for (const char c : ascii) {
            const char lower = AsciiLower(c);
            value.append(lower);
            mask.append(lower >= 'a' && lower <= 'z' ? char(0x20) : char(0));
        }
    }
    qsizetype Size() const { return value.size(); }
    // The caller makes sure that Size() bytes can be read from at. An empty pattern matches
    // anywhere.
    bool MatchesAt(const char* at) const
    {
        for (qsizetype i = 0; i < value.size(); ++i) {
            if ((at[i] | mask[i]) != value[i])
                return false;
        }
        return true;
    }
};

// The first place in [from, end) where the line there needs a closer look:
// the pattern's first and last bytes match, or a formatting code hides
// text. Without a pattern, any byte outside ASCII needs a look.
qint64 NextEvent(const char* data, qint64 from, qint64 end, const SBytePattern& pattern)
{
    const qint64 n = pattern.Size();
    // The distance from the pattern's first byte to its last: 4 for "hello".
    const qint64 last = n > 0 ? n - 1 : 0;
    qint64 i = from;
#ifdef __SSE2__
    const __m128i ones = _mm_set1_epi8(0x1f);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i firstValue = _mm_set1_epi8(n > 0 ? pattern.value[0] : 0);
    const __m128i firstMask = _mm_set1_epi8(n > 0 ? pattern.mask[0] : 0);
    const __m128i lastValue = _mm_set1_epi8(n > 0 ? pattern.value[last] : 0);
    const __m128i lastMask = _mm_set1_epi8(n > 0 ? pattern.mask[last] : 0);
    // The second load reads 16 bytes from i + last, so the bound counts last in to keep that load
    // below end.
    for (; i + 16 + last <= end; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Bytes up to 0x1f other than CR, LF and tab: in a log only the codes.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, ones), block);
        const __m128i plain =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                         _mm_cmpeq_epi8(block, tab));
        // Bit k stands for the byte at i + k. Control bytes that are not formatting codes are
        // reported too, which costs a closer look but adds no match.
        int bits = _mm_movemask_epi8(_mm_andnot_si128(plain, low));
        if (n > 0) {
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + last));
            // Compares 16 possible starts at once: a bit stays set where the byte at the start and
            // the one last places on both fit. The bytes between are left to LineMatches.
            const __m128i head = _mm_cmpeq_epi8(_mm_or_si128(block, firstMask), firstValue);
            const __m128i end2 = _mm_cmpeq_epi8(_mm_or_si128(tail, lastMask), lastValue);
            bits |= _mm_movemask_epi8(_mm_and_si128(head, end2));
        } else {
            // The mask takes the top bit of each byte, which is set exactly for bytes from 0x80
            // up.
            bits |= _mm_movemask_epi8(block);
        }
        // The lowest set bit is the earliest place in the block.
        if (bits != 0)
            return i + __builtin_ctz(static_cast<unsigned>(bits));
    }
#endif
    // Handles the rest that is too short for a full step, or the whole range without SSE2.
    for (; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (IsFormattingCode(byte))
            return i;
        if (n == 0) {
            if (byte >= 0x80)
                return i;
        } else if (i + n <= end && (data[i] | pattern.mask[0]) == pattern.value[0] &&
                   (data[i + last] | pattern.mask[last]) == pattern.value[last]) {
            return i;
        }
    }
    return -1;
}

bool ContainsAscii(QByteArrayView text, const SBytePattern& pattern)
{
    const qsizetype n = pattern.Size();
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (pattern.MatchesAt(text.data() + i))
            return true;
    }
    return false;
}

// Seconds of the day of a "[hh:mm:ss] " stamp; -1 for one that is no time.
int StampSeconds(const char* line)
{
    const int hour = TwoDigitsAt(line + 1);
    const int minute = TwoDigitsAt(line + 4);
    const int second = TwoDigitsAt(line + 7);
    return hour < 24 && minute < 60 && second < 60 ? hour * 3600 + minute * 60 + second : -1;
}

// How a run of a log's lines moves its day. Times are seconds of the day,
// -1 for none.
struct SDays {
    // A Session Start record in the run: the last one's day and time.
    bool session = false;
    QDate date;
    int start = -1;
    // Midnights passed since that record, else since the run's start.
    int midnights = 0;
    // Without a record, the run's first stamp: whether a midnight passed
    // before it is known only from the run before.
    int first = -1;
    // The last stamp, or the record's time.
    int last = -1;

    void Stamp(int seconds)
    {
        if (last >= 0 && PassesMidnight(last, seconds))
            ++midnights;
        else if (last < 0)
            first = seconds;
        last = seconds;
    }
    void Record(QDate day, int seconds) { *this = {true, day, seconds, 0, -1, seconds}; }
};

// The state after a run, from the state before it.
SDays Follow(const SDays& before, const SDays& run)
{
    if (run.session)
        return run;
    SDays after = before;
    after.midnights += run.midnights;
    if (run.first >= 0 && before.last >= 0 && PassesMidnight(before.last, run.first))
        ++after.midnights;
    if (run.last >= 0)
        after.last = run.last;
    return after;
}

// Walks a piece's lines forward, noting what moves the day.
class CDayWalk
{
public:
    CDayWalk(const char* data, qint64 begin, qint64 end)
        : m_data(data), m_at(begin), m_end(end), m_block(begin), m_feeds(LineFeeds(begin))
    {
    }

    // The days after the line that starts at lineStart.
    const SDays& Through(qint64 lineStart)
    {
        while (m_at <= lineStart && m_at < m_end) {
            Line(m_data + m_at, m_end - m_at);
            NextLine();
        }
        return m_days;
    }
    const SDays& ToEnd() { return Through(m_end); }

    // The piece's first session record, and the days right before it.
    bool HasRecord() const { return m_hasRecord; }
    const SDays& BeforeRecord() const { return m_beforeRecord; }
    const SDays& FirstRecord() const { return m_firstRecord; }

private:
    // The line feeds of 64 bytes at a time, as bits: a line costs one look
    // at its first bytes, however long it is.
    std::uint64_t LineFeeds(qint64 from) const
    {
        std::uint64_t bits = 0;
        qint64 i = 0;
#ifdef __SSE2__
        const __m128i lf = _mm_set1_epi8('\n');
        for (; i < 64 && from + i + 16 <= m_end; i += 16) {
            const __m128i block =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + from + i));
            bits |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))))
                    << i;
        }
#endif
        for (; i < 64 && from + i < m_end; ++i)
            bits |= static_cast<std::uint64_t>(m_data[from + i] == '\n') << i;
        return bits;
    }

    void NextLine()
    {
        while (m_feeds == 0) {
            m_block += 64;
            if (m_block >= m_end) {
                m_at = m_end;
                return;
            }
            m_feeds = LineFeeds(m_block);
        }
        m_at = m_block + std::countr_zero(m_feeds) + 1;
        m_feeds &= m_feeds - 1;
    }

    // Only the bytes a stamp or a session record needs are looked at: a
    // line shorter than a stamp has a line end where the stamp has none.
    void Line(const char* line, qint64 left)
    {
        if (line[0] == '[') {
            if (HasStamp(line, left)) {
                if (const int seconds = StampSeconds(line); seconds >= 0)
                    m_days.Stamp(seconds);
            }
            return;
        }
        constexpr qint64 kRecordSize = 34;
        if (line[0] != 'S' || left < kRecordSize)
            return;
        const char* after = line + kRecordSize;
        const qint64 rest = left - kRecordSize;
        const bool ends =
            rest == 0 || after[0] == '\n' || (after[0] == '\r' && (rest == 1 || after[1] == '\n'));
        QDate day;
        QTime start;
        if (!ends || !ParseSessionRecord(QByteArrayView(line, kRecordSize), &day, &start) ||
            !start.isValid())
            return;
        if (!m_hasRecord)
            m_beforeRecord = m_days;
        m_days.Record(day, start.msecsSinceStartOfDay() / 1000);
        if (!m_hasRecord)
            m_firstRecord = m_days;
        m_hasRecord = true;
    }

    const char* m_data;
    qint64 m_at;
    qint64 m_end;
    // The line feeds not yet passed in the 64 bytes from m_block.
    qint64 m_block;
    std::uint64_t m_feeds;
    SDays m_days;
    bool m_hasRecord = false;
    SDays m_beforeRecord;
    SDays m_firstRecord;
};

// A log as it was when the search started: the search reads no further
// than that size, and once the file is shorter or another one, the rest of
// it is skipped.
struct SLogFile {
    QString path;
    QByteArray encodedPath;
    QString network;
    QString window;
    qint64 size = 0;
    qint64 modified = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // The last change as a day and time, for lines before any session record.
    QDate changedDay;
    int changedTime = -1;
    // Its pieces, from its end back.
    qsizetype firstChunk = 0;
    qsizetype chunkCount = 0;
    std::atomic<bool> cut{false};
};

std::unique_ptr<SLogFile> OpenLog(const QString& path, const QString& network,
                                  const QString& window)
{
    auto file = std::make_unique<SLogFile>();
    file->path = path;
    file->encodedPath = QFile::encodeName(path);
    file->network = network;
    file->window = window;
    const CFileDescriptor fd(
        ::open(file->encodedPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0)
        return nullptr;
    file->size = info.st_size;
    file->modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    const QDateTime changed = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    file->changedDay = changed.date();
    file->changedTime = changed.time().msecsSinceStartOfDay() / 1000;
    return file;
}

// A raw byte range of one file, given by its index in files. The ends may fall inside a line;
// ScanChunk moves them to line starts.
struct SChunk {
    qsizetype file;
    qint64 begin;
    qint64 end;
};

// A piece's lines (those that start in it, each whole up to the size seen
// at the start), read into a buffer.
struct SPieceBytes {
    // The file offset of Data()[0], and the lines as indexes into it.
    qint64 at = 0;
    qint64 begin = 0;
    qint64 end = 0;

    const char* Data() const { return m_bytes.get(); }
    // Room for size bytes, the first kept ones kept.
    char* Room(qint64 size, qint64 kept)
    {
        if (size > m_capacity) {
            m_capacity = std::max(size, 2 * m_capacity);
            auto bytes =
                std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(m_capacity));
            if (kept > 0)
                std::memcpy(bytes.get(), m_bytes.get(), static_cast<std::size_t>(kept));
            m_bytes = std::move(bytes);
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<char[]> m_bytes;
    qint64 m_capacity = 0;
};

// Reads the piece; false once the file is cut short, gone or another one.
bool ReadPiece(SLogFile& file, const SChunk& chunk, SPieceBytes& piece)
{
    if (file.cut.load(std::memory_order_relaxed))
        return false;
    const CFileDescriptor fd(
        ::open(file.encodedPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {
    };
    bool same = fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
                info.st_dev == file.device && info.st_ino == file.inode &&
                info.st_size >= file.size;
    // One byte before the piece tells whether a line starts at its start.
    piece.at = std::max<qint64>(0, chunk.begin - 1);
    qint64 read = std::min(file.size, chunk.end + kOverlap) - piece.at;
    same = same && ReadAt(fd.Get(), piece.Room(read, 0), read, piece.at);
    piece.begin = piece.end = 0;
    if (!same) {
        file.cut.store(true, std::memory_order_relaxed);
        return false;
    }
    const char* data = piece.Data();
    const qint64 inPiece = chunk.end - piece.at;
    if (chunk.begin > 0) {
        const void* lf = std::memchr(data, '\n', static_cast<std::size_t>(inPiece));
        // No line starts here: a long one runs through the whole piece.
        if (!lf || static_cast<const char*>(lf) - data + 1 >= inPiece)
            return true;
        piece.begin = static_cast<const char*>(lf) - data + 1;
    }
    // The last line goes on to its end, read further when it is long.
    qint64 searched = inPiece - 1;
    for (;;) {
        const void* lf =
            std::memchr(data + searched, '\n', static_cast<std::size_t>(read - searched));
        if (lf) {
            piece.end = static_cast<const char*>(lf) - data + 1;
            return true;
        }
        const qint64 more =
            std::min({read, file.size - piece.at - read, inPiece + kMaxLineBytes - read});
        if (more <= 0) {
            piece.end = read;
            return true;
        }
        searched = read;
        if (!ReadAt(fd.Get(), piece.Room(read + more, read) + read, more, piece.at + read)) {
            file.cut.store(true, std::memory_order_relaxed);
            return false;
        }
        read += more;
        data = piece.Data();
    }
}

// A match as the scan found it, its day still to be told.
struct SFound {
    qint64 offset;
    int stamp;
    bool stamped;
    QString line;
    SDays days;
};

// What a piece's first pass noted of its days.
struct SPieceDays {
    SDays days;
    bool hasRecord = false;
    SDays beforeRecord;
    SDays firstRecord;
};

// The days each of a log's pieces starts with, and how lines before any
// session record are dated: from the first record after them (or the
// file's last change), a day earlier at each midnight passed going back.
struct SFileDays {
    std::vector<SDays> entry;
    QDate bareDay;
    int bareMidnights = 0;
};

} // namespace

// Each piece is read twice: a first pass notes its session records and
// midnights, so that every piece's starting day is known once the pass is
// over the file, and the scan of its pieces is then handed on in order
// without waiting for the whole file.
struct CLogSearch::SRun {
    enum class ETask { Days, Scan };
    struct STask {
        ETask kind;
        qsizetype chunk;
    };

    SLogSearchQuery query;
    ResultHandler onResult;
    DoneHandler onDone;
    std::vector<std::unique_ptr<SLogFile>> files;
    std::vector<SChunk> chunks;
    std::vector<STask> tasks;
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> nextTask{0};

    // The needle: ASCII is found by bytes alone; otherwise its longest ASCII
    // run finds the lines whose folded text is then compared.
    bool asciiNeedle = true;
    QString foldedNeedle;
    std::unique_ptr<SBytePattern> pattern;
    QByteArray nick;

    // Pieces' results are handed on in piece order, each once its file's
    // days are known.
    std::mutex deliveryMutex;
    std::vector<SPieceDays> pieceDays;
    std::vector<qsizetype> daysLeft;
    std::vector<SFileDays> fileDays;
    std::vector<std::vector<SFound>> found;
    // Kept apart from found, because a chunk without any match also has to count as finished.
    std::vector<char> finished;
    qsizetype nextToDeliver = 0;

    void Prepare();
    void Work();
    void NoteDays(qsizetype index, SPieceBytes& piece);
    void ScanChunk(qsizetype index, SPieceBytes& piece);
    bool LineMatches(QByteArrayView text) const;
    bool NickMatches(QByteArrayView visible) const;
    void CountDays(qsizetype file);
    void DeliverReady();
    bool Dated(const SFound& match, const SLogFile& file, const SFileDays& days, qsizetype piece,
               SLogSearchResult& result) const;
};

// Chooses the bytes NextEvent looks for. "über uns" is not ASCII, so its longest ASCII run, "ber
// uns", becomes the pattern. A needle without any ASCII leaves the pattern empty, and then lines
// with bytes outside ASCII are the candidates.
void CLogSearch::SRun::Prepare()
{
    foldedNeedle = query.text.toCaseFolded();
    nick = query.nick.toUtf8();
    QByteArray key;
    for (const QChar c : foldedNeedle) {
        if (c.unicode() >= 0x80)
            asciiNeedle = false;
    }
    if (asciiNeedle) {
        key = foldedNeedle.toLatin1();
    } else {
        QByteArray run;
        for (const QChar c : foldedNeedle) {
            if (c.unicode() < 0x80) {
                run.append(char(c.unicode()));
                continue;
            }
            if (run.size() > key.size())
                key = run;
            run.clear();
        }
        if (run.size() > key.size())
            key = run;
    }
    pattern = std::make_unique<SBytePattern>(key);
}

bool CLogSearch::SRun::NickMatches(QByteArrayView visible) const
{
    // Without a nick in the query every line will do, also one that nobody said.
    if (nick.isEmpty())
        return true;
    const auto sameNick = [this](QByteArrayView name) {
        if (name.size() != nick.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (AsciiLower(name[i]) != AsciiLower(nick[i]))
                return false;
        }
        return true;
    };
    // "<nick> text", with a member's prefix such as "@", or "* nick text".
    if (visible.startsWith('<')) {
        const qsizetype close = visible.indexOf('>');
        if (close < 0)
            return false;
        QByteArrayView name = visible.sliced(1, close - 1);
        // The prefix is dropped only if the name doesn't fit as it stands: "@anna" is found by
        // "@anna" and by "anna".
        if (!name.isEmpty() && QByteArrayView("~&@%+").contains(name[0]) && !sameNick(name))
            name = name.sliced(1);
        return sameNick(name);
    }
    if (visible.startsWith("* ")) {
        // In "* anna waves" the next space is at 6, so the name is the 4 bytes from 2. Without a
        // further space it runs to the end.
        const qsizetype space = visible.indexOf(' ', 2);
        return sameNick(visible.sliced(2, (space < 0 ? visible.size() : space) - 2));
    }
    return false;
}

bool CLogSearch::SRun::LineMatches(QByteArrayView text) const
{
    // The codes go first, since one inside a word would otherwise hide the match.
    const QByteArray visible = VisibleText(text);
    if (!NickMatches(visible))
        return false;
    if (asciiNeedle)
        return ContainsAscii(visible, *pattern);
    // A cheap test on bytes, which spares most lines without the run the decoding and folding
    // below.
    if (pattern->Size() > 0 && !ContainsAscii(visible, *pattern))
        return false;
    return QString::fromUtf8(visible).toCaseFolded().contains(foldedNeedle);
}

void CLogSearch::SRun::NoteDays(qsizetype index, SPieceBytes& piece)
{
    const SChunk& chunk = chunks[static_cast<std::size_t>(index)];
    SPieceDays days;
    if (ReadPiece(*files[static_cast<std::size_t>(chunk.file)], chunk, piece)) {
        CDayWalk walk(piece.Data(), piece.begin, piece.end);
        days.days = walk.ToEnd();
        days.hasRecord = walk.HasRecord();
        days.beforeRecord = walk.BeforeRecord();
        days.firstRecord = walk.FirstRecord();
    }
    std::lock_guard lock(deliveryMutex);
    pieceDays[static_cast<std::size_t>(index)] = days;
    if (--daysLeft[static_cast<std::size_t>(chunk.file)] == 0) {
        CountDays(chunk.file);
        DeliverReady();
    }
}

// Oldest piece first, each piece's starting day from the one before it.
void CLogSearch::SRun::CountDays(qsizetype index)
{
    const SLogFile& file = *files[static_cast<std::size_t>(index)];
    SFileDays& days = fileDays[static_cast<std::size_t>(index)];
    days.entry.resize(static_cast<std::size_t>(file.chunkCount));
    SDays state;
    bool anchored = false;
    for (qsizetype i = file.chunkCount - 1; i >= 0; --i) {
        const SPieceDays& piece = pieceDays[static_cast<std::size_t>(file.firstChunk + i)];
        days.entry[static_cast<std::size_t>(i)] = state;
        if (piece.hasRecord && !anchored) {
            const SDays before = Follow(state, piece.beforeRecord);
            days.bareDay = piece.firstRecord.date;
            days.bareMidnights =
                before.midnights +
                (before.last >= 0 && PassesMidnight(before.last, piece.firstRecord.start));
            anchored = true;
        }
        state = Follow(state, piece.days);
    }
    if (!anchored) {
        days.bareDay = file.changedDay;
        days.bareMidnights =
            state.midnights + (state.last >= 0 && PassesMidnight(state.last, file.changedTime));
    }
}

void CLogSearch::SRun::ScanChunk(qsizetype index, SPieceBytes& piece)
{
    const SChunk& chunk = chunks[static_cast<std::size_t>(index)];
    std::vector<SFound> results;
    if (ReadPiece(*files[static_cast<std::size_t>(chunk.file)], chunk, piece)) {
        const char* data = piece.Data();
        const qint64 begin = piece.begin;
        const qint64 end = piece.end;
        CDayWalk walk(data, begin, end);
        qint64 pos = begin;
        while (pos < end && !cancelled.load(std::memory_order_relaxed)) {
            const qint64 event = NextEvent(data, pos, end, *pattern);
            if (event < 0)
                break;
            qint64 lineStart = event;
            while (lineStart > begin && data[lineStart - 1] != '\n')
                --lineStart;
            const void* lf = std::memchr(data + event, '\n', static_cast<std::size_t>(end - event));
            const qint64 lineEnd = lf ? static_cast<const char*>(lf) - data : end;
            pos = lineEnd + 1;

            qint64 textEnd = lineEnd;
            if (textEnd > lineStart && data[textEnd - 1] == '\r')
                --textEnd;
            QByteArrayView text(data + lineStart, textEnd - lineStart);
            const bool stamped = HasStamp(text.data(), text.size());
            if (stamped)
                text = text.sliced(kStampSize);
            else if (text.startsWith(kSessionStart) || text.startsWith(kSessionClose))
                continue;
            if (!LineMatches(text))
                continue;
            results.push_back({piece.at + lineStart, stamped ? StampSeconds(data + lineStart) : -1,
                               stamped, QString::fromUtf8(text), walk.Through(lineStart)});
        }
    }
    // Newest first within the piece too.
    std::reverse(results.begin(), results.end());
    std::lock_guard lock(deliveryMutex);
    found[static_cast<std::size_t>(index)] = std::move(results);
    finished[static_cast<std::size_t>(index)] = 1;
    DeliverReady();
}

bool CLogSearch::SRun::Dated(const SFound& match, const SLogFile& file, const SFileDays& days,
                             qsizetype piece, SLogSearchResult& result) const
{
    const SDays at = Follow(days.entry[static_cast<std::size_t>(piece)], match.days);
    QDate date;
    QTime time;
    if (at.session) {
        date = at.date.addDays(at.midnights);
        time = QTime::fromMSecsSinceStartOfDay(at.start * 1000);
    } else if (match.stamped) {
        date = days.bareDay.addDays(at.midnights - days.bareMidnights);
    }
    if (match.stamped)
        time = match.stamp >= 0 ? QTime::fromMSecsSinceStartOfDay(match.stamp * 1000) : QTime();
    if (query.from.isValid() && (!date.isValid() || date < query.from))
        return false;
    if (query.to.isValid() && (!date.isValid() || date > query.to))
        return false;
    result = {file.network, file.window, date, time, match.line, file.path, match.offset};
    return true;
}

// Under deliveryMutex.
void CLogSearch::SRun::DeliverReady()
{
    const auto count = static_cast<qsizetype>(chunks.size());
    while (nextToDeliver < count) {
        const auto index = static_cast<std::size_t>(nextToDeliver);
        const auto fileIndex = static_cast<std::size_t>(chunks[index].file);
        if (!finished[index] || daysLeft[fileIndex] > 0)
            return;
        const SLogFile& file = *files[fileIndex];
        const std::vector<SFound> ready = std::move(found[index]);
        ++nextToDeliver;
        for (const SFound& match : ready) {
            if (cancelled.load())
                return;
            SLogSearchResult result;
            if (Dated(match, file, fileDays[fileIndex],
                      static_cast<qsizetype>(index) - file.firstChunk, result))
                onResult(result);
        }
    }
    if (!cancelled.load() && onDone) {
        onDone();
        onDone = nullptr;
    }
}

void CLogSearch::SRun::Work()
{
    SPieceBytes piece;
    const auto count = static_cast<qsizetype>(tasks.size());
    while (!cancelled.load()) {
        const qsizetype index = nextTask.fetch_add(1);
        if (index >= count)
            return;
        const STask& task = tasks[static_cast<std::size_t>(index)];
        if (task.kind == ETask::Days)
            NoteDays(task.chunk, piece);
        else
            ScanChunk(task.chunk, piece);
    }
}

CLogSearch::CLogSearch(QString logFolder, QString firstNetwork)
    : m_logFolder(std::move(logFolder)), m_firstNetwork(std::move(firstNetwork))
{
}

CLogSearch::~CLogSearch()
{
    // The threads must be joined before they are destroyed, or the program would be terminated.
    Cancel();
}

void CLogSearch::Start(const SLogSearchQuery& query, ResultHandler onResult, DoneHandler onDone)
{
    Cancel();
    auto run = std::make_shared<SRun>();
    run->query = query;
    run->onResult = std::move(onResult);
    run->onDone = std::move(onDone);
    m_run = run;
    if (query.text.isEmpty()) {
        if (run->onDone)
            run->onDone();
        return;
    }
    run->Prepare();

    // A window's log is "NAME.log", a system window's "_NAME.log".
    const auto windowWanted = [&](const QString& window) {
        if (query.window.isEmpty())
            return true;
        return window.compare(query.window, Qt::CaseInsensitive) == 0 ||
               (window.startsWith(u'_') &&
                window.sliced(1).compare(query.window, Qt::CaseInsensitive) == 0);
    };
    const auto addFolder = [&](const QString& path, const QString& network) {
        const QFileInfoList logs =
            QDir(path).entryInfoList({u"*.log"_s}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& log : logs) {
            const QString window = log.fileName().chopped(4);
            if (!windowWanted(window))
                continue;
            if (auto file = OpenLog(log.filePath(), network, window))
                run->files.push_back(std::move(file));
        }
    };
    addFolder(m_logFolder, m_firstNetwork);
    const QFileInfoList folders =
        QDir(m_logFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& folder : folders) {
        addFolder(folder.filePath(), folder.fileName());
        // A bouncer's networks log under their entry's folder.
        const QFileInfoList networks =
            QDir(folder.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& network : networks)
            addFolder(network.filePath(), folder.fileName() + u'/' + network.fileName());
    }

    std::stable_sort(run->files.begin(), run->files.end(),
                     [](const auto& a, const auto& b) { return a->modified > b->modified; });

    // Each file's first pass, then its scan from its end back.
    for (qsizetype i = 0; i < static_cast<qsizetype>(run->files.size()); ++i) {
        SLogFile& file = *run->files[static_cast<std::size_t>(i)];
        file.firstChunk = static_cast<qsizetype>(run->chunks.size());
        for (qint64 end = file.size; end > 0; end -= kChunkSize)
            run->chunks.push_back({i, std::max<qint64>(0, end - kChunkSize), end});
        file.chunkCount = static_cast<qsizetype>(run->chunks.size()) - file.firstChunk;
        for (qsizetype c = file.firstChunk; c < file.firstChunk + file.chunkCount; ++c)
            run->tasks.push_back({SRun::ETask::Days, c});
        for (qsizetype c = file.firstChunk; c < file.firstChunk + file.chunkCount; ++c)
            run->tasks.push_back({SRun::ETask::Scan, c});
        run->daysLeft.push_back(file.chunkCount);
    }
    run->fileDays.resize(run->files.size());
    run->pieceDays.resize(run->chunks.size());
    run->found.resize(run->chunks.size());
    run->finished.assign(run->chunks.size(), 0);
    if (run->chunks.empty()) {
        if (run->onDone)
            run->onDone();
        return;
    }
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    const auto threads = std::min<std::size_t>(std::min(cores, 8U), run->tasks.size());
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([run] { run->Work(); });
}

void CLogSearch::Cancel()
{
    // Set before waiting; otherwise Wait would last until the whole search was through.
    if (m_run)
        m_run->cancelled.store(true);
    Wait();
    m_run.reset();
}

// On its own this lets the search run to its end. The list is emptied because a thread can be
// joined only once, so a second call does nothing.
void CLogSearch::Wait()
{
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}
