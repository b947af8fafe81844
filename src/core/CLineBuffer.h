#pragma once

#include "CBlockPacker.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

// One line as a buffer holds it.
struct SLineRecord {
    QTime time;
    QString text;
    std::int32_t colour = 0;
};

// The lines of a text window, oldest first, up to the limits its owner sets:
// past either, the oldest lines go. A long scrollback is the program's
// biggest use of memory, so each line is stored as its colour, its time and
// its UTF-8 text in large shared blocks, found through a four-byte offset,
// and a full block is compressed; reading a line gives back exactly the
// text, time and colour it was added with.
class CLineBuffer
{
public:
    CLineBuffer();
    ~CLineBuffer();
    CLineBuffer(const CLineBuffer&) = delete;
    CLineBuffer& operator=(const CLineBuffer&) = delete;

    // At most maxLines lines and maxBytes of blocks (counted as filled,
    // before packing); the newest line stays whatever its size. Without
    // limits a buffer keeps everything.
    void SetLimits(int maxLines, std::size_t maxBytes);

    void Append(const QTime& time, const QString& text, std::int32_t colour);
    // Puts older lines, oldest first, before every line held; as many of the
    // newest of them as the line limit leaves room for. Returns how many went
    // in: each line held before is that many places later. The buffer is
    // built again, so this is for lines a user waits for, not a flood.
    int Prepend(const std::vector<SLineRecord>& older);

    // Index 0 is the oldest line kept.
    int Count() const { return static_cast<int>(m_end - m_dropped); }
    // Lines dropped so far: what was index i is i minus the growth of this.
    std::uint64_t Dropped() const { return m_dropped; }
    QString Text(int i) const;
    QTime Time(int i) const;
    std::int32_t Colour(int i) const;
    // The newest line before index before whose stored text, codes and all,
    // holds needle in any case; -1 when none does or needle is empty.
    int FindOlder(QStringView needle, int before) const;

    // What the byte limit counts: the blocks as they were filled.
    std::size_t StoredBytes() const { return m_storedBytes; }
    // Bytes held, packed blocks at their packed size.
    std::size_t MemoryUsed() const;
    // Waits until every full block is packed, so MemoryUsed counts it so.
    void WaitForPacking() const;

private:
    struct SBlock {
        // Plain, or packed once the packer is done with it.
        std::shared_ptr<char[]> bytes;
        std::uint32_t capacity = 0;  // bytes held now
        std::uint32_t allocated = 0; // bytes given to it plain
        std::uint32_t used = 0;      // bytes of lines, before compression
        std::uint32_t packed = 0;    // compressed size; 0 while plain
        // Serial of the block's first line: lines are numbered from the
        // buffer's start, dropped ones included.
        std::uint64_t firstLine = 0;
        // Of each line within the block.
        std::vector<std::uint32_t> offsets;
        // Some line holds a letter outside ASCII: searches read its lines as text.
        bool nonAscii = false;
    };
    struct SInFlight {
        std::uint64_t block; // serial; the block may be dropped meanwhile
        std::shared_ptr<CBlockPacker::SJob> job;
    };
    struct SLine {
        const char* record; // colour, time, then the text
        std::uint32_t textLength;
    };

    // Takes over every line of other, which holds no more lines than this
    // may, as if they came after the lines this has dropped.
    void TakeLinesOf(CLineBuffer& other);
    void StartBlock(std::size_t size);
    void Seal(std::size_t block);
    // Drops the oldest lines past the limits and frees the blocks they emptied.
    void Trim();
    void DropOldestBlock();
    // Takes in what the packer has finished, oldest first; with wait, until
    // at most that many blocks are still being packed.
    void TakePacked(std::size_t keepInFlight) const;
    // The block holding the line of that serial.
    std::size_t BlockOf(std::uint64_t line) const;
    const char* Plain(std::size_t block) const;
    SLine Line(int i) const;

    mutable std::deque<SBlock> m_blocks;
    // Serials: the oldest line kept, the line after the newest, the oldest block.
    std::uint64_t m_dropped = 0;
    std::uint64_t m_end = 0;
    std::uint64_t m_blocksDropped = 0;
    int m_maxLines = std::numeric_limits<int>::max();
    std::size_t m_maxBytes = std::numeric_limits<std::size_t>::max();
    std::size_t m_storedBytes = 0;
    // Blocks handed to the packer, oldest first.
    // At most a few: a vector, which costs nothing while empty.
    mutable std::vector<SInFlight> m_packing;
    // The compressed block read last, unpacked: a window shows a screenful
    // of neighbouring lines at a time.
    mutable std::unique_ptr<char[]> m_unpacked;
    mutable std::uint32_t m_unpackedCapacity = 0;
    mutable std::uint64_t m_unpackedBlock = std::numeric_limits<std::uint64_t>::max();
};
