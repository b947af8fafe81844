#include "CLogSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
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
        qsizetype digits = 0;
        while (digits < 2 && i + 1 < text.size() && IsDigit(text[i + 1])) {
            ++i;
            ++digits;
        }
        if (digits > 0 && i + 2 < text.size() && text[i + 1] == ',' && IsDigit(text[i + 2])) {
            i += 2;
            if (i + 1 < text.size() && IsDigit(text[i + 1]))
                ++i;
        }
    }
    return visible;
}

// A file mapped whole, unmapped with the last search that uses it.
class CMappedFile
{
public:
    CMappedFile(QString path, QString network, QString window)
        : m_path(std::move(path)), m_network(std::move(network)), m_window(std::move(window))
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {
        };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                                MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const char*>(data);
                m_size = info.st_size;
                m_modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
            }
        }
        ::close(fd);
    }
    ~CMappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), static_cast<std::size_t>(m_size));
    }
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    const char* Data() const { return m_data; }
    qint64 Size() const { return m_size; }
    qint64 Modified() const { return m_modified; }
    const QString& Path() const { return m_path; }
    const QString& Network() const { return m_network; }
    const QString& Window() const { return m_window; }

private:
    QString m_path;
    QString m_network;
    QString m_window;
    const char* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_modified = 0;
};

// The needle as bytes to find case-insensitively: each byte matches where
// (byte | mask) == value, so a letter matches in either case.
struct SBytePattern {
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
    for (; i + 16 + last <= end; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Bytes up to 0x1f other than CR, LF and tab: in a log only the codes.
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, ones), block);
        const __m128i plain =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                         _mm_cmpeq_epi8(block, tab));
        int bits = _mm_movemask_epi8(_mm_andnot_si128(plain, low));
        if (n > 0) {
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + last));
            const __m128i head = _mm_cmpeq_epi8(_mm_or_si128(block, firstMask), firstValue);
            const __m128i end2 = _mm_cmpeq_epi8(_mm_or_si128(tail, lastMask), lastValue);
            bits |= _mm_movemask_epi8(_mm_and_si128(head, end2));
        } else {
            bits |= _mm_movemask_epi8(block);
        }
        if (bits != 0)
            return i + __builtin_ctz(static_cast<unsigned>(bits));
    }
#endif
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

// The start of the last session record that begins a line in [floor, before).
qint64 FindSessionStart(const char* data, qint64 floor, qint64 before)
{
    constexpr qint64 kBlock = 256 * 1024;
    qint64 end = before;
    while (end - floor >= kSessionStart.size()) {
        const qint64 begin = std::max(floor, end - kBlock);
        qint64 found = -1;
        for (qint64 at = begin; at + kSessionStart.size() <= end;) {
            const void* hit = ::memmem(data + at, static_cast<std::size_t>(end - at),
                                       kSessionStart.data(), kSessionStart.size());
            if (!hit)
                break;
            const qint64 offset = static_cast<const char*>(hit) - data;
            if (offset == 0 || data[offset - 1] == '\n')
                found = offset;
            at = offset + 1;
        }
        if (found >= 0)
            return found;
        if (begin == floor)
            break;
        // A record cut at the block's start is found whole in the next block.
        end = begin + kSessionStart.size() - 1;
    }
    return -1;
}

struct SWhen {
    QDate date;
    QTime time;
};

// "Session Start: yyyy/mm/dd hh:mm:ss".
SWhen ParseSessionStart(const char* data, qint64 at, qint64 size)
{
    const qint64 start = at + kSessionStart.size();
    if (start + 19 > size)
        return {};
    const char* t = data + start;
    for (const int digit : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
        if (!IsDigit(t[digit]))
            return {};
    }
    const int year = TwoDigitsAt(t) * 100 + TwoDigitsAt(t + 2);
    return {QDate(year, TwoDigitsAt(t + 5), TwoDigitsAt(t + 8)),
            QTime(TwoDigitsAt(t + 11), TwoDigitsAt(t + 14), TwoDigitsAt(t + 17))};
}

struct SChunk {
    qsizetype file;
    qint64 begin;
    qint64 end;
};

} // namespace

struct CLogSearch::SRun {
    SLogSearchQuery query;
    ResultHandler onResult;
    DoneHandler onDone;
    std::vector<std::unique_ptr<CMappedFile>> files;
    std::vector<SChunk> chunks;
    std::atomic<bool> cancelled{false};
    std::atomic<qsizetype> nextChunk{0};

    // The needle: ASCII is found by bytes alone; otherwise its longest ASCII
    // run finds the lines whose folded text is then compared.
    bool asciiNeedle = true;
    QString foldedNeedle;
    std::unique_ptr<SBytePattern> pattern;
    QByteArray nick;

    // Chunks' results are handed on in chunk order.
    std::mutex deliveryMutex;
    std::vector<std::vector<SLogSearchResult>> found;
    std::vector<char> finished;
    qsizetype nextToDeliver = 0;

