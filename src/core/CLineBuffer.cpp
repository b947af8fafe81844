#include "CLineBuffer.h"

#include <QStringEncoder>

#include <lz4.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <stdexcept>
#include <cstring>

namespace {

// Big enough that the per-block overhead vanishes and text compresses well,
// small enough that unpacking one to show old lines is instant.
constexpr std::size_t kBlockSize = 256 * 1024;
// A window's first blocks are smaller, each four times the one before: most
// channels of a network say little, and hundreds of them open at once.
constexpr std::size_t kFirstBlockSize = 4 * 1024;

// UTF-8 takes at most three bytes for each UTF-16 unit.
constexpr std::size_t kMaxUtf8PerUnit = 3;
// A line's record starts with its colour and its milliseconds of the day.
constexpr std::uint32_t kHeaderSize = 2 * sizeof(std::int32_t);
// Plain blocks waiting for the packer at most, a megabyte.
constexpr std::size_t kMaxBlocksInFlight = 4;

// What the encoder writes at most for text: exact for ASCII, so that a long
// line does not take a block three times its size.
std::size_t Utf8Bound(const QString& text)
{
    std::size_t bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : kMaxUtf8PerUnit;
    return bytes;
}

} // namespace

CLineBuffer::CLineBuffer() = default;
CLineBuffer::~CLineBuffer() = default;

void CLineBuffer::SetLimits(int maxLines, std::size_t maxBytes)
{
    m_maxLines = std::max(1, maxLines);
    m_maxBytes = maxBytes;
    Trim();
}

void CLineBuffer::StartBlock(std::size_t size)
{
    if (!m_blocks.empty())
        Seal(m_blocks.size() - 1);
    SBlock block;
    block.bytes = std::make_shared_for_overwrite<char[]>(size);
    block.capacity = static_cast<std::uint32_t>(size);
    block.allocated = block.capacity;
    block.firstLine = m_end;
    m_storedBytes += size;
    m_blocks.push_back(std::move(block));
}

void CLineBuffer::Seal(std::size_t index)
{
    SBlock& block = m_blocks[index];
    block.offsets.shrink_to_fit();
    if (block.used == 0)
        return;
    auto job = std::make_shared<CBlockPacker::SJob>();
    job->plain = block.bytes;
    job->size = block.used;
    m_packing.push_back({m_blocksDropped + index, job});
    CBlockPacker::Instance().Submit(std::move(job));
    // A flood faster than the packer waits for it rather than piling up
    // plain blocks.
    TakePacked(kMaxBlocksInFlight);
}

void CLineBuffer::TakePacked(std::size_t keepInFlight) const
{
    while (!m_packing.empty()) {
        const SInFlight& front = m_packing.front();
        CBlockPacker::SJob& job = *front.job;
        if (!job.done.load(std::memory_order_acquire)) {
            if (m_packing.size() <= keepInFlight)
                return;
            job.done.wait(false, std::memory_order_acquire);
        }
        // A block dropped meanwhile has nothing to take.
        if (front.block >= m_blocksDropped && job.packedSize != 0) {
            SBlock& block = m_blocks[front.block - m_blocksDropped];
            block.bytes = std::shared_ptr<char[]>(std::move(job.packed));
            block.capacity = job.packedSize;
            block.packed = job.packedSize;
        }
        m_packing.erase(m_packing.begin());
    }
}

void CLineBuffer::WaitForPacking() const
{
    TakePacked(0);
}

void CLineBuffer::Trim()
{
    if (m_end - m_dropped > static_cast<std::uint64_t>(m_maxLines))
        m_dropped = m_end - static_cast<std::uint64_t>(m_maxLines);
    // Bytes go with whole blocks, as do blocks whose every line is gone.
    while (m_blocks.size() > 1 &&
           (m_storedBytes > m_maxBytes || m_blocks[1].firstLine <= m_dropped)) {
        m_dropped = std::max(m_dropped, m_blocks[1].firstLine);
        DropOldestBlock();
    }
}

void CLineBuffer::DropOldestBlock()
{
    // A block still being packed is shared with the packer, which lets go
    // of it when done; its entry in m_packing stays until then.
    m_storedBytes -= m_blocks.front().allocated;
    if (m_unpackedBlock == m_blocksDropped)
        m_unpackedBlock = std::numeric_limits<std::uint64_t>::max();
    m_blocks.pop_front();
    ++m_blocksDropped;
}

