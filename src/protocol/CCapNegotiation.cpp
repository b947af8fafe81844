#include "CCapNegotiation.h"

#include "CSettings.h"
#include "ISession.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the program uses, in the order it asks for them.
constexpr std::array<QStringView, 2> kUsedCaps{u"multi-prefix", u"server-time"};

// The words after the target and the subcommand: a "*" that says more lines
// follow, then the capability list (as the trailing parameter or one word).
struct SCapParams {
    QString subcommand;
    bool more = false;
    QStringList caps;
};

SCapParams CapParams(const QString& params)
{
    SCapParams parsed;
    const qsizetype colon = params.indexOf(u" :"_s);
    const QString head = colon < 0 ? params : params.left(colon);
    QStringList words = head.split(u' ', Qt::SkipEmptyParts);
    QString list = colon < 0 ? QString() : params.mid(colon + 2);
    if (words.size() < 2)
        return parsed;
    parsed.subcommand = words.at(1).toUpper();
    words = words.mid(2);
    if (!words.isEmpty() && words.first() == u"*") {
        parsed.more = true;
        words.removeFirst();
    }
    if (colon < 0 && !words.isEmpty())
        list = words.takeLast();
    parsed.caps = list.split(u' ', Qt::SkipEmptyParts);
    return parsed;
}

} // namespace

void CCapNegotiation::Reset(const SSaslCredentials& credentials)
{
    m_state = EState::Listing;
    m_offered.clear();
    m_acknowledged.clear();
    m_saslOffer.reset();
    m_sasl.Reset(credentials);
    m_saslRequested = false;
    m_responded = false;
}

void CCapNegotiation::Handle(const SServerLine& line)
{
    const SCapParams cap = CapParams(line.params);
    if (cap.subcommand == u"LS") {
        if (m_state != EState::Listing)
            return;
        for (const QString& offered : cap.caps) {
            const QString name = offered.section(u'=', 0, 0); // sasl=PLAIN,EXTERNAL offers sasl
            m_offered << name;
            if (name == u"sasl")
                m_saslOffer = offered.section(u'=', 1);
        }
        if (!cap.more)
            OnListEnd();
    } else if (cap.subcommand == u"ACK" || cap.subcommand == u"NAK") {
        OnAnswer(cap.caps, cap.subcommand == u"ACK", cap.more);
    }
    // NEW, DEL and LIST change nothing here.
}

void CCapNegotiation::OnListEnd()
{
    QStringList wanted;
    for (QStringView used : kUsedCaps) {
        if (m_offered.contains(used))
            wanted << used.toString();
    }
    m_saslRequested = m_saslOffer && m_sasl.Choose(m_saslOffer);
    if (m_saslRequested)
        wanted << u"sasl"_s;
    m_offered.clear();
    if (wanted.isEmpty()) {
        End();
        return;
    }
    m_state = EState::Requested;
    m_session.SendLine(u"CAP REQ :"_s + wanted.join(u' '));
}

void CCapNegotiation::OnAnswer(const QStringList& caps, bool acknowledged, bool more)
{
    if (acknowledged) {
        for (const QString& cap : caps) {
            // "-cap" takes one away.
            if (cap.startsWith(u'-'))
                m_acknowledged.removeAll(cap.mid(1));
            else if (!m_acknowledged.contains(cap))
                m_acknowledged << cap;
        }
    }
    if (m_state != EState::Requested || more)
        return;
    if (m_saslRequested && IsAcknowledged(u"sasl")) {
        m_state = EState::Authenticating;
        m_session.SendLine(m_sasl.Start());
        return;
    }
    End();
}

void CCapNegotiation::HandleAuthenticate(const SServerLine& line)
{
    // One response per exchange: the password goes once, and only when asked.
    const bool empty = line.params == u"+" || line.params == u":+";
    if (m_state != EState::Authenticating || m_responded || !empty)
        return;
    m_responded = true;
    for (const QString& response : m_sasl.Respond())
        m_session.SendLine(response);
}

void CCapNegotiation::HandleSaslEnd()
{
    if (m_state == EState::Authenticating)
        End();
}

void CCapNegotiation::End()
{
    m_state = EState::Done;
    m_session.SendLine(u"CAP END"_s);
}

SSaslCredentials SaslCredentialsFor(const QString& server, bool secure)
{
    const QString password = theSettings.SaslPasswordFor(server, secure);
    if (password.isEmpty())
        return {};
    return {theSettings.SaslUser.isEmpty() ? theSettings.Nick1 : theSettings.SaslUser, password};
}
