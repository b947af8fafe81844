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
constexpr std::uint32_t kBlockSize = 256 * 1024;

// UTF-8 takes at most three bytes for each UTF-16 unit.
constexpr std::uint32_t kMaxUtf8PerUnit = 3;
// A line's record starts with its colour and its milliseconds of the day.
constexpr std::uint32_t kHeaderSize = 2 * sizeof(std::int32_t);
// Plain blocks waiting for the packer at most, a megabyte.
constexpr std::size_t kMaxBlocksInFlight = 4;

} // namespace

CLineBuffer::CLineBuffer() = default;
CLineBuffer::~CLineBuffer() = default;

void CLineBuffer::StartBlock(std::uint32_t size)
{
    if (!m_blocks.empty())
        Seal(m_blocks.size() - 1);
    SBlock block;
    block.bytes = std::make_shared_for_overwrite<char[]>(size);
    block.capacity = size;
    block.firstLine = static_cast<std::uint32_t>(m_offsets.size());
    m_blocks.push_back(std::move(block));
}

void CLineBuffer::Seal(std::size_t index)
{
    SBlock& block = m_blocks[index];
    if (block.used == 0 || block.packed != 0 || block.packing)
        return;
    auto job = std::make_shared<CBlockPacker::SJob>();
    job->plain = block.bytes;
    job->size = block.used;
    block.packing = job;
    m_packing.push_back(index);
    CBlockPacker::Instance().Submit(std::move(job));
    // A flood faster than the packer waits for it rather than piling up
    // plain blocks.
    TakePacked(kMaxBlocksInFlight);
}

void CLineBuffer::TakePacked(std::size_t keepInFlight) const
{
    while (!m_packing.empty()) {
        SBlock& block = m_blocks[m_packing.front()];
        CBlockPacker::SJob& job = *block.packing;
        if (!job.done.load(std::memory_order_acquire)) {
            if (m_packing.size() <= keepInFlight)
                return;
            job.done.wait(false, std::memory_order_acquire);
        }
        if (job.packedSize != 0) {
            block.bytes = std::shared_ptr<char[]>(std::move(job.packed));
            block.capacity = job.packedSize;
            block.packed = job.packedSize;
        }
        block.packing.reset();
        m_packing.pop_front();
    }
}

void CLineBuffer::WaitForPacking() const
{
    TakePacked(0);
}

void CLineBuffer::Append(const QTime& time, const QString& text, std::int32_t colour)
{
    const auto worst = kHeaderSize + static_cast<std::uint32_t>(text.size()) * kMaxUtf8PerUnit;
    if (m_blocks.empty() || m_blocks.back().used + worst > m_blocks.back().capacity)
        StartBlock(std::max(kBlockSize, worst));
    else if (!m_packing.empty())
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
    m_offsets.push_back(block.used);
    block.used = static_cast<std::uint32_t>(end - block.bytes.get());
}

const char* CLineBuffer::Plain(std::size_t i) const
{
    const SBlock& block = m_blocks[i];
    if (block.packed == 0)
        return block.bytes.get();
    if (m_unpackedBlock != static_cast<std::int64_t>(i)) {
        if (block.used > m_unpackedCapacity) {
            m_unpacked = std::make_unique_for_overwrite<char[]>(block.used);
            m_unpackedCapacity = block.used;
        }
        LZ4_decompress_safe(block.bytes.get(), m_unpacked.get(), static_cast<int>(block.packed),
                            static_cast<int>(block.used));
        m_unpackedBlock = static_cast<std::int64_t>(i);
    }
    return m_unpacked.get();
}

CLineBuffer::SLine CLineBuffer::Line(int i) const
{
    const auto line = static_cast<std::uint32_t>(i);
    if (line >= m_offsets.size())
        throw std::out_of_range("CLineBuffer line");
    // Nearly every read is of the newest block.
    std::size_t block = m_blocks.size() - 1;
    if (m_blocks[block].firstLine > line) {
        const auto after =
            std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                             [](std::uint32_t n, const SBlock& b) { return n < b.firstLine; });
        block = static_cast<std::size_t>(after - m_blocks.begin()) - 1;
    }
    const std::uint32_t start = m_offsets[line];
    const bool lastOfBlock =
        line + 1 == m_offsets.size() ||
        (block + 1 < m_blocks.size() && m_blocks[block + 1].firstLine == line + 1);
    const std::uint32_t end = lastOfBlock ? m_blocks[block].used : m_offsets[line + 1];
    return {Plain(block) + start, end - start - kHeaderSize};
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
    std::size_t bytes = m_offsets.capacity() * sizeof(std::uint32_t) + m_unpackedCapacity +
                        m_blocks.capacity() * sizeof(SBlock);
    for (const SBlock& block : m_blocks)
        bytes += block.capacity;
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
    const auto last = static_cast<std::uint32_t>(before - 1);
    auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), last,
                                  [](std::uint32_t n, const SBlock& b) { return n < b.firstLine; });
    for (auto block = static_cast<std::size_t>(after - m_blocks.begin()); block-- > 0;) {
        const SBlock& info = m_blocks[block];
        const std::uint32_t lo = info.firstLine;
        const auto end = block + 1 < m_blocks.size() ? m_blocks[block + 1].firstLine
                                                     : static_cast<std::uint32_t>(m_offsets.size());
        const std::uint32_t hi = std::min(end, last + 1); // lines [lo, hi)
        // A text only letters outside ASCII can match skips ASCII blocks unread.
        if (lo >= hi || (search.ascii.empty() && !info.nonAscii))
            continue;
        const char* bytes = Plain(block);
        const auto lineEnd = [&](std::uint32_t line) {
            return line + 1 < end ? m_offsets[line + 1] : info.used;
        };
        const char* rangeBegin = bytes + m_offsets[lo];
        const char* rangeEnd = bytes + lineEnd(hi - 1);

        // The newest line whose bytes hold the folded needle.
        std::int64_t byteHit = -1;
        if (!search.ascii.empty() &&
            rangeEnd - rangeBegin >= static_cast<std::ptrdiff_t>(search.ascii.size())) {
            const auto size = static_cast<std::uint32_t>(search.ascii.size());
            const char* from = rangeEnd - size;
            while (const char* at = search.FindBackward(rangeBegin, from)) {
                const auto offset = static_cast<std::uint32_t>(at - bytes);
                const auto* first = m_offsets.data() + lo;
                const auto line = static_cast<std::uint32_t>(
                    std::upper_bound(first, m_offsets.data() + hi, offset) - m_offsets.data() - 1);
                // Headers hold binary colours and times, which may spell it.
                if (offset >= m_offsets[line] + kHeaderSize && offset + size <= lineEnd(line)) {
                    byteHit = line;
                    break;
                }
                if (at == rangeBegin)
                    break;
                from = at - 1;
            }
        }
        if (search.readNonAscii && info.nonAscii) {
            for (std::uint32_t line = hi;
                 line-- > lo && static_cast<std::int64_t>(line) > byteHit;) {
                const char* text = bytes + m_offsets[line] + kHeaderSize;
                const char* textEnd = bytes + lineEnd(line);
                if (HasNonAscii(text, textEnd) && QString::fromUtf8(text, textEnd - text)
                                                      .contains(search.text, Qt::CaseInsensitive))
                    return static_cast<int>(line);
            }
        }
        if (byteHit >= 0)
            return static_cast<int>(byteHit);
    }
    return -1;
}