    void Prepare();
    void Work();
    void ScanChunk(const SChunk& chunk, std::vector<SLogSearchResult>& results);
    bool LineMatches(QByteArrayView text) const;
    bool NickMatches(QByteArrayView visible) const;
    void Deliver(qsizetype index, std::vector<SLogSearchResult> results);
};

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
        if (!name.isEmpty() && QByteArrayView("~&@%+").contains(name[0]) && !sameNick(name))
            name = name.sliced(1);
        return sameNick(name);
    }
    if (visible.startsWith("* ")) {
        const qsizetype space = visible.indexOf(' ', 2);
        return sameNick(visible.sliced(2, (space < 0 ? visible.size() : space) - 2));
    }
    return false;
}

bool CLogSearch::SRun::LineMatches(QByteArrayView text) const
{
    const QByteArray visible = VisibleText(text);
    if (!NickMatches(visible))
        return false;
    if (asciiNeedle)
        return ContainsAscii(visible, *pattern);
    if (pattern->Size() > 0 && !ContainsAscii(visible, *pattern))
        return false;
    return QString::fromUtf8(visible).toCaseFolded().contains(foldedNeedle);
}

void CLogSearch::SRun::ScanChunk(const SChunk& chunk, std::vector<SLogSearchResult>& results)
{
    const CMappedFile& file = *files[static_cast<std::size_t>(chunk.file)];
    const char* data = file.Data();
    const qint64 size = file.Size();
    // Each line belongs to the chunk it starts in.
    const auto lineStartFrom = [&](qint64 at) -> qint64 {
        if (at == 0)
            return 0;
        const void* lf = std::memchr(data + at - 1, '\n', static_cast<std::size_t>(size - at + 1));
        return lf ? static_cast<const char*>(lf) - data + 1 : size;
    };
    const qint64 begin = lineStartFrom(chunk.begin);
    const qint64 end = chunk.end >= size ? size : lineStartFrom(chunk.end);

    // Each match's session is searched back only to the previous match.
    qint64 knownUpTo = -1;
    SWhen session;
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

        const qint64 sessionAt = FindSessionStart(data, std::max<qint64>(knownUpTo, 0), lineStart);
        if (sessionAt >= 0)
            session = ParseSessionStart(data, sessionAt, size);
        knownUpTo = lineStart;
        const QDate date = session.date;
        const QTime time =
            stamped ? QTime(TwoDigitsAt(data + lineStart + 1), TwoDigitsAt(data + lineStart + 4),
                            TwoDigitsAt(data + lineStart + 7))
                    : session.time;
        if (query.from.isValid() && (!date.isValid() || date < query.from))
            continue;
        if (query.to.isValid() && (!date.isValid() || date > query.to))
            continue;
        results.push_back({file.Network(), file.Window(), date, time, QString::fromUtf8(text),
                           file.Path(), lineStart});
    }
    // Newest first within the chunk too.
    std::reverse(results.begin(), results.end());
}

void CLogSearch::SRun::Deliver(qsizetype index, std::vector<SLogSearchResult> results)
{
    std::lock_guard lock(deliveryMutex);
    found[static_cast<std::size_t>(index)] = std::move(results);
    finished[static_cast<std::size_t>(index)] = 1;
    const auto count = static_cast<qsizetype>(chunks.size());
    while (nextToDeliver < count && finished[static_cast<std::size_t>(nextToDeliver)]) {
        std::vector<SLogSearchResult> ready =
            std::move(found[static_cast<std::size_t>(nextToDeliver)]);
        ++nextToDeliver;
        for (const SLogSearchResult& result : ready) {
            if (cancelled.load())
                return;
            onResult(result);
        }
    }
    if (nextToDeliver == count && !cancelled.load() && onDone) {
        onDone();
        onDone = nullptr;
    }
}

void CLogSearch::SRun::Work()
{
    const auto count = static_cast<qsizetype>(chunks.size());
    while (!cancelled.load()) {
        const qsizetype index = nextChunk.fetch_add(1);
        if (index >= count)
            return;
        std::vector<SLogSearchResult> results;
        ScanChunk(chunks[static_cast<std::size_t>(index)], results);
        if (cancelled.load())
            return;
        Deliver(index, std::move(results));
    }
}

CLogSearch::CLogSearch(QString logFolder, QString firstNetwork)
    : m_logFolder(std::move(logFolder)), m_firstNetwork(std::move(firstNetwork))
{
}

CLogSearch::~CLogSearch()
{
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
            auto file = std::make_unique<CMappedFile>(log.filePath(), network, window);
            if (file->Data())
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
                     [](const auto& a, const auto& b) { return a->Modified() > b->Modified(); });

    for (qsizetype i = 0; i < static_cast<qsizetype>(run->files.size()); ++i) {
        const qint64 size = run->files[static_cast<std::size_t>(i)]->Size();
        for (qint64 end = size; end > 0; end -= kChunkSize)
            run->chunks.push_back({i, std::max<qint64>(0, end - kChunkSize), end});
    }
    run->found.resize(run->chunks.size());
    run->finished.assign(run->chunks.size(), 0);
    if (run->chunks.empty()) {
        if (run->onDone)
            run->onDone();
        return;
    }
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    const auto threads = std::min<std::size_t>(std::min(cores, 8U), run->chunks.size());
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([run] { run->Work(); });
}

void CLogSearch::Cancel()
{
    if (m_run)
        m_run->cancelled.store(true);
    Wait();
    m_run.reset();
}

void CLogSearch::Wait()
{
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}
