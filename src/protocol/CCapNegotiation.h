#pragma once

#include "CSaslAuth.h"
#include "SServerLine.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class ISession;

// The capability talk at the start of a connection: the offered list,
// possibly over several lines, one request of the offered capabilities the
// program uses, SASL when it was acknowledged, and the end of the talk once
// the server has answered it.
class CCapNegotiation
{
public:
    explicit CCapNegotiation(ISession& session) : m_session(session) {}

    // A new connection starts with nothing offered or acknowledged, and
    // with what it may authenticate with.
    void Reset(const SSaslCredentials& credentials = {});
    // The TLS handshake of this connection presented a client certificate.
    void SetCertificatePresented() { m_sasl.SetCertificatePresented(); }
    // :srv CAP * LS * :multi-prefix sasl=PLAIN
    void Handle(const SServerLine& line);
    // AUTHENTICATE + from the server
    void HandleAuthenticate(const SServerLine& line);
    // 902 to 908: the exchange is over, whatever its outcome.
    void HandleSaslEnd();

    bool IsAcknowledged(QStringView cap) const { return m_acknowledged.contains(cap); }
    const QStringList& Acknowledged() const { return m_acknowledged; }

private:
    enum class EState { Listing, Requested, Authenticating, Done };

    void OnListEnd();
    void OnAnswer(const QStringList& caps, bool acknowledged, bool more);
    void End();

    ISession& m_session;
    EState m_state = EState::Listing;
    QStringList m_offered;
    QStringList m_acknowledged;
    // The value "sasl" was offered with; none while it is not offered.
    std::optional<QString> m_saslOffer;
    CSaslAuth m_sasl;
    bool m_saslRequested = false;
    bool m_responded = false;
};

// The SASL account for a connection to server: SaslUser (Nick1 when empty)
// and the password entered for that server, if it may go over this
// connection.
SSaslCredentials SaslCredentialsFor(const QString& server, bool secure);
