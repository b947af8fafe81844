#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// One log file as lines, read in pieces where asked and never whole, so a
// log of any size opens at once and every line is reached by stepping.
// A line longer than kPiece bytes is cut at the file's multiples of kPiece:
// every question about a line then reads at most a few pieces.
class CLogLines
{
public:
    static constexpr qint64 kPiece = 4096;

    explicit CLogLines(const QString& path);
    ~CLogLines();
    CLogLines(const CLogLines&) = delete;
    CLogLines& operator=(const CLogLines&) = delete;

    // Empty when the file opened; otherwise why not.
    const QString& Error() const { return m_error; }
    // As it was when opened: lines written later are not seen.
    qint64 Size() const { return m_size; }

    struct SLine {
        qint64 start = 0;
        // Where its text ends, before any CR LF.
        qint64 end = 0;
        // The start of the next line; Size() after the last.
        qint64 next = 0;
    };
    // The line that holds offset, which is below Size().
    SLine LineAt(qint64 offset);
    // -1 past the last line, or before the first.
    qint64 Next(qint64 start);
    qint64 Previous(qint64 start);
    // The line's bytes; where a long line was cut inside a character, the
    // character goes whole with the piece it starts in.
    QByteArray Text(const SLine& line);

    // How much was read from the file so far.
    qint64 BytesRead() const { return m_bytesRead; }

private:
    struct SBlock {
        qint64 index = -1;
        QByteArray bytes;
        quint64 used = 0;
    };

    const QByteArray& Block(qint64 index);
    // The first, or last, place of byte in [from, to); -1 where none.
    qint64 FindForward(char byte, qint64 from, qint64 to);
    qint64 FindBackward(char byte, qint64 from, qint64 to);
    QByteArray Bytes(qint64 from, qint64 to);
    bool IsContinuationAt(qint64 offset);

    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
    std::vector<SBlock> m_blocks;
    quint64 m_clock = 0;
    qint64 m_bytesRead = 0;
};
