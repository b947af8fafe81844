#pragma once

#include <QString>
#include <QTime>

#include <cstdint>
#include <memory>
#include <vector>

// The lines of a text window, oldest first, kept for the window's whole life.
// A long scrollback is the program's biggest use of memory, so each line is
// stored as UTF-8 in large shared blocks with a small fixed index entry;
// reading a line gives back exactly the text, time and colour it was added with.
class CLineBuffer
{
public:
    void Append(const QTime& time, const QString& text, std::int32_t colour);

    int Count() const { return static_cast<int>(m_index.size()); }
    QString Text(int i) const;
    QTime Time(int i) const;
    std::int32_t Colour(int i) const;

    // Bytes held, for the benchmarks.
    std::size_t MemoryUsed() const;

private:
    struct SEntry {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
        std::int32_t colour;
        std::int32_t msecsOfDay;
    };

    std::vector<SEntry> m_index;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::uint32_t> m_blockSizes;
    std::uint32_t m_used = 0; // bytes used in the last block
};
