/*
 * Computes the client's messages of a SCRAM-SHA-256 login and checks the server's closing
 * signature. The constructor fixes the escaped name, the normalized password and the nonce;
 * ClientFirst is built from the name and nonce alone, so calling it again gives the same bytes.
 * ClientFinal relies on that to rebuild the text both sides sign, and stores the signature the
 * server must return. VerifyServerFinal compares against it, so it returns false until ClientFinal
 * has succeeded.
 */
#include "CScramSha256.h"

#include <QByteArrayList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// A multiple of 3, so base64 gives 32 characters without padding; its alphabet has no comma, which
// would end the attribute early.
constexpr int kNonceBytes = 24;

QByteArray Bytes(const Digest& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()),
                      static_cast<qsizetype>(digest.size()));
}

Digest Hmac(const QByteArray& key, const QByteArray& data)
{
    Digest out{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()),
         static_cast<std::size_t>(data.size()), out.data(), &length);
    return out;
}

Digest Sha256(const Digest& data)
{
    Digest out{};
    SHA256(data.data(), data.size(), out.data());
    return out;
}

// "=" and "," in a name are escaped as the exchange's syntax asks.
QByteArray SaslName(const QString& user)
{
    QByteArray name = user.normalized(QString::NormalizationForm_KC).toUtf8();
    // "=" has to go first: done second, it would also escape the "=" of "=2C" and turn a comma
    // into "=3D2C".
    name.replace("=", "=3D");
    name.replace(",", "=2C");
    return name;
}

// The attributes of a message, "a=value" separated by commas, by letter.
std::optional<QByteArray> Attribute(const QByteArray& message, char letter)
{
    // Only the first two characters are matched, so a value keeps its own "=": "s=QUI=" yields
    // "QUI=". The first of duplicates wins, and "r=" yields an empty value, not none.
    for (const QByteArray& part : message.split(',')) {
        if (part.size() >= 2 && part.at(0) == letter && part.at(1) == '=')
            return part.mid(2);
    }
    return std::nullopt;
}

} // namespace

CScramSha256::CScramSha256(const QString& user, const QString& password, QByteArray clientNonce)
    : m_user(SaslName(user)),
      m_password(password.normalized(QString::NormalizationForm_KC).toUtf8()),
      m_clientNonce(std::move(clientNonce))
{
    if (m_clientNonce.isEmpty()) {
        QByteArray random(kNonceBytes, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char*>(random.data()), kNonceBytes);
        m_clientNonce = random.toBase64();
    }
}

QByteArray CScramSha256::ClientFirst() const
{
    return "n,,n=" + m_user + ",r=" + m_clientNonce;
}

std::optional<QByteArray> CScramSha256::ClientFinal(const QByteArray& serverFirst)
{
    const std::optional<QByteArray> nonce = Attribute(serverFirst, 'r');
    const std::optional<QByteArray> salt64 = Attribute(serverFirst, 's');
    const std::optional<QByteArray> count = Attribute(serverFirst, 'i');
    if (!nonce || !salt64 || !count || serverFirst.startsWith("m="))
        return std::nullopt;
    // The server's nonce extends ours; anything else is another exchange.
    if (nonce->size() <= m_clientNonce.size() || !nonce->startsWith(m_clientNonce))
        return std::nullopt;
    bool ok = false;
    const int iterations = count->toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return std::nullopt;
    // Without the abort option, invalid characters would be skipped and a wrong salt used.
    const auto salt =
        QByteArray::fromBase64Encoding(*salt64, QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || salt.decoded.isEmpty())
        return std::nullopt;

    Digest salted{};
    PKCS5_PBKDF2_HMAC(m_password.constData(), static_cast<int>(m_password.size()),
                      reinterpret_cast<const unsigned char*>(salt.decoded.constData()),
                      static_cast<int>(salt.decoded.size()), iterations, EVP_sha256(),
                      static_cast<int>(salted.size()), salted.data());
    const QByteArray saltedKey = Bytes(salted);
    const Digest clientKey = Hmac(saltedKey, "Client Key");
    const Digest storedKey = Sha256(clientKey);

    const QByteArray withoutProof = "c=biws,r=" + *nonce;
    // mid(3) drops the leading "n,,", so the signed text starts at "n=". serverFirst goes in
    // unchanged, since one differing byte changes both signatures.
    const QByteArray authMessage = ClientFirst().mid(3) + ',' + serverFirst + ',' + withoutProof;
    const Digest signature = Hmac(Bytes(storedKey), authMessage);
    // XOR undoes itself: 5A ^ 0F = 55 and 55 ^ 0F = 5A. A server holding the stored key can thus
    // recover the client key and check its hash.
    Digest proof{};
    for (std::size_t i = 0; i < proof.size(); ++i)
        proof[i] = clientKey[i] ^ signature[i];

    const Digest serverKey = Hmac(saltedKey, "Server Key");
    // Kept as base64 because VerifyServerFinal compares the text of "v" without decoding it.
    m_expectedSignature = Bytes(Hmac(Bytes(serverKey), authMessage)).toBase64();
    OPENSSL_cleanse(salted.data(), salted.size());
    return withoutProof + ",p=" + Bytes(proof).toBase64();
}

bool CScramSha256::VerifyServerFinal(const QByteArray& serverFinal) const
{
    // A final message without "v", such as "e=invalid-proof", counts as not verified.
    const std::optional<QByteArray> signature = Attribute(serverFinal, 'v');
    // Compared in constant time: how much of it matched tells nothing.
    return !m_expectedSignature.isEmpty() && signature &&
           signature->size() == m_expectedSignature.size() &&
           CRYPTO_memcmp(signature->constData(), m_expectedSignature.constData(),
                         static_cast<std::size_t>(signature->size())) == 0;
}
