/*
 * Works out, per window, which lines count as read and when a MARKREAD line is due. Shown lines
 * raise newest, Seen turns that into a line to send and notes it in sent, and the server's own
 * marks raise read through Received. These three instants only grow until Forget drops the entry.
 * ServerTimeSeen has to come before LineShown on a connection, since a line cannot raise newest
 * beyond m_serverNow.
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
    if (const auto found = m_marks.find(key); found != m_marks.end())
        return &found.value();
    // A window already in the table was found above, so a full table turns away new windows only.
    if (m_marks.size() >= kMaxWindows)
        return nullptr;
    // The new entry starts with every instant at kNever: nothing read, nothing to send. The
    // pointer holds only until the next insertion or removal in m_marks.
    return &m_marks[key];
}

bool CReadMarkers::LineShown(const QString& window, qint64 instant)
{
    SMarks* marks = Entry(window);
    if (!marks)
        return false;
    // The line came no later than the server's newest time so far: a line
    // on the local clock counts as read up to that, never beyond it.
    marks->newest = std::max(marks->newest, std::min(instant, m_serverNow));
    return instant <= marks->read;
}

std::optional<QString> CReadMarkers::Seen(const QString& window)
{
    SMarks* marks = Entry(window);
    if (!marks)
        return std::nullopt;
    // What an earlier connection showed waits until this one's server has
    // told a time as late.
    const qint64 mark = std::min(marks->newest, m_serverNow);
    // With newest 5000, server time 4000, read 3000 and sent 3500 the mark is 4000 and goes out; a
    // second call finds sent at 4000 and gives none.
    if (mark == kNever || mark <= std::max(marks->read, marks->sent))
        return std::nullopt;
    marks->sent = mark;
    return u"MARKREAD "_s + window + u' ' + TimestampParam(mark);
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
    // A plain look-up, so asking about an unknown window takes no place in the table.
    const auto found = m_marks.constFind(Key(window));
    return found != m_marks.cend() && instant <= found->read;
}

void CReadMarkers::Forget(const QString& window)
{
    m_marks.remove(Key(window));
}
