#pragma once

#include "CBlockPacker.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The lines of a text window, oldest first, kept for the window's whole life.
// A long scrollback is the program's biggest use of memory, so each line is
// stored as its colour, its time and its UTF-8 text in large shared blocks,
// found through a four-byte offset, and a full block is compressed; reading
// a line gives back exactly the text, time and colour it was added with.
class CLineBuffer
{
public:
    CLineBuffer();
    ~CLineBuffer();
    CLineBuffer(const CLineBuffer&) = delete;
    CLineBuffer& operator=(const CLineBuffer&) = delete;

    void Append(const QTime& time, const QString& text, std::int32_t colour);

    int Count() const { return static_cast<int>(m_offsets.size()); }
    QString Text(int i) const;
    QTime Time(int i) const;
    std::int32_t Colour(int i) const;
    // The newest line before index before whose stored text, codes and all,
    // holds needle in any case; -1 when none does or needle is empty.
    int FindOlder(QStringView needle, int before) const;

    // Bytes held, for the benchmarks.
    std::size_t MemoryUsed() const;
    // Waits until every full block is packed, so MemoryUsed counts it so.
    void WaitForPacking() const;

private:
    struct SBlock {
        // Plain, or packed once the packer is done with it.
        std::shared_ptr<char[]> bytes;
        std::uint32_t capacity = 0;  // bytes allocated
        std::uint32_t used = 0;      // bytes of lines, before compression
        std::uint32_t packed = 0;    // compressed size; 0 while plain
        std::uint32_t firstLine = 0; // index of the block's first line
        // Some line holds a letter outside ASCII: searches read its lines as text.
        bool nonAscii = false;
        // While it is being packed; the plain bytes are read meanwhile.
        std::shared_ptr<CBlockPacker::SJob> packing;
    };
    struct SLine {
        const char* record; // colour, time, then the text
        std::uint32_t textLength;
    };

    void StartBlock(std::uint32_t size);
    void Seal(std::size_t block);
    // Takes in what the packer has finished, oldest first; with wait, until
    // at most that many blocks are still being packed.
    void TakePacked(std::size_t keepInFlight) const;
    const char* Plain(std::size_t block) const;
    SLine Line(int i) const;

    std::vector<std::uint32_t> m_offsets; // of each line within its block
    mutable std::vector<SBlock> m_blocks;
    // Blocks handed to the packer, oldest first.
    mutable std::deque<std::size_t> m_packing;
    // The compressed block read last, unpacked: a window shows a screenful
    // of neighbouring lines at a time.
    mutable std::unique_ptr<char[]> m_unpacked;
    mutable std::uint32_t m_unpackedCapacity = 0;
    mutable std::int64_t m_unpackedBlock = -1;
};