void CLineBuffer::Append(const QTime& time, const QString& text, std::int32_t colour)
{
    const std::size_t room = m_blocks.empty() ? 0 : m_blocks.back().capacity - m_blocks.back().used;
    std::size_t need = kHeaderSize + static_cast<std::size_t>(text.size()) * kMaxUtf8PerUnit;
    if (need > room)
        need = kHeaderSize + Utf8Bound(text);
    if (need > room) {
        const std::size_t size =
            m_blocks.empty() ? kFirstBlockSize
                             : std::min(kBlockSize, std::size_t(m_blocks.back().allocated) * 4);
        StartBlock(std::max(size, need));
    } else if (!m_packing.empty())
        TakePacked(kMaxBlocksInFlight);
    SBlock& block = m_blocks.back();
    char* record = block.bytes.get() + block.used;
    const std::int32_t header[] = {colour, time.msecsSinceStartOfDay()};
    std::memcpy(record, header, kHeaderSize);
    // Stateless: a lone surrogate at the end of one line must not reach the next.
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char* end = toUtf8.appendToBuffer(record + kHeaderSize, text);
    // One UTF-8 byte for each UTF-16 unit: ASCII only.
    block.nonAscii = block.nonAscii || end - (record + kHeaderSize) != text.size();
    block.offsets.push_back(block.used);
    block.used = static_cast<std::uint32_t>(end - block.bytes.get());
    ++m_end;
    Trim();
}

int CLineBuffer::Prepend(const std::vector<SLineRecord>& older)
{
    const int room = m_maxLines - Count();
    const int taken = std::min(room, static_cast<int>(older.size()));
    if (taken <= 0)
        return 0;
    CLineBuffer rebuilt;
    for (auto line = older.end() - taken; line != older.end(); ++line)
        rebuilt.Append(line->time, line->text, line->colour);
    for (int i = 0; i < Count(); ++i)
        rebuilt.Append(Time(i), Text(i), Colour(i));
    TakeLinesOf(rebuilt);
    // Only the byte limit can bite now, and it takes the oldest.
    Trim();
    return taken;
}

void CLineBuffer::TakeLinesOf(CLineBuffer& other)
{
    // No block of either is with the packer after this, so none is found
    // by an old serial.
    TakePacked(0);
    other.TakePacked(0);
    const std::uint64_t first = m_dropped;
    m_blocks = std::move(other.m_blocks);
    for (SBlock& block : m_blocks)
        block.firstLine += first;
    m_end = first + other.m_end;
    m_blocksDropped = 0;
    m_storedBytes = other.m_storedBytes;
    m_unpackedBlock = std::numeric_limits<std::uint64_t>::max();
    other.m_blocks.clear();
    other.m_end = 0;
    other.m_storedBytes = 0;
}

std::size_t CLineBuffer::BlockOf(std::uint64_t line) const
{
    // Nearly every read is of the newest block.
    if (m_blocks.back().firstLine <= line)
        return m_blocks.size() - 1;
    const auto after =
        std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                         [](std::uint64_t n, const SBlock& b) { return n < b.firstLine; });
    return static_cast<std::size_t>(after - m_blocks.begin()) - 1;
}

const char* CLineBuffer::Plain(std::size_t i) const
{
    const SBlock& block = m_blocks[i];
    if (block.packed == 0)
        return block.bytes.get();
    if (m_unpackedBlock != m_blocksDropped + i) {
        if (block.used > m_unpackedCapacity) {
            m_unpacked = std::make_unique_for_overwrite<char[]>(block.used);
            m_unpackedCapacity = block.used;
        }
        LZ4_decompress_safe(block.bytes.get(), m_unpacked.get(), static_cast<int>(block.packed),
                            static_cast<int>(block.used));
        m_unpackedBlock = m_blocksDropped + i;
    }
    return m_unpacked.get();
}

