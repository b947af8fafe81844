#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The client side of SASL SCRAM-SHA-256: the password never crosses the
// wire, and the server proves it knows it too. One exchange per object.
class CScramSha256
{
public:
    // Above this a server's iteration count would hold the program for
    // seconds: such an exchange fails instead.
    static constexpr int kMaxIterations = 600000;

    // clientNonce is for tests; empty takes 24 random bytes.
    CScramSha256(const QString& user, const QString& password, QByteArray clientNonce = {});

    // "n,,n=user,r=nonce"
    QByteArray ClientFirst() const;
    // The proof for the server's first message; none when that message is
    // malformed, its nonce does not extend ours, or its count is out of range.
    std::optional<QByteArray> ClientFinal(const QByteArray& serverFirst);
    // Whether the server's final message carries the signature only a
    // server that knows the password can make.
    bool VerifyServerFinal(const QByteArray& serverFinal) const;

private:
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_clientNonce;
    QByteArray m_expectedSignature;
};
