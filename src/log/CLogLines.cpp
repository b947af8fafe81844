/*
 * Reads a log as lines through a small cache of file blocks, so that stepping between nearby lines
 * costs few reads. Next, Previous and Text build on the lines LineAt finds by searching for line
 * feeds, and all bytes come through Block. Reading changes the cache, so one object must not be
 * used from two threads at once.
 */
#include "CLogLines.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kBlockSize = 64 * 1024;
// The lines on a screen and the way back to their starts fit in a few.
constexpr std::size_t kBlocksKept = 8;

bool IsContinuation(char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx: 0xa9 & 0xc0 is 0x80, while 0x41 gives 0x40.
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

} // namespace

CLogLines::CLogLines(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat info {
    };
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = u"Not a file"_s;
        ::close(m_fd);
        // Keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
        return;
    }
    m_size = info.st_size;
}

CLogLines::~CLogLines()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The reference holds only until the next call, which may reuse the slot or move the vector's
// elements. A hit takes the newest clock value, so the lowest value marks the slot unused for
// longest.
const QByteArray& CLogLines::Block(qint64 index)
{
    ++m_clock;
    for (SBlock& block : m_blocks) {
        if (block.index == index) {
            block.used = m_clock;
            return block.bytes;
        }
    }
    SBlock* slot = nullptr;
    if (m_blocks.size() < kBlocksKept) {
        slot = &m_blocks.emplace_back();
    } else {
        slot = &*std::min_element(m_blocks.begin(), m_blocks.end(),
                                  [](const SBlock& a, const SBlock& b) { return a.used < b.used; });
    }
    slot->index = index;
    slot->used = m_clock;
    const qint64 at = index * kBlockSize;
    slot->bytes.resize(std::clamp<qint64>(m_size - at, 0, kBlockSize));
    qint64 got = 0;
    // pread may deliver less than asked, so it is repeated until the block is full, the file ends
    // or an error comes.
    while (got < slot->bytes.size()) {
        const ssize_t n = ::pread(m_fd, slot->bytes.data() + got,
                                  static_cast<std::size_t>(slot->bytes.size() - got), at + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // A file cut short since it was opened: what is gone reads as nothing.
    slot->bytes.truncate(got);
    m_bytesRead += got;
    return slot->bytes;
}

qint64 CLogLines::FindForward(char byte, qint64 from, qint64 to)
{
    while (from < to) {
        const qint64 index = from / kBlockSize;
        const QByteArray& block = Block(index);
        const qint64 base = index * kBlockSize;
        const qint64 stop = std::min(to - base, static_cast<qint64>(block.size()));
        // The block ends before from, as in a file cut short, so nothing further on can be found.
        if (stop <= from - base)
            return -1;
        const void* hit = std::memchr(block.constData() + (from - base), byte,
                                      static_cast<std::size_t>(stop - (from - base)));
        if (hit)
            return base + (static_cast<const char*>(hit) - block.constData());
        from = base + kBlockSize;
    }
    return -1;
}

qint64 CLogLines::FindBackward(char byte, qint64 from, qint64 to)
{
    while (from < to) {
        // to is exclusive: with to at 65536 the last byte to look at is 65535, in block 0.
        const qint64 index = (to - 1) / kBlockSize;
        const QByteArray& block = Block(index);
        const qint64 base = index * kBlockSize;
        const qint64 begin = std::max(from, base) - base;
        const qint64 stop = std::min(to - base, static_cast<qint64>(block.size()));
        if (stop > begin) {
            const void* hit =
                ::memrchr(block.constData() + begin, byte, static_cast<std::size_t>(stop - begin));
            if (hit)
                return base + (static_cast<const char*>(hit) - block.constData());
        }
        to = base;
    }
    return -1;
}

QByteArray CLogLines::Bytes(qint64 from, qint64 to)
{
    QByteArray bytes;
    while (from < to) {
        const qint64 index = from / kBlockSize;
        const QByteArray& block = Block(index);
        const qint64 base = index * kBlockSize;
        const qint64 stop = std::min(to - base, static_cast<qint64>(block.size()));
        if (stop <= from - base)
            break;
        bytes.append(block.constData() + (from - base), stop - (from - base));
        from = base + stop;
    }
    return bytes;
}

bool CLogLines::IsContinuationAt(qint64 offset)
{
    const QByteArray byte = Bytes(offset, offset + 1);
    return !byte.isEmpty() && IsContinuation(byte[0]);
}

CLogLines::SLine CLogLines::LineAt(qint64 offset)
{
    const auto finish = [this](qint64 start, qint64 end, qint64 next) {
        if (end > start && Bytes(end - 1, end) == "\r")
            --end;
        return SLine{start, end, next};
    };
    // Only a piece back and a piece on: a longer line is cut.
    const qint64 lookBack = std::max<qint64>(0, offset - kPiece);
    const qint64 previousLf = FindBackward('\n', lookBack, offset);
    qint64 lineStart = -1;
    if (previousLf >= 0)
        lineStart = previousLf + 1;
    else if (lookBack == 0)
        lineStart = 0;
    if (lineStart >= 0) {
        // One byte more than a piece, so that the line feed after a text of exactly 4096 bytes is
        // still found.
        const qint64 limit = std::min(m_size, lineStart + kPiece + 1);
        const qint64 lf = FindForward('\n', lineStart, limit);
        if (lf >= 0)
            return finish(lineStart, lf, lf + 1);
        if (limit == m_size && m_size - lineStart <= kPiece)
            return finish(lineStart, m_size, m_size);
    }
    // A long line: the piece of it that holds offset.
    const qint64 start = std::max(lineStart, offset / kPiece * kPiece);
    // Offset 10000 falls in the piece from 8192 to 12288; if its line begins at 9000, the piece
    // runs from 9000 to 12288.
    const qint64 pieceEnd = std::min(m_size, (start / kPiece + 1) * kPiece);
    const qint64 lf = FindForward('\n', start, pieceEnd);
    return lf >= 0 ? finish(start, lf, lf + 1) : SLine{start, pieceEnd, pieceEnd};
}

qint64 CLogLines::Next(qint64 start)
{
    if (start < 0 || start >= m_size)
        return -1;
    const qint64 next = LineAt(start).next;
    return next < m_size ? next : -1;
}

qint64 CLogLines::Previous(qint64 start)
{
    if (start <= 0 || start > m_size)
        return -1;
    // The byte before start belongs to the line before, as its line feed or as the last byte of a
    // cut piece.
    return LineAt(start - 1).start;
}

QByteArray CLogLines::Text(const SLine& line)
{
    QByteArray text = Bytes(line.start, line.end);
    // Without a line feed before it, this piece continues a cut line, and the continuation bytes
    // at its front belong to the piece before.
    if (line.start > 0 && Bytes(line.start - 1, line.start) != "\n") {
        qsizetype skip = 0;
        while (skip < 3 && skip < text.size() && IsContinuation(text[skip]))
            ++skip;
        text.remove(0, skip);
    }
    // No line ending was left out, so the cut may lie inside a character. A UTF-8 character has at
    // most four bytes, so at most three are missing; at the file's end none are found.
    if (line.end == line.next) {
        for (qint64 at = line.end; at < line.end + 3 && IsContinuationAt(at); ++at)
            text.append(Bytes(at, at + 1));
    }
    return text;
}