CLineBuffer::SLine CLineBuffer::Line(int i) const
{
    if (i < 0 || i >= Count())
        throw std::out_of_range("CLineBuffer line");
    const std::uint64_t line = m_dropped + static_cast<std::uint64_t>(i);
    const std::size_t index = BlockOf(line);
    const SBlock& block = m_blocks[index];
    const auto k = static_cast<std::size_t>(line - block.firstLine);
    const std::uint32_t start = block.offsets[k];
    const std::uint32_t end = k + 1 < block.offsets.size() ? block.offsets[k + 1] : block.used;
    return {Plain(index) + start, end - start - kHeaderSize};
}

QString CLineBuffer::Text(int i) const
{
    const SLine line = Line(i);
    return QString::fromUtf8(line.record + kHeaderSize, static_cast<qsizetype>(line.textLength));
}

QTime CLineBuffer::Time(int i) const
{
    std::int32_t msecs;
    std::memcpy(&msecs, Line(i).record + sizeof(std::int32_t), sizeof msecs);
    return QTime::fromMSecsSinceStartOfDay(msecs);
}

std::int32_t CLineBuffer::Colour(int i) const
{
    std::int32_t colour;
    std::memcpy(&colour, Line(i).record, sizeof colour);
    return colour;
}

std::size_t CLineBuffer::MemoryUsed() const
{
    std::size_t bytes = m_unpackedCapacity + m_blocks.size() * sizeof(SBlock);
    for (const SBlock& block : m_blocks)
        bytes += block.capacity + block.offsets.capacity() * sizeof(std::uint32_t);
    return bytes;
}

namespace {

// ASCII letters to lower case, every other byte as it is: UTF-8 sequences
// of other letters hold no ASCII byte, so they can never fold into a match.
struct SAsciiFold {
    std::array<unsigned char, 256> lower{};
    // ASCII letters that a letter outside ASCII folds to, as the Kelvin sign
    // to k: a line holding such a letter must be read as text.
    std::array<bool, 128> foldedInto{};

    SAsciiFold()
    {
        for (int c = 0; c < 256; ++c)
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded < 0x80)
                foldedInto[folded] = true;
        }
    }
};

const SAsciiFold& AsciiFold()
{
    static const SAsciiFold fold;
    return fold;
}

bool HasNonAscii(const char* begin, const char* end)
{
    std::uint64_t any = 0;
    for (; end - begin >= 8; begin += 8) {
        std::uint64_t word;
        std::memcpy(&word, begin, sizeof word);
        any |= word;
    }
    for (; begin < end; ++begin)
        any |= static_cast<unsigned char>(*begin);
    return (any & 0x8080808080808080ull) != 0;
}

// The needle as the scan uses it: folded ASCII bytes with a backward
// Horspool table, or nothing when only reading lines as text can tell.
struct SNeedle {
    QStringView text;
    std::string ascii;
    // How far a window may move back when its first byte is c.
    std::array<std::uint32_t, 256> shift{};
    // Lines with letters outside ASCII are read as text too.
    bool readNonAscii = false;

    explicit SNeedle(QStringView needle) : text(needle)
    {
        const SAsciiFold& fold = AsciiFold();
        for (const QChar c : needle) {
            const char16_t folded = c.toCaseFolded().unicode();
            if (folded >= 0x80) {
                // Only a line holding a letter outside ASCII can match.
                ascii.clear();
                readNonAscii = true;
                return;
            }
            if (c.unicode() >= 0x80 || fold.foldedInto[folded])
                readNonAscii = true;
            ascii.push_back(static_cast<char>(folded));
        }
        const auto size = static_cast<std::uint32_t>(ascii.size());
        shift.fill(size);
        for (std::uint32_t j = size - 1; j >= 1; --j) {
            const auto c = static_cast<unsigned char>(ascii[j]);
            shift[c] = j;
            if (c >= 'a' && c <= 'z')
                shift[c - ('a' - 'A')] = j;
        }
    }

