#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class ISession;
struct SServerLine;

// The notify list handed to the server where its ISUPPORT says MONITOR: it
// then tells when someone comes or goes (730, 731), and the keep-alive asks
// ISON only about the names it does not watch (beyond its limit, or names
// it cannot take). Per connection; without MONITOR nothing is watched.
class CMonitor
{
public:
    // Characters of names in one MONITOR line, well within a line's 512 bytes.
    static constexpr qsizetype kMaxNamesPerLine = 400;

    explicit CMonitor(ISession& session) : m_session(session) {}

    // A new connection: nothing watched.
    void Reset();
    // ISUPPORT's MONITOR, value the limit (empty: none): the notify list goes
    // to the server, once a connection.
    void Offered(QStringView value);
    bool InUse() const { return m_inUse; }
    // Whether the server tells about that name, so ISON need not ask.
    bool IsWatched(const QString& nick) const;

    // The notify list changed.
    void Added(const QString& nick);
    void Removed(const QString& nick);

    // :srv 730 me :bob!b@h,alice!a@h and :srv 731 me :bob,alice
    void Online(const SServerLine& line);
    void Offline(const SServerLine& line);
    // :srv 734 me 100 bob,alice :Monitor list is full.
    void ListFull(const SServerLine& line);

private:
    bool Watch(const QString& nick);
    void SendAdded(const QStringList& names);
    void SetEachOnline(const QString& targets, bool online);
    void SetOnline(QStringView nick, bool online);

    ISession& m_session;
    bool m_inUse = false;
    // -1: no limit.
    int m_limit = -1;
    QStringList m_watched;
};
