#include "CLineBuffer.h"

#include <QStringEncoder>

#include <lz4.h>

#include <algorithm>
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
