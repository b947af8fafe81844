/*
 * Builds the client's SCRAM-SHA-256 messages and checks the server's, with OpenSSL doing the
 * hashing. The calls build on each other: TakeServerFirst keeps the server's message and nonce,
 * ClientFinal signs them and keeps the signature it expects back, and VerifyServerFinal compares
 * that with what came. Between the first two, SaltedPassword turns the salting from the challenge
 * into the key ClientFinal needs. It is static and touches no member, so the object need not
 * outlive it.
 */
#include "CScramSha256.h"

#include <QByteArrayList>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// A multiple of three, so the base64 text is 32 characters without "=" padding; base64 has no
// comma either, which would end the attribute early.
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
    // Normalised so that the same name typed as different Unicode sequences gives the same bytes.
    QByteArray name = user.normalized(QString::NormalizationForm_KC).toUtf8();
    // "=" has to go first: the other way round "a,b" would become "a=2Cb" and then "a=3D2Cb".
    name.replace("=", "=3D");
    name.replace(",", "=2C");
    return name;
}

// The attributes of a message, "a=value" separated by commas, by letter.
std::optional<QByteArray> Attribute(const QByteArray& message, char letter)
{
    // The first part with the letter wins, and only its first two characters are examined, so
    // "s=QQ==" gives "QQ==" with its padding. A bare "s=" gives an empty value, not none.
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

CScramSha256::SChallenge CScramSha256::TakeServerFirst(const QByteArray& serverFirst)
{
    const std::optional<QByteArray> nonce = Attribute(serverFirst, 'r');
    const std::optional<QByteArray> salt64 = Attribute(serverFirst, 's');
    const std::optional<QByteArray> count = Attribute(serverFirst, 'i');
    // A leading "m=" announces an extension the client must understand or else fail; none is
    // understood here.
    if (!nonce || !salt64 || !count || serverFirst.startsWith("m="))
        return {};
    // The server's nonce extends ours; anything else is another exchange.
    if (nonce->size() <= m_clientNonce.size() || !nonce->startsWith(m_clientNonce))
        return {};
    bool ok = false;
    const int iterations = count->toInt(&ok);
    // A count too large for an int fails the conversion and lands here too.
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return {};
    const auto salt =
        QByteArray::fromBase64Encoding(*salt64, QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || salt.decoded.isEmpty())
        return {};
    // Tested last, so this verdict is given only when the rest of the message is in order: 1000 is
    // reported as too few, while 0 or 600001 is simply not valid.
    if (iterations < kMinIterations)
        return {EChallenge::TooFewIterations, {{}, {}, iterations}};
    // Kept byte for byte, because the signatures cover the message exactly as it was sent. A
    // refused message leaves both members as they were.
    m_serverFirst = serverFirst;
    m_serverNonce = *nonce;
    return {EChallenge::Fits, {m_password, salt.decoded, iterations}};
}

std::optional<QByteArray> CScramSha256::SaltedPassword(const SSalting& salting,
                                                       std::stop_token stop)
{
    constexpr int kRoundsBetweenStops = 1024;
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    // The context holds its own reference to the algorithm, so this one can go at once, also when
    // creating the context failed.
    EVP_MAC_free(hmac);
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    const auto* salt = reinterpret_cast<const unsigned char*>(salting.salt.constData());
    // The block number 1 as four bytes, highest first, the way PBKDF2 appends it to the salt.
    const unsigned char firstBlock[4] = {0, 0, 0, 1};
    Digest round{};
    Digest sum{};
    std::size_t length = 0;
    // One block is as long as the key: U1 = HMAC(password, salt || 1),
    // each next U the HMAC of the one before, the key all of them XORed.
    bool ok =
        context &&
        EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(salting.password.constData()),
                     static_cast<std::size_t>(salting.password.size()), params) == 1 &&
        EVP_MAC_update(context, salt, static_cast<std::size_t>(salting.salt.size())) == 1 &&
        EVP_MAC_update(context, firstBlock, sizeof firstBlock) == 1 &&
        EVP_MAC_final(context, round.data(), &length, round.size()) == 1;
    sum = round;
    // U1 is done already, so 4096 iterations mean 4095 turns, with the stop request looked at on
    // rounds 1024, 2048, 3072 and 4096.
    for (int n = 2; ok && n <= salting.iterations; ++n) {
        if (n % kRoundsBetweenStops == 0 && stop.stop_requested()) {
            // Clearing ok keeps the half-made sum from being returned as a key.
            ok = false;
            break;
        }
        // Initialised again without a key, HMAC keeps the password's.
        ok = EVP_MAC_init(context, nullptr, 0, nullptr) == 1 &&
             EVP_MAC_update(context, round.data(), round.size()) == 1 &&
             EVP_MAC_final(context, round.data(), &length, round.size()) == 1;
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] ^= round[i];
    }
    EVP_MAC_CTX_free(context);
    std::optional<QByteArray> key;
    // A count below 1 never enters the loop and would otherwise pass U1 off as the key.
    if (ok && salting.iterations >= 1)
        key = Bytes(sum);
    // A plain memset of variables about to go out of scope may be optimised away; OPENSSL_cleanse
    // is not.
    OPENSSL_cleanse(round.data(), round.size());
    OPENSSL_cleanse(sum.data(), sum.size());
    return key;
}

QByteArray CScramSha256::ClientFinal(const QByteArray& saltedPassword)
{
    const Digest clientKey = Hmac(saltedPassword, "Client Key");
    const Digest storedKey = Sha256(clientKey);

    const QByteArray withoutProof = "c=biws,r=" + m_serverNonce;
    // mid(3) drops the leading "n,,", leaving "n=user,r=nonce" as the syntax wants it signed. Both
    // sides must build this text identically, or neither the proof nor the server's signature will
    // match.
    const QByteArray authMessage = ClientFirst().mid(3) + ',' + m_serverFirst + ',' + withoutProof;
    const Digest signature = Hmac(Bytes(storedKey), authMessage);
    Digest proof{};
    // The server works out the same signature from its stored key, XORs it away and checks that
    // the hash of what remains is that stored key.
    for (std::size_t i = 0; i < proof.size(); ++i)
        proof[i] = clientKey[i] ^ signature[i];

    const Digest serverKey = Hmac(saltedPassword, "Server Key");
    // Kept as base64, so the server's value can be compared as it came, without decoding.
    m_expectedSignature = Bytes(Hmac(Bytes(serverKey), authMessage)).toBase64();
    return withoutProof + ",p=" + Bytes(proof).toBase64();
}

bool CScramSha256::VerifyServerFinal(const QByteArray& serverFinal) const
{
    // Before ClientFinal has run the expected signature is empty and every message is refused. The
    // sizes are compared first because CRYPTO_memcmp reads the same length from both.
    const std::optional<QByteArray> signature = Attribute(serverFinal, 'v');
    // Compared in constant time: how much of it matched tells nothing.
    return !m_expectedSignature.isEmpty() && signature &&
           signature->size() == m_expectedSignature.size() &&
           CRYPTO_memcmp(signature->constData(), m_expectedSignature.constData(),
                         static_cast<std::size_t>(signature->size())) == 0;
}
