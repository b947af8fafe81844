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
    const QStringList& params = line.params;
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

// By the end of the MOTD every ISUPPORT line is in: one naming
// BOUNCER_NETID makes this a network's connection, which lists nothing.
void CServerLines::ListBouncerNetworks()
{
    if (HearsBouncerNetworks() && m_bouncer.TakeListingTurn())
        m_session.SendLine(u"BOUNCER LISTNETWORKS"_s);
}
