/*
 * Mirrors the notify list in the server's MONITOR list and turns its replies into online marks and
 * status lines. Nothing is sent until Offered runs; after that Added and Removed keep both lists
 * in step. Names enter m_watched through Watch before they are sent, and ListFull takes out those
 * the server refuses, so IsWatched follows what the server accepted.
 */
#include "CMonitor.h"

#include "CSettings.h"
#include "EventTexts.h"
#include "ISession.h"
#include "SServerLine.h"
#include "TextCompare.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A name the MONITOR list cannot carry stays on ISON.
bool IsWatchable(const QString& nick)
{
    // A comma would split the name into two targets and a space would end the parameter. The
    // length cap lets any single name fit a line of SendAdded.
    return !nick.isEmpty() && !nick.contains(u',') && !nick.contains(u' ') &&
           nick.size() <= CMonitor::kMaxNamesPerLine;
}

} // namespace

void CMonitor::Reset()
{
    m_inUse = false;
    m_limit = -1;
    m_watched.clear();
}

void CMonitor::Offered(QStringView value)
{
    if (m_inUse)
        return;
    m_inUse = true;
    bool isNumber = false;
    const int limit = value.toInt(&isNumber);
    // "100" gives 100, while an empty value, a word or 0 gives -1.
    m_limit = isNumber && limit > 0 ? limit : -1;
    QStringList names;
    for (int i = 0; i < m_session.NotifyCount(); ++i) {
        const QString nick = m_session.NotifyName(i);
        // A name listed twice, in whatever case, passes Watch once and is sent once.
        if (Watch(nick))
            names << nick;
    }
    SendAdded(names);
}

bool CMonitor::IsWatched(const QString& nick) const
{
    for (const QString& watched : m_watched) {
        if (TextEqualsNoCase(watched, nick))
            return true;
    }
    return false;
}

bool CMonitor::Watch(const QString& nick)
{
    if (!IsWatchable(nick) || IsWatched(nick))
        return false;
    // -1 means unlimited, but 0, which ListFull leaves when nothing was accepted, refuses every
    // name.
    if (m_limit >= 0 && m_watched.size() >= m_limit)
        return false;
    m_watched << nick;
    return true;
}

void CMonitor::SendAdded(const QStringList& names)
{
    QString targets;
    for (const QString& nick : names) {
        // The 1 is the comma: 395 characters and a name of 5 would make 401, so the 395 go out
        // first.
        if (!targets.isEmpty() && targets.size() + 1 + nick.size() > kMaxNamesPerLine) {
            m_session.SendLine(u"MONITOR + "_s + targets);
            targets.clear();
        }
        if (!targets.isEmpty())
            targets += u',';
        targets += nick;
    }
    if (!targets.isEmpty())
        m_session.SendLine(u"MONITOR + "_s + targets);
}

void CMonitor::Added(const QString& nick)
{
    if (m_inUse && Watch(nick))
        SendAdded({nick});
}

// The name must already be off the session's notify list, or the loop finds it there and keeps it
// watched.
void CMonitor::Removed(const QString& nick)
{
    if (!m_inUse || !IsWatched(nick))
        return;
    // The same name listed twice stays watched while one is left.
    for (int i = 0; i < m_session.NotifyCount(); ++i) {
        if (TextEqualsNoCase(m_session.NotifyName(i), nick))
            return;
    }
    m_watched.removeIf([&nick](const QString& watched) { return TextEqualsNoCase(watched, nick); });
    m_session.SendLine(u"MONITOR - "_s + nick);
}

void CMonitor::SetOnline(QStringView nick, bool online)
{
    const QString name = nick.toString();
    if (!IsWatched(name))
        return;
    for (int i = 0; i < m_session.NotifyCount(); ++i) {
        const QString listed = m_session.NotifyName(i);
        // Only a change is reported, so a repeated reply writes no second status line. The loop
        // goes on after a match because the name may be listed twice.
        if (!TextEqualsNoCase(listed, name) || m_session.IsNotifyOnline(i) == online)
            continue;
        m_session.SetNotifyOnline(i, online);
        m_session.AddStatusLine(online ? FormatNotifyOnText(listed) : FormatNotifyOffText(listed),
                                theSettings.NoticeColor);
    }
}

void CMonitor::Online(const SServerLine& line)
{
    SetEachOnline(line.Param(0), true);
}

void CMonitor::Offline(const SServerLine& line)
{
    SetEachOnline(line.Param(0), false);
}

void CMonitor::SetEachOnline(const QString& targets, bool online)
{
    // "bob!b@h,alice" names bob and alice.
    for (QStringView target : QStringView(targets).tokenize(u',', Qt::SkipEmptyParts)) {
        const qsizetype bang = target.indexOf(u'!');
        SetOnline(bang < 0 ? target : target.left(bang), online);
    }
}

void CMonitor::ListFull(const SServerLine& line)
{
    // What the server refused goes back to ISON, and so does every name after.
    const QString refused = line.Param(1);
    for (QStringView target : QStringView(refused).tokenize(u',', Qt::SkipEmptyParts)) {
        const QString nick = target.toString();
        m_watched.removeIf(
            [&nick](const QString& watched) { return TextEqualsNoCase(watched, nick); });
    }
    // Counts what is left instead of reading the server's number: with 102 sent and two refused
    // the limit becomes 100, and a later removal makes room for one more.
    m_limit = static_cast<int>(m_watched.size());
}
