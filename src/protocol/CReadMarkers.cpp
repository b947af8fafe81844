/*
 * Holds three instants per window and derives read checks and MARKREAD lines from them. LineShown
 * advances newest, Received advances read, and Seen compares both with sent to decide whether a
 * mark is worth sending. Within an entry each instant only moves forward, and kNever, the smallest
 * value, lets plain comparisons work before anything is known.
 */
#include "CReadMarkers.h"

#include "ISession.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

std::optional<qint64> CReadMarkers::ParseTimestamp(QStringView param)
{
    constexpr QStringView kKey = u"timestamp=";
    if (!param.startsWith(kKey))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(param.sliced(kKey.size()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

QString CReadMarkers::TimestampParam(qint64 instant)
{
    return u"timestamp="_s +
           QDateTime::fromMSecsSinceEpoch(instant, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString CReadMarkers::Key(const QString& window) const
{
    return FoldedNick(WindowNameOf(window), m_caseMapping());
}

CReadMarkers::SMarks* CReadMarkers::Entry(const QString& window)
{
    const QString key = Key(window);
    // Looked up before the size check, so a known window keeps working when the table is full.
    if (const auto found = m_marks.find(key); found != m_marks.end())
        return &found.value();
    if (m_marks.size() >= kMaxWindows)
        return nullptr;
    return &m_marks[key];
}

bool CReadMarkers::LineShown(const QString& window, qint64 instant)
{
    SMarks* marks = Entry(window);
    if (!marks)
        return false;
    marks->newest = std::max(marks->newest, instant);
    return instant <= marks->read;
}

std::optional<QString> CReadMarkers::Seen(const QString& window)
{
    SMarks* marks = Entry(window);
    // With read at 50 and sent at 80, a newest of 80 sends nothing and 90 sends a mark.
    if (!marks || marks->newest == kNever || marks->newest <= std::max(marks->read, marks->sent))
        return std::nullopt;
    // Noted without waiting for the server's answer, so a second call meanwhile does not repeat
    // the line.
    marks->sent = marks->newest;
    return u"MARKREAD "_s + window + u' ' + TimestampParam(marks->newest);
}

bool CReadMarkers::Received(const QString& window, qint64 instant)
{
    SMarks* marks = Entry(window);
    if (!marks || instant <= marks->read)
        return false;
    marks->read = instant;
    return true;
}

bool CReadMarkers::IsRead(const QString& window, qint64 instant) const
{
    // Unlike Entry, this look-up adds nothing for an unknown window.
    const auto found = m_marks.constFind(Key(window));
    return found != m_marks.cend() && instant <= found->read;
}

void CReadMarkers::Forget(const QString& window)
{
    m_marks.remove(Key(window));
}
