#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The account for PLAIN. Without a password only EXTERNAL may go, and only
// when the TLS handshake presented a client certificate.
struct SSaslCredentials {
    QString user;
    QString password;
};

// The SASL exchange inside the capability talk: which mechanism to ask for,
// and the lines that answer the server's "AUTHENTICATE +".
class CSaslAuth
{
public:
    static constexpr qsizetype kChunkSize = 400;

    void Reset(const SSaslCredentials& credentials)
    {
        m_credentials = credentials;
        m_certificatePresented = false;
        m_mechanism.clear();
    }
    void SetCertificatePresented() { m_certificatePresented = true; }

    // Picks the mechanism for what "sasl" was offered with (none: no value,
    // any mechanism may do); false when there is nothing to authenticate with.
    bool Choose(const std::optional<QString>& offered);
    // "AUTHENTICATE PLAIN"
    QString Start() const;
    // The response, base64 in chunks of kChunkSize, "+" after a last full one.
    QStringList Respond() const;

private:
    SSaslCredentials m_credentials;
    bool m_certificatePresented = false;
    QString m_mechanism;
};
