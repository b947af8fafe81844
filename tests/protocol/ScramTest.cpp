/*
 * Runs the client side of a SCRAM-SHA-256 login against a standard exchange, ill-fitting server
 * messages and OpenSSL's PBKDF2. One client object carries the state between steps: it makes its
 * first message, judges the server's reply, turns the salted password into a proof and then checks
 * the server's signature. Salting is a static step fed by the accepted challenge, so it can be
 * tested without a login.
 */
#include "CScramSha256.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// The exchange of RFC 7677, section 3.
constexpr const char* kClientNonce = "rOprNGfwEbeRWgbNEkqO";
// The server's nonce has to begin with the client's and add to it, as here from the % on. The
// proof in kClientFinal holds for just this nonce, salt and count.
constexpr const char* kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
constexpr const char* kClientFinal = "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                                     "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
constexpr const char* kServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// The client's final message for serverFirst, all on this thread.
std::optional<QByteArray> ClientFinal(CScramSha256& scram, const QByteArray& serverFirst)
{
    // The salting is used only after a Fits verdict. Making the final message also sets up the
    // signature that VerifyServerFinal compares with, so verification has to come after this.
    const CScramSha256::SChallenge challenge = scram.TakeServerFirst(serverFirst);
    if (challenge.verdict != CScramSha256::EChallenge::Fits)
        return std::nullopt;
    const std::optional<QByteArray> key = CScramSha256::SaltedPassword(challenge.salting);
    return key ? std::optional(scram.ClientFinal(*key)) : std::nullopt;
}

TEST(Scram, ProofAndServerSignatureOfTheStandardExchange)
{
    CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
    EXPECT_EQ(scram.ClientFirst(), QByteArray("n,,n=user,r=rOprNGfwEbeRWgbNEkqO"));
    EXPECT_EQ(ClientFinal(scram, kServerFirst), QByteArray(kClientFinal));
    EXPECT_TRUE(scram.VerifyServerFinal(kServerFinal));
}

TEST(Scram, AWrongOrMissingServerSignatureFails)
{
    CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
    // No signature is expected before the proof was made.
    EXPECT_FALSE(scram.VerifyServerFinal(kServerFinal));
    ASSERT_TRUE(ClientFinal(scram, kServerFirst));
    // The first text has 5 for 4 before the padding. In base64 these differ just in the two bits
    // left over after 32 bytes, so comparing leniently decoded bytes would wrongly accept it.
    for (const char* final : {"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G5=", "e=invalid-proof",
                              "v=", "", "v=6rriTRBi23WpRR"})
        EXPECT_FALSE(scram.VerifyServerFinal(final)) << final;
}

TEST(Scram, AServerFirstMessageThatDoesNotFitIsRefused)
{
    using enum CScramSha256::EChallenge;
    struct SCase {
        const char* serverFirst;
        CScramSha256::EChallenge verdict;
    };
    // Counts of 1 to 4095 are readable but too few, 4096 to 600000 fit, and 0 or 600001 are not
    // valid; both limits are tested from either side.
    const SCase cases[] = {
        {"r=someoneElse,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", NotValid},             // not our nonce
        {"r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", NotValid},    // nothing added
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0", NotValid},      // no iterations
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=600001", NotValid}, // would hang
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=many", NotValid},
        {"r=rOprNGfwEbeRWgbNEkqOx,s=***,i=4096", NotValid}, // salt not base64
        {"r=rOprNGfwEbeRWgbNEkqOx,i=4096", NotValid},       // no salt
        {"m=ext,r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", NotValid},
        {"", NotValid},
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=1", TooFewIterations},
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4095", TooFewIterations},
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", Fits},
        {"r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=600000", Fits},
    };
    for (const SCase& c : cases) {
        CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
        EXPECT_EQ(scram.TakeServerFirst(c.serverFirst).verdict, c.verdict) << c.serverFirst;
    }
}

// The salted password is PBKDF2-HMAC-SHA-256, however many rounds, the
// stops looked at between them included; a stop requested gives none.
TEST(Scram, SaltedPasswordIsPbkdf2AndStops)
{
    const CScramSha256::SSalting base{"pencil", "salt of the server", 1};
    // The counts lie around 1024 and beyond it, 10000 being 9 * 1024 + 784, so that a round lost
    // or repeated at such a boundary changes the result.
    for (const int iterations : {1, 2, 1023, 1024, 1025, 4096, 10000}) {
        SCOPED_TRACE(iterations);
        CScramSha256::SSalting salting = base;
        salting.iterations = iterations;
        unsigned char expected[32];
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(base.password.constData(), int(base.password.size()),
                                    reinterpret_cast<const unsigned char*>(base.salt.constData()),
                                    int(base.salt.size()), iterations, EVP_sha256(),
                                    int(sizeof expected), expected),
                  1);
        EXPECT_EQ(CScramSha256::SaltedPassword(salting),
                  QByteArray(reinterpret_cast<const char*>(expected), sizeof expected));
    }
    // The stop is requested before the call, so the outcome does not depend on timing.
    std::stop_source stop;
    stop.request_stop();
    CScramSha256::SSalting salting = base;
    salting.iterations = CScramSha256::kMaxIterations;
    EXPECT_EQ(CScramSha256::SaltedPassword(salting, stop.get_token()), std::nullopt);
}

TEST(Scram, NamesAreEscapedAndNoncesRandom)
{
    // The = of the name must be escaped before or together with the comma: done afterwards, it
    // would turn =2C into =3D2C.
    EXPECT_EQ(CScramSha256(QStringLiteral("a=b,c"), QStringLiteral("p"), "n").ClientFirst(),
              QByteArray("n,,n=a=3Db=2Cc,r=n"));
    const QByteArray one = CScramSha256(QStringLiteral("u"), QStringLiteral("p")).ClientFirst();
    const QByteArray two = CScramSha256(QStringLiteral("u"), QStringLiteral("p")).ClientFirst();
    EXPECT_NE(one, two);
    EXPECT_GE(one.size(), QByteArray("n,,n=u,r=").size() + 32);
}

} // namespace
