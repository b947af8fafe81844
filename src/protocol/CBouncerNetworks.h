#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// A network a bouncer keeps for the account, as its listing names it.
struct SBouncerNetwork {
    QString id;
    QString name;
};

// What one BOUNCER NETWORK line, or the end of a listing, changed.
struct SBouncerChange {
    enum class EKind { Added, Removed, Renamed };
    EKind kind = EKind::Added;
    QString id;
    // The new name; the last one known for a removed network.
    QString name;

    friend bool operator==(const SBouncerChange&, const SBouncerChange&) = default;
};

// The networks of a bouncer that offers them, each opened as a session of
// its own by the owner. Bounded whatever the bouncer sends: at most
// kMaxNetworks, ids and names cut short, a few attributes a line.
class CBouncerNetworks
{
public:
    static constexpr int kMaxNetworks = 64;
    // Far above a real bouncer's ids, which are small numbers.
    static constexpr qsizetype kMaxIdLength = 64;
    static constexpr qsizetype kMaxNameLength = 64;
    static constexpr int kMaxAttributes = 32;
    static constexpr qsizetype kMaxValueLength = 256;

    // name=a\sb;host=irc.b;state=connected, each value unescaped and cut to
    // kMaxValueLength; past kMaxAttributes the rest is not looked at.
    static QList<std::pair<QString, QString>> ParseAttributes(QStringView text);

    // BOUNCER NETWORK id attributes: "*" removes the network; anything else
    // adds it or updates what it names. None when nothing the owner shows
    // changed, or the id is not one a bouncer gives.
    std::optional<SBouncerChange> Apply(QStringView id, QStringView attributes);

    // A listing opens and closes in the batch of that reference; a network
    // known before and not listed in it is gone.
    void StartListing(const QString& reference);
    bool IsListing(const QString& reference) const;
    std::vector<SBouncerChange> EndListing();

    // The networks refused for being beyond kMaxNetworks since the last call.
    int TakeRefused() { return std::exchange(m_refused, 0); }

    // The bouncer's networks are no longer this session's business.
    void Clear();
    const std::vector<SBouncerNetwork>& Networks() const { return m_networks; }

    // Per connection: the bouncer said this connection is bound to one of
    // its networks, and whether the listing was asked for already.
    void ConnectionEnded();
    void SetServerBound() { m_serverBound = true; }
    bool IsServerBound() const { return m_serverBound; }
    // True once a connection: the listing is asked for then.
    bool TakeListingTurn() { return !std::exchange(m_listingAsked, true); }

private:
    std::vector<SBouncerNetwork>::iterator Find(QStringView id);

    std::vector<SBouncerNetwork> m_networks;
    std::optional<QString> m_listing;
    QSet<QString> m_listed;
    int m_refused = 0;
    bool m_serverBound = false;
    bool m_listingAsked = false;
};

// A network's name as a session's: the characters a network file's name may
// hold (others become "_"), short enough for a button, never empty.
QString BouncerSessionName(const QString& networkName);
