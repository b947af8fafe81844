#include "CCapNegotiation.h"

#include "CSettings.h"
#include "ISession.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr bool InEnumOrder()
{
    for (std::size_t k = 0; k < kCapNames.size(); ++k) {
        if (static_cast<std::size_t>(kCapNames[k].cap) != k)
            return false;
    }
    return true;
}
static_assert(InEnumOrder(), "a set's bit is its row in the table");

// Each capability left out where the one beside it is offered: the old name
// of server-time; and a bouncer's echo, which it makes itself before the
// server took the line and which hides whether an own line from the server
// was typed here: with self-message alone, every such line is another
// client's.
struct SSuperseded {
    ECap cap;
    ECap by;
};
constexpr std::array kSuperseded{
    SSuperseded{ECap::ServerTimeIso, ECap::ServerTime},
    SSuperseded{ECap::EchoMessage, ECap::SelfMessage},
};

// The parameters after the target: the subcommand, a "*" that says more
// lines follow, then the capability list. Views into the line, so that a
// line nobody reads costs no copies.
struct SCapParams {
    QStringView subcommand;
    bool more = false;
    QStringView caps;
};

SCapParams CapParams(const QStringList& params)
{
    if (params.size() < 3)
        return {};
    return {params.at(1), params.size() > 3 && params.at(2) == u"*", params.last()};
}

// "sasl=PLAIN,EXTERNAL" offers sasl with that value; a name alone has none.
struct SOffered {
    QStringView name;
    QStringView value;
};

SOffered OfferedCap(QStringView word)
{
    const qsizetype equals = word.indexOf(u'=');
    return equals < 0 ? SOffered{word, {}} : SOffered{word.left(equals), word.mid(equals + 1)};
}

bool IsSubcommand(const SCapParams& cap, QStringView name)
{
    return cap.subcommand.compare(name, Qt::CaseInsensitive) == 0;
}

// A long value keeps its mechanisms up to the last whole one within the limit.
QString SaslOfferOf(QStringView value)
{
    if (value.size() <= CCapNegotiation::kMaxSaslOffer)
        return value.toString();
    const qsizetype comma = value.left(CCapNegotiation::kMaxSaslOffer + 1).lastIndexOf(u',');
    return value.left(comma > 0 ? comma : CCapNegotiation::kMaxSaslOffer).toString();
}

} // namespace

std::optional<ECap> CapNamed(QStringView name)
{
    for (const SCapName& row : kCapNames) {
        if (row.name == name)
            return row.cap;
    }
    return std::nullopt;
}

CCapNegotiation::CCapNegotiation(ISession& session)
    : m_session(session), m_proof([this](const std::optional<QByteArray>& saltedPassword) {
          Send(m_sasl.Proven(saltedPassword));
      })
{
}

void CCapNegotiation::Reset(const SSaslCredentials& credentials, const QString& bouncerBind)
{
    m_proof.Cancel();
    m_bouncerBind = bouncerBind;
    m_state = EState::Listing;
    m_offered.Clear();
    m_listed = 0;
    m_outstanding.Clear();
    m_acknowledged.Clear();
    m_saslOffer.reset();
    m_sasl.Reset(credentials);
    m_saslRequested = false;
}

QStringList CCapNegotiation::Acknowledged() const
{
    QStringList names;
    for (const SCapName& row : kCapNames) {
        if (m_acknowledged.Has(row.cap))
            names << row.name.toString();
    }
    return names;
}

qsizetype CCapNegotiation::HeldBytes() const
{
    return m_saslOffer ? m_saslOffer->capacity() * qsizetype(sizeof(QChar)) : 0;
}

void CCapNegotiation::Handle(const SServerLine& line)
{
    const SCapParams cap = CapParams(line.params);
    if (IsSubcommand(cap, u"LS")) {
        if (m_state != EState::Listing)
            return;
        if (OnListed(cap.caps) && !cap.more)
            OnListEnd();
    } else if (IsSubcommand(cap, u"ACK") || IsSubcommand(cap, u"NAK")) {
        if (m_state == EState::Requested || m_state == EState::Done)
            OnAnswer(cap.caps, IsSubcommand(cap, u"ACK"), cap.more);
    } else if (IsSubcommand(cap, u"NEW")) {
        OnNew(cap.caps);
    } else if (IsSubcommand(cap, u"DEL")) {
        OnDeleted(cap.caps);
    }
    // LIST changes nothing here.
}

bool CCapNegotiation::OnListed(QStringView caps)
{
    for (QStringView offered : caps.tokenize(u' ', Qt::SkipEmptyParts)) {
        // Past the limit the listing is only waited out.
        if (m_listed > kMaxListedNames)
            return true;
        const auto [name, value] = OfferedCap(offered);
        m_listed += name.size() + 1;
        // Never asked for: it only tells.
        if (name == u"sts") {
            if (m_session.StsOffered(value.toString()))
                return false;
            continue;
        }
        const std::optional<ECap> known = CapNamed(name);
        if (!known)
            continue;
        m_offered.Add(*known);
        if (*known == ECap::Sasl)
            m_saslOffer = SaslOfferOf(value);
    }
    return true;
}

