#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Cuts the byte stream of a connection into lines. Bytes are cut at LF
// first and each line is decoded whole, so a character split between two
// reads is never corrupted and one undecodable line never spoils another.
class CLineFramer
{
public:
    // A line that grows past this without a line end is cut here; the rest of
    // it up to its line end is dropped, so memory stays bounded.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    // Appends the complete lines in data to lines, trimmed of white space at
    // both ends; the unfinished rest waits for the next call, as bytes, so a
    // line is decoded whole in the code page given with its end.
    void Feed(const char* data, qsizetype length, int codepage, QStringList& lines);

    // Forgets an unfinished line (a new connection starts afresh).
    void Reset();

    qsizetype PendingBytes() const { return m_partial.size(); }

    // With the chosen code page when the bytes are valid in it, else with
    // code page 0, else as Windows-1252, which takes every byte. A zero byte
    // ends the text of its line.
    static QString DecodeLine(QByteArray bytes, int codepage);

private:
    void Complete(int codepage, QStringList& lines);

    QByteArray m_partial;
    bool m_discarding = false;
};