    bool MatchesAt(const char* at) const
    {
        const auto* lower = AsciiFold().lower.data();
        for (std::size_t k = 0; k < ascii.size(); ++k) {
            if (lower[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(ascii[k]))
                return false;
        }
        return true;
    }

    // The newest start at or before from, and not before begin, where the
    // folded bytes match; null when there is none. Bytes from from to
    // from + the needle's size are readable.
    const char* FindBackward(const char* begin, const char* from) const
    {
        std::ptrdiff_t at = from - begin;
#ifdef __SSE2__
        // Sixteen starts at a time, kept when both the first and the last
        // byte match with the case bit set; other bytes than letters that
        // this lets through are turned away by MatchesAt.
        const auto size = static_cast<std::ptrdiff_t>(ascii.size());
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i first = _mm_set1_epi8(static_cast<char>(ascii.front() | 0x20));
        const __m128i last = _mm_set1_epi8(static_cast<char>(ascii.back() | 0x20));
        for (; at >= 15; at -= 16) {
            const char* base = begin + at - 15;
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
            const __m128i tails =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + size - 1));
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, caseBit), first),
                                               _mm_cmpeq_epi8(_mm_or_si128(tails, caseBit), last));
            for (auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(both)); mask != 0;) {
                const int bit = 31 - std::countl_zero(mask);
                if (MatchesAt(base + bit))
                    return base + bit;
                mask &= ~(1u << bit);
            }
        }
#endif
        // Few starts, or no vector unit: Horspool's skips, backward.
        const auto head = static_cast<unsigned char>(ascii.front());
        const auto* lower = AsciiFold().lower.data();
        while (at >= 0) {
            const auto c = static_cast<unsigned char>(begin[at]);
            if (lower[c] == head && MatchesAt(begin + at))
                return begin + at;
            at -= shift[c];
        }
        return nullptr;
    }
};

} // namespace

int CLineBuffer::FindOlder(QStringView needle, int before) const
{
    before = std::min(before, Count());
    if (needle.isEmpty() || before <= 0)
        return -1;
    const SNeedle search(needle);
    const std::uint64_t last = m_dropped + static_cast<std::uint64_t>(before - 1);
    for (std::size_t block = BlockOf(last) + 1; block-- > 0;) {
        const SBlock& info = m_blocks[block];
        const std::vector<std::uint32_t>& offsets = info.offsets;
        // Lines [lo, hi) of the block; the oldest block may have lost some.
        const auto lo =
            static_cast<std::size_t>(m_dropped > info.firstLine ? m_dropped - info.firstLine : 0);
        const auto hi = static_cast<std::size_t>(
            std::min<std::uint64_t>(offsets.size(), last + 1 - info.firstLine));
        // A text only letters outside ASCII can match skips ASCII blocks unread.
        if (lo >= hi || (search.ascii.empty() && !info.nonAscii))
            continue;
        const char* bytes = Plain(block);
        const auto lineEnd = [&](std::size_t line) {
            return line + 1 < offsets.size() ? offsets[line + 1] : info.used;
        };
        const auto index = [&](std::size_t line) {
            return static_cast<int>(info.firstLine + line - m_dropped);
        };
        const char* rangeBegin = bytes + offsets[lo];
        const char* rangeEnd = bytes + lineEnd(hi - 1);

        // The newest line whose bytes hold the folded needle.
        std::int64_t byteHit = -1;
        if (!search.ascii.empty() &&
            rangeEnd - rangeBegin >= static_cast<std::ptrdiff_t>(search.ascii.size())) {
            const auto size = static_cast<std::uint32_t>(search.ascii.size());
            const char* from = rangeEnd - size;
            while (const char* at = search.FindBackward(rangeBegin, from)) {
                const auto offset = static_cast<std::uint32_t>(at - bytes);
                const auto line = static_cast<std::size_t>(
                    std::upper_bound(offsets.data() + lo, offsets.data() + hi, offset) -
                    offsets.data() - 1);
                // Headers hold binary colours and times, which may spell it.
                if (offset >= offsets[line] + kHeaderSize && offset + size <= lineEnd(line)) {
                    byteHit = static_cast<std::int64_t>(line);
                    break;
                }
                if (at == rangeBegin)
                    break;
                from = at - 1;
            }
        }
        if (search.readNonAscii && info.nonAscii) {
            for (std::size_t line = hi; line-- > lo && static_cast<std::int64_t>(line) > byteHit;) {
                const char* text = bytes + offsets[line] + kHeaderSize;
                const char* textEnd = bytes + lineEnd(line);
                if (HasNonAscii(text, textEnd) && QString::fromUtf8(text, textEnd - text)
                                                      .contains(search.text, Qt::CaseInsensitive))
                    return index(line);
            }
        }
        if (byteHit >= 0)
            return index(static_cast<std::size_t>(byteHit));
    }
    return -1;
}
