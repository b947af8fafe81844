#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>

// What an "sts" capability value says: the port to use TLS on (read only
// on a plain connection) and how long, in seconds, a secure connection's
// policy lasts. A key whose value is no number counts as absent.
struct SStsValue {
    std::optional<int> port;
    std::optional<qint64> duration;
};
SStsValue ParseStsValue(QStringView value);

// The hosts that asked for secure connections, until their policies expire,
// kept in a private file of one "host port expiry duration" line each
// (expiry in seconds since 1970, UTC; the duration last advertised, which
// older files lack). A line that cannot be read is skipped and counted; the
// file is written only when a policy changes.
class CStsPolicies
{
public:
    using Clock = std::function<qint64()>;
    // Far beyond any real policy; keeps the expiry in range.
    static constexpr qint64 kMaxDuration = qint64(100) * 366 * 24 * 3600;
    // A policy file is a few lines; a larger one is read only this far.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    explicit CStsPolicies(Clock clock = {});

    // Forgets what was read before; a missing file holds no policy.
    void Load(const QString& path);
    // How many lines the last Load skipped, told once.
    int TakeDamagedLines();
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The port a connection to host must use TLS on; none without a policy
    // that lasts.
    std::optional<int> PortFor(const QString& host) const;
    // A policy seen over a trusted secure connection to host on port: it
    // lasts duration seconds from now, and 0 removes it. False when the
    // file could not be written (the policy then holds for this run).
    bool Apply(const QString& host, int port, qint64 duration);
    // A connection under host's policy ended: it lasts its last advertised
    // duration from now, even when it ran out while the connection was up.
    // False when the file could not be written.
    bool Reschedule(const QString& host);

private:
    struct SPolicy {
        int port = 0;
        qint64 expires = 0;
        // 0 when not known (a line of an older file).
        qint64 duration = 0;
    };

    static QString KeyOf(const QString& host);
    qint64 Now() const;
    bool Save() const;

    Clock m_clock;
    QString m_path;
    std::map<QString, SPolicy> m_policies;
    int m_damaged = 0;
};