void CCapNegotiation::OnListEnd()
{
    m_saslRequested = m_offered.Has(ECap::Sasl) && m_sasl.Choose(m_saslOffer);
    m_saslOffer.reset();
    QStringList wanted;
    // A bound connection hears of its own network only.
    if (!m_bouncerBind.isEmpty())
        m_offered.Remove(ECap::BouncerNetworksNotify);
    for (const SCapName& row : kCapNames) {
        if (row.cap == ECap::Sasl ? m_saslRequested
                                  : m_offered.Has(row.cap) && !IsSuperseded(row.cap, m_offered)) {
            m_outstanding.Add(row.cap);
            wanted << row.name.toString();
        }
    }
    m_offered.Clear();
    if (wanted.isEmpty()) {
        End();
        return;
    }
    m_state = EState::Requested;
    m_session.SendLine(u"CAP REQ :"_s + wanted.join(u' '));
}

void CCapNegotiation::OnAnswer(QStringView caps, bool acknowledged, bool more)
{
    // A line that answers nothing asked for is no answer, so a server's
    // names cost a look-up in the table each and nothing more.
    bool answered = false;
    for (QStringView word : caps.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (m_outstanding.IsEmpty())
            break;
        // "-name" acknowledges the capability as off.
        const bool off = acknowledged && word.startsWith(u'-');
        const std::optional<ECap> cap = CapNamed(off ? word.mid(1) : word);
        if (!cap || !m_outstanding.Has(*cap))
            continue;
        m_outstanding.Remove(*cap);
        answered = true;
        if (acknowledged && !off)
            m_acknowledged.Add(*cap);
    }
    // After the talk an answer ends nothing: each name counts as answered.
    if (m_state != EState::Requested || !answered || (more && !m_outstanding.IsEmpty()))
        return;
    m_outstanding.Clear();
    if (m_saslRequested && IsAcknowledged(ECap::Sasl)) {
        m_state = EState::Authenticating;
        m_session.SendLine(m_sasl.Start());
        return;
    }
    End();
}

void CCapNegotiation::OnNew(QStringView caps)
{
    CSet wanted;
    for (QStringView offered : caps.tokenize(u' ', Qt::SkipEmptyParts)) {
        const auto [name, value] = OfferedCap(offered);
        if (name == u"sts") {
            if (m_session.StsOffered(value.toString()))
                return;
            continue;
        }
        // During the talk its one request stands; SASL is never started
        // mid-session.
        const std::optional<ECap> known = CapNamed(name);
        if (m_state != EState::Done || !known || *known == ECap::Sasl ||
            m_acknowledged.Has(*known) || m_outstanding.Has(*known))
            continue;
        wanted.Add(*known);
    }
    QStringList names;
    for (const SCapName& row : kCapNames) {
        if (wanted.Has(row.cap) && !IsSuperseded(row.cap, wanted)) {
            m_outstanding.Add(row.cap);
            names << row.name.toString();
        }
    }
    if (!names.isEmpty())
        m_session.SendLine(u"CAP REQ :"_s + names.join(u' '));
}

bool CCapNegotiation::IsSuperseded(ECap cap, const CSet& alsoWanted) const
{
    for (const SSuperseded& row : kSuperseded) {
        if (row.cap == cap &&
            (alsoWanted.Has(row.by) || m_acknowledged.Has(row.by) || m_outstanding.Has(row.by)))
            return true;
    }
    return false;
}

void CCapNegotiation::OnDeleted(QStringView caps)
{
    // An account already logged in stays so when sasl goes.
    for (QStringView name : caps.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (const std::optional<ECap> known = CapNamed(name))
            m_acknowledged.Remove(*known);
    }
}

void CCapNegotiation::HandleAuthenticate(const SServerLine& line)
{
    if (m_state != EState::Authenticating)
        return;
    Send(m_sasl.Answer(line.Param(0)));
}

void CCapNegotiation::Send(CSaslAuth::SReply reply)
{
    for (const QString& response : reply.lines)
        m_session.SendLine(response);
    if (reply.salting)
        m_proof.Start(std::move(*reply.salting));
    // Abandoned as a failed login: registration goes on without it.
    if (!reply.failure.isEmpty()) {
        m_session.AddStatusLine(reply.failure, theSettings.PartColor);
        End();
    }
}

void CCapNegotiation::HandleSaslEnd(bool succeeded)
{
    if (m_state != EState::Authenticating)
        return;
    // Too late for "AUTHENTICATE *": the server ended the exchange.
    const QString failure = m_sasl.Ended(succeeded);
    if (!failure.isEmpty())
        m_session.AddStatusLine(failure, theSettings.PartColor);
    End();
}

void CCapNegotiation::End()
{
    m_proof.Cancel();
    m_state = EState::Done;
    // After the login, before registration ends: the bouncer's rule.
    if (!m_bouncerBind.isEmpty())
        m_session.SendLine(u"BOUNCER BIND "_s + m_bouncerBind);
    m_session.SendLine(u"CAP END"_s);
}

SSaslCredentials SaslCredentialsFor(const CSettings& settings, const QString& server, bool secure)
{
    const QString password = settings.SaslPasswordFor(server, secure);
    if (password.isEmpty())
        return {};
    return {settings.SaslUser.isEmpty() ? settings.Nick1 : settings.SaslUser, password};
}

SSaslCredentials SaslCredentialsFor(const QString& server, bool secure)
{
    return SaslCredentialsFor(theSettings, server, secure);
}
