/*
 * Splits incoming bytes at LF and keeps the unfinished tail in m_partial between calls to Feed. A
 * line that reaches the limit is delivered as far as it got. From then on m_discarding makes Feed
 * skip bytes, across calls if need be, up to the next LF.
 */
#include "CLineFramer.h"

#include "Codepage.h"

#include <cstring>

QString CLineFramer::DecodeLine(QByteArray bytes, int codepage)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    if (IsDecodableIn(codepage, bytes))
        return DecodeFromCodepage(codepage, bytes);
    if (codepage != kCodepageAnsi && IsDecodableIn(kCodepageAnsi, bytes))
        return DecodeFromCodepage(kCodepageAnsi, bytes);
    return DecodeFromCodepage(kCodepageWindows1252, bytes);
}

void CLineFramer::Complete(int codepage, QStringList& lines)
{
    // Trimming also removes the CR of a CR LF ending.
    lines.append(DecodeLine(m_partial, codepage).trimmed());
    m_partial.clear();
}

void CLineFramer::Feed(const char* data, qsizetype length, int codepage, QStringList& lines)
{
    qsizetype pos = 0;
    while (pos < length) {
        const char* end = static_cast<const char*>(std::memchr(data + pos, '\n', length - pos));
        const qsizetype stop = end ? end - data : length;
        if (!m_discarding) {
            const qsizetype room = kMaxLineBytes - m_partial.size();
            const qsizetype take = std::min(stop - pos, room);
            m_partial.append(data + pos, take);
            // A line of exactly kMaxLineBytes is left whole if its LF is in the same data.
            if (take < stop - pos || (!end && m_partial.size() >= kMaxLineBytes)) {
                Complete(codepage, lines);
                m_discarding = true;
            }
        }
        if (!end)
            return;
        // The cut line was already appended, so its LF adds no empty one.
        if (m_discarding)
            m_discarding = false;
        else
            Complete(codepage, lines);
        pos = stop + 1;
    }
}

void CLineFramer::Reset()
{
    m_partial.clear();
    m_discarding = false;
}
