#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

// The client side of SASL SCRAM-SHA-256: the password never crosses the
// wire, and the server proves it knows it too. One exchange per object.
class CScramSha256
{
public:
    // Fewer iterations than RFC 7677 asks for make a stolen exchange cheap
    // to try passwords on: such an exchange fails.
    static constexpr int kMinIterations = 4096;
    // Above this a server's iteration count would hold the login for
    // seconds: such an exchange fails too.
    static constexpr int kMaxIterations = 600000;

    // What the slow step needs, copied, so that it may run on any thread.
    struct SSalting {
        QByteArray password;
        QByteArray salt;
        int iterations = 0;
    };

    enum class EChallenge { Fits, NotValid, TooFewIterations };
    struct SChallenge {
        EChallenge verdict = EChallenge::NotValid;
        // Where it fits; with too few iterations, only their count.
        SSalting salting;
    };

    // clientNonce is for tests; empty takes 24 random bytes.
    CScramSha256(const QString& user, const QString& password, QByteArray clientNonce = {});

    // "n,,n=user,r=nonce"
    QByteArray ClientFirst() const;
    // Checks the server's first message: one that is malformed, whose nonce
    // does not extend ours or whose count is out of range does not fit.
    SChallenge TakeServerFirst(const QByteArray& serverFirst);
    // The slow step, PBKDF2-HMAC-SHA-256 over the server's count; none once
    // stop is requested, which it looks at every few thousand rounds.
    static std::optional<QByteArray> SaltedPassword(const SSalting& salting,
                                                    std::stop_token stop = {});
    // The proof for the server's first message, taken before, from the
    // salted password.
    QByteArray ClientFinal(const QByteArray& saltedPassword);
    // Whether the server's final message carries the signature only a
    // server that knows the password can make.
    bool VerifyServerFinal(const QByteArray& serverFinal) const;

private:
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_clientNonce;
    QByteArray m_serverFirst;
    QByteArray m_serverNonce;
    QByteArray m_expectedSignature;
};
