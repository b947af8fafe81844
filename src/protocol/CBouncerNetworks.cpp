/*
 * Keeps the list of a bouncer's networks in step with its BOUNCER NETWORK lines and tells the
 * owner what each line changed. Apply parses a line's attributes, then removes, renames or adds
 * one entry of m_networks. While a listing is open it also collects the ids it sees in m_listed,
 * and EndListing drops the networks not among them. BouncerSessionName stands apart from that
 * state: it turns a network's name into one a session may have.
 */
#include "CBouncerNetworks.h"

#include "ControlCharacters.h"
#include "NetworkFiles.h"
#include "SServerLine.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A button shows this much, with room for a "-64" that makes it unique.
constexpr qsizetype kMaxSessionName = 32;

// An id has to stay one word of an IRC line: a space would split it, and a leading ":" would make
// it the trailing parameter.
bool IsValidId(QStringView id)
{
    return !id.isEmpty() && id.size() <= CBouncerNetworks::kMaxIdLength && !id.startsWith(u':') &&
           std::all_of(id.begin(), id.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

QString ShownName(const QString& value)
{
    QString name = WithoutControls(value).trimmed();
    // A cut between the two halves of a surrogate pair would leave a broken character, so when
    // unit 63 is a high surrogate the name ends after 63 units instead of 64.
    if (name.size() > CBouncerNetworks::kMaxNameLength)
        name.truncate(name.at(CBouncerNetworks::kMaxNameLength - 1).isHighSurrogate()
                          ? CBouncerNetworks::kMaxNameLength - 1
                          : CBouncerNetworks::kMaxNameLength);
    return name;
}

std::optional<QString> ValueOf(const QList<std::pair<QString, QString>>& attributes,
                               QStringView key)
{
    for (const auto& [name, value] : attributes) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

} // namespace

QList<std::pair<QString, QString>> CBouncerNetworks::ParseAttributes(QStringView text)
{
    QList<std::pair<QString, QString>> attributes;
    for (QStringView attribute : text.tokenize(u';', Qt::SkipEmptyParts)) {
        if (attributes.size() >= kMaxAttributes)
            break;
        // Escapes are those of message tags, so their parser unescapes.
        const qsizetype equals = attribute.indexOf(u'=');
        // No attribute worth reading has a long name.
        if (equals > kMaxValueLength)
            continue;
        // An escape takes two characters for one, so 2 * 256 raw characters after the "=" are
        // enough for a full value of 256, and the parser never sees more.
        const QStringView kept = equals < 0 ? attribute.left(kMaxValueLength)
                                            : attribute.left(equals + 1 + 2 * kMaxValueLength);
        for (auto& [name, value] : ParseTags(kept)) {
            if (value.size() > kMaxValueLength)
                value.truncate(kMaxValueLength);
            attributes.emplace_back(std::move(name), std::move(value));
        }
    }
    return attributes;
}

std::vector<SBouncerNetwork>::iterator CBouncerNetworks::Find(QStringView id)
{
    return std::find_if(m_networks.begin(), m_networks.end(),
                        [&](const SBouncerNetwork& network) { return network.id == id; });
}

std::optional<SBouncerChange> CBouncerNetworks::Apply(QStringView id, QStringView attributes)
{
    if (!IsValidId(id))
        return std::nullopt;
    // Noted before anything can return, so a network whose line changes nothing still counts as
    // listed and survives EndListing.
    if (m_listing)
        m_listed.insert(id.toString());
    const auto known = Find(id);
    if (attributes == u"*") {
        if (known == m_networks.end())
            return std::nullopt;
        // Copied out first: the erase below invalidates known.
        SBouncerChange removed{SBouncerChange::EKind::Removed, known->id, known->name};
        m_networks.erase(known);
        return removed;
    }
    const QList<std::pair<QString, QString>> parsed = ParseAttributes(attributes);
    const QString name = ShownName(ValueOf(parsed, u"name").value_or(QString()));
    if (known != m_networks.end()) {
        // An update names only what changed; an emptied name keeps the old one.
        if (name.isEmpty() || name == known->name)
            return std::nullopt;
        known->name = name;
        return SBouncerChange{SBouncerChange::EKind::Renamed, known->id, name};
    }
    // Checked only for a new id, so a full list still takes renames and removals.
    if (static_cast<int>(m_networks.size()) >= kMaxNetworks) {
        ++m_refused;
        return std::nullopt;
    }
    QString shown = name;
    if (shown.isEmpty())
        shown = ShownName(ValueOf(parsed, u"host").value_or(QString()));
    if (shown.isEmpty())
        shown = id.toString();
    m_networks.push_back({id.toString(), shown});
    return SBouncerChange{SBouncerChange::EKind::Added, id.toString(), shown};
}

void CBouncerNetworks::StartListing(const QString& reference)
{
    m_listing = reference;
    m_listed.clear();
}

bool CBouncerNetworks::IsListing(const QString& reference) const
{
    return m_listing && *m_listing == reference;
}

std::vector<SBouncerChange> CBouncerNetworks::EndListing()
{
    std::vector<SBouncerChange> removed;
    // Without an open listing m_listed is empty, and the sweep below would remove every network.
    if (!m_listing)
        return removed;
    m_listing.reset();
    std::erase_if(m_networks, [&](const SBouncerNetwork& network) {
        if (m_listed.contains(network.id))
            return false;
        removed.push_back({SBouncerChange::EKind::Removed, network.id, network.name});
        return true;
    });
    m_listed.clear();
    return removed;
}

void CBouncerNetworks::Clear()
{
    m_networks.clear();
    m_listing.reset();
    m_listed.clear();
    m_refused = 0;
}

// The networks stay, so the next connection's listing is compared with them; a listing cut off
// halfway removes nothing.
void CBouncerNetworks::ConnectionEnded()
{
    m_listing.reset();
    m_listed.clear();
    m_serverBound = false;
    m_listingAsked = false;
}

QString BouncerSessionName(const QString& networkName)
{
    QString name;
    for (QChar c : networkName) {
        if (name.size() == kMaxSessionName)
            break;
        // Plain ASCII only, tested per UTF-16 unit: "a b/c" becomes "a_b_c", and a character
        // outside the BMP becomes two "_".
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
        name += allowed ? c : u'_';
    }
    // A leading dot hides a folder; "_events" names a network's script.
    while (name.startsWith(u'.'))
        name[0] = u'_';
    if (name.endsWith(u"_events"_s, Qt::CaseInsensitive))
        name.chop(7);
    // The steps above can leave nothing: ".events" turns into "_events", loses that suffix and
    // ends up as "network".
    if (name.isEmpty() || !IsValidNetworkName(name))
        name = u"network"_s + (name.isEmpty() ? QString() : u'_' + name);
    return IsValidNetworkName(name) ? name : u"network"_s;
}
