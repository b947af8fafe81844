#pragma once

#include "CScramSha256.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

// The account for PLAIN and SCRAM-SHA-256. Without a password only EXTERNAL
// may go, and only when the TLS handshake presented a client certificate.
struct SSaslCredentials {
    QString user;
    QString password;
};

// The SASL exchange inside the capability talk: which mechanism to ask for,
// and the lines that answer the server's AUTHENTICATE lines.
class CSaslAuth
{
public:
    static constexpr qsizetype kChunkSize = 400;
    // A SCRAM message of the server is a few hundred characters at most.
    static constexpr qsizetype kMaxServerMessage = 8 * kChunkSize;

    // What to send for one server line; failure set: the exchange is
    // abandoned (the lines then end with "AUTHENTICATE *") and failure says
    // why. Salting set: the proof waits for this to be worked out, off the
    // UI thread, and for Proven with the result.
    struct SReply {
        QStringList lines;
        QString failure;
        std::optional<CScramSha256::SSalting> salting;
    };

    void Reset(const SSaslCredentials& credentials);
    void SetCertificatePresented() { m_certificatePresented = true; }
    // For tests: the client nonce of the next SCRAM exchange.
    void SetScramNonce(const QByteArray& nonce) { m_scramNonce = nonce; }

    // Picks the mechanism for what "sasl" was offered with (none: no value,
    // any mechanism may do); false when there is nothing to authenticate with.
    bool Choose(const std::optional<QString>& offered);
    // "AUTHENTICATE PLAIN"
    QString Start() const;
    // The answer to "AUTHENTICATE payload" from the server.
    SReply Answer(QStringView payload);
    // The proof, once the salted password the last answer asked for is
    // there; none: it could not be worked out.
    SReply Proven(const std::optional<QByteArray>& saltedPassword);
    // The server's numeric ended the exchange. A success is a failed login
    // where SCRAM has not seen the server prove it knows the password: the
    // line that says so, else nothing.
    QString Ended(bool succeeded);

private:
    enum class EScramStep { ClientFirst, ServerFirst, Proving, ServerFinal, Verified, Over };

    SReply AnswerScram(QStringView payload);
    SReply Abandon(QStringView why);

    SSaslCredentials m_credentials;
    bool m_certificatePresented = false;
    QString m_mechanism;
    // PLAIN and EXTERNAL answer once: the password goes once, and only when asked.
    bool m_responded = false;
    std::unique_ptr<CScramSha256> m_scram;
    QByteArray m_scramNonce;
    EScramStep m_scramStep = EScramStep::ClientFirst;
    // The server's message so far, while it comes in full pieces.
    QByteArray m_incoming;
};
