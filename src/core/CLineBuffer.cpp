#include "CLineBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Big enough that the per-block overhead vanishes, small enough that the
// unused tail of the last block does not matter.
constexpr std::uint32_t kBlockSize = 256 * 1024;

} // namespace

void CLineBuffer::Append(const QTime& time, const QString& text, std::int32_t colour)
{
    const QByteArray utf8 = text.toUtf8();
    const auto length = static_cast<std::uint32_t>(utf8.size());
    if (m_blocks.empty() || m_used + length > m_blockSizes.back()) {
        const std::uint32_t size = std::max(kBlockSize, length);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    const auto block = static_cast<std::uint32_t>(m_blocks.size() - 1);
    std::memcpy(m_blocks.back().get() + m_used, utf8.constData(), length);
    m_index.push_back({block, m_used, length, colour, time.msecsSinceStartOfDay()});
    m_used += length;
}

QString CLineBuffer::Text(int i) const
{
    const SEntry& entry = m_index.at(static_cast<std::size_t>(i));
    return QString::fromUtf8(m_blocks[entry.block].get() + entry.offset,
                             static_cast<qsizetype>(entry.length));
}

QTime CLineBuffer::Time(int i) const
{
    return QTime::fromMSecsSinceStartOfDay(m_index.at(static_cast<std::size_t>(i)).msecsOfDay);
}

std::int32_t CLineBuffer::Colour(int i) const
{
    return m_index.at(static_cast<std::size_t>(i)).colour;
}

std::size_t CLineBuffer::MemoryUsed() const
{
    std::size_t bytes = m_index.capacity() * sizeof(SEntry);
    for (std::uint32_t size : m_blockSizes)
        bytes += size;
    return bytes + m_blocks.capacity() * sizeof(m_blocks[0]) +
           m_blockSizes.capacity() * sizeof(std::uint32_t);
}
