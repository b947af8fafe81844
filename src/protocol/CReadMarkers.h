#pragma once

#include "Mentions.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

// How far the user has read each channel and query, as the server keeps it
// for every device of the account: what the server told (MARKREAD), the
// newest line shown here and the last mark sent, per window. Instants are
// milliseconds since the epoch. Bounded by the windows the session has.
// A line without the server's time is stamped with the local clock, which
// may run ahead of the server's, and a mark from the future would hide
// lines still unread on every other device: no mark is later than the
// newest time the server gave on this connection, and before it gave one
// there is no mark at all, for then the local clock is all there is.
class CReadMarkers
{
public:
    static constexpr qsizetype kMaxWindows = 1024;

    explicit CReadMarkers(std::function<ECaseMapping()> caseMapping)
        : m_caseMapping(std::move(caseMapping))
    {
    }

    // MARKREAD's last parameter: "timestamp=2026-12-16T10:00:00.000Z"; none
    // for "*" (nothing read yet) or anything unreadable.
    static std::optional<qint64> ParseTimestamp(QStringView param);
    static QString TimestampParam(qint64 instant);

    // A line stamped at instant was shown in that window; true when it was
    // read already, as IsRead says, found with the same one look-up (every
    // line of a flood comes here).
    bool LineShown(const QString& window, qint64 instant);
    // The user has seen the window's newest line: the MARKREAD to send, none
    // when the server knows it already.
    std::optional<QString> Seen(const QString& window);
    // The server's mark for that window: true when it moved forward.
    bool Received(const QString& window, qint64 instant);
    // A line stamped at instant was read already, here or elsewhere.
    bool IsRead(const QString& window, qint64 instant) const;
    // The window closed.
    void Forget(const QString& window);
    // The server stamped a line of this connection with instant.
    void ServerTimeSeen(qint64 instant) { m_serverNow = std::max(m_serverNow, instant); }
    // The connection is over: the next one has told no time yet.
    void ConnectionEnded() { m_serverNow = kNever; }

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();
    struct SMarks {
        qint64 read = kNever;
        qint64 newest = kNever;
        qint64 sent = kNever;
    };

    QString Key(const QString& window) const;
    // None when the table is full and the window is not in it.
    SMarks* Entry(const QString& window);

    std::function<ECaseMapping()> m_caseMapping;
    QHash<QString, SMarks> m_marks;
    // The newest time the server gave on this connection.
    qint64 m_serverNow = kNever;
};
