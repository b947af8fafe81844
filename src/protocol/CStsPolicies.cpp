/*
 * Parses sts capability values and keeps a map of host policies in step with a text file. Load
 * fills the map and sets the path Save writes to, so it has to run before Apply or Reschedule if
 * their changes are to reach the disk. Those two change the map first and then rewrite the whole
 * file, while PortFor only looks up. Hosts go through KeyOf before they touch the map, and expiry
 * is judged by Now, which prefers an injected clock to the system's.
 */
#include "CStsPolicies.h"

#include "PrivateFile.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Eighteen digits fit a qint64 whatever they are, so the conversion below cannot overflow; a
// nineteenth makes the text no number.
std::optional<qint64> Number(QStringView text)
{
    // Digits only: no sign, blanks or base prefix.
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toLongLong();
}

std::optional<int> PortNumber(QStringView text)
{
    const std::optional<qint64> port = Number(text);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return static_cast<int>(*port);
}

} // namespace

SStsValue ParseStsValue(QStringView value)
{
    SStsValue parsed;
    // The last of a repeated key wins, even when unreadable: "port=6697,port=x" ends with no port.
    for (QStringView pair : value.split(u',')) {
        const qsizetype equals = pair.indexOf(u'=');
        const QStringView key = equals < 0 ? pair : pair.left(equals);
        const QStringView text = equals < 0 ? QStringView() : pair.mid(equals + 1);
        if (key == u"port") {
            parsed.port = PortNumber(text);
        } else if (key == u"duration") {
            const std::optional<qint64> duration = Number(text);
            parsed.duration = duration
                                  ? std::optional(std::min(*duration, CStsPolicies::kMaxDuration))
                                  : std::nullopt;
        }
    }
    return parsed;
}

CStsPolicies::CStsPolicies(Clock clock) : m_clock(std::move(clock)) {}

qint64 CStsPolicies::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

QString CStsPolicies::KeyOf(const QString& host)
{
    // Brackets go so that "[::1]" and "::1" share one policy.
    QString key = host.trimmed().toLower();
    if (key.startsWith(u'[') && key.endsWith(u']'))
        key = key.mid(1, key.size() - 2);
    return key;
}

void CStsPolicies::Load(const QString& path)
{
    m_path = path;
    m_policies.clear();
    m_damaged = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(kMaxFileBytes);
    const qint64 now = Now();
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        const bool sized = fields.size() == 3 || fields.size() == 4;
        const std::optional<int> port = sized ? PortNumber(fields[1]) : std::nullopt;
        const std::optional<qint64> expires = sized ? Number(fields[2]) : std::nullopt;
        // A three-field line gets duration 0, which Reschedule takes as unknown and leaves alone.
        const std::optional<qint64> duration =
            fields.size() == 4 ? Number(fields[3]) : std::optional<qint64>(0);
        if (!port || !expires || !duration || *duration > kMaxDuration) {
            ++m_damaged;
            continue;
        }
        // An expired line is dropped without counting as damaged; of two lines for one host the
        // later wins.
        if (*expires > now)
            m_policies[KeyOf(fields[0])] = {*port, *expires, *duration};
    }
}

int CStsPolicies::TakeDamagedLines()
{
    return std::exchange(m_damaged, 0);
}

std::optional<int> CStsPolicies::PortFor(const QString& host) const
{
    const auto found = m_policies.find(KeyOf(host));
    // A policy expiring at this very second is already over, but its entry stays in the map so
    // that Reschedule can revive it.
    if (found == m_policies.end() || found->second.expires <= Now())
        return std::nullopt;
    return found->second.port;
}

bool CStsPolicies::Apply(const QString& host, int port, qint64 duration)
{
    const QString key = KeyOf(host);
    // A name with blanks could not be read back.
    if (key.isEmpty() || key.contains(u' ') || key.contains(u'\t'))
        return true;
    // Removing a host that has no policy changes nothing, so the file is left untouched.
    if (duration <= 0) {
        if (m_policies.erase(key) == 0)
            return true;
    } else {
        duration = std::min(duration, kMaxDuration);
        m_policies[key] = {port, Now() + duration, duration};
    }
    return Save();
}

bool CStsPolicies::Reschedule(const QString& host)
{
    const auto found = m_policies.find(KeyOf(host));
    if (found == m_policies.end() || found->second.duration <= 0)
        return true;
    found->second.expires = Now() + found->second.duration;
    return Save();
}

bool CStsPolicies::Save() const
{
    if (m_path.isEmpty())
        return false;
    const qint64 now = Now();
    QByteArray bytes = "# host port expiry (seconds since 1970, UTC) duration (seconds)\n";
    for (const auto& [host, policy] : m_policies) {
        // Skipped in the file only; the map keeps the entry, and a later Reschedule writes it
        // again.
        if (policy.expires <= now)
            continue;
        bytes += host.toUtf8() + ' ' + QByteArray::number(policy.port) + ' ' +
                 QByteArray::number(policy.expires);
        // An unknown duration is left out, giving the three-field form that Load reads back as 0.
        if (policy.duration > 0)
            bytes += ' ' + QByteArray::number(policy.duration);
        bytes += '\n';
    }
    return WritePrivateFile(m_path, bytes);
}
