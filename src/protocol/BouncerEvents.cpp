#include "CServerLines.h"

#include "CSettings.h"
#include "ISession.h"

using namespace Qt::Literals::StringLiterals;

bool CServerLines::HearsBouncerNetworks() const
{
    // Only the bouncer's own connection, never one bound to a network.
    return m_caps.IsAcknowledged(ECap::BouncerNetworks) && m_caps.BouncerBind().isEmpty() &&
           !m_bouncer.IsServerBound();
}

// BOUNCER NETWORK 7 name=Libera\sChat;host=irc.libera.chat;state=connected
// BOUNCER NETWORK 7 *
void CServerLines::OnBouncer(const SServerLine& line)
{
    const QStringList params = ParamList(line.params);
    if (params.value(0).compare(u"NETWORK"_s, Qt::CaseInsensitive) != 0)
        return;
    if (!HearsBouncerNetworks())
        return;
    if (const std::optional<SBouncerChange> change =
            m_bouncer.Apply(params.value(1), params.value(2)))
        BouncerNetworkChanged(*change);
    if (const int refused = m_bouncer.TakeRefused())
        m_session.AddStatusLine(u"Bouncer network not opened: more than %1 networks"_s.arg(
                                    CBouncerNetworks::kMaxNetworks),
                                theSettings.PartColor);
}

void CServerLines::BouncerNetworkChanged(const SBouncerChange& change)
{
    // The session may take another name than the network's: it says so.
    switch (change.kind) {
    case SBouncerChange::EKind::Added:
        m_session.AddStatusLine(u"Bouncer network: "_s + change.name, theSettings.ModeColor);
        break;
    case SBouncerChange::EKind::Removed:
        m_session.AddStatusLine(u"Bouncer network removed: "_s + change.name,
                                theSettings.ModeColor);
        break;
    case SBouncerChange::EKind::Renamed:
        m_session.AddStatusLine(u"Bouncer network renamed: "_s + change.name,
                                theSettings.ModeColor);
        break;
    }
    m_session.BouncerNetworkChanged(change);
}

// :srv 376 me :End of /MOTD command. (422 without one)
void CServerLines::OnMotdEnd(const SServerLine& line)
{
    OnOtherNumeric(line);
    // By now every ISUPPORT line is in: one naming BOUNCER_NETID makes
    // this a network's connection, which lists nothing.
    if (HearsBouncerNetworks() && m_bouncer.TakeListingTurn())
        m_session.SendLine(u"BOUNCER LISTNETWORKS"_s);
}

// FAIL BOUNCER INVALID_NETID BIND 7 :Invalid network ID
void CServerLines::OnFail(const SServerLine& line)
{
    const QStringList params = ParamList(line.params);
    m_session.AddStatusLine(
        u"%1 failed (%2): %3"_s.arg(params.value(0), params.value(1),
                                    params.size() > 2 ? params.last() : QString()),
        theSettings.PartColor);
}
