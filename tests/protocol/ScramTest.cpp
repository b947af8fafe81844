/*
 * Checks CScramSha256 on its own, without a session: the messages it makes, the server messages it
 * refuses and its nonces. An exchange goes through ClientFirst, ClientFinal and VerifyServerFinal
 * in that order, and the last one fails until ClientFinal has succeeded. A nonce given to the
 * constructor makes the messages repeatable; without one they differ from object to object.
 */
#include "CScramSha256.h"

#include <gtest/gtest.h>

namespace {

// The exchange of RFC 7677, section 3.
constexpr const char* kClientNonce = "rOprNGfwEbeRWgbNEkqO";
constexpr const char* kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
constexpr const char* kClientFinal = "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                                     "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
constexpr const char* kServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

TEST(Scram, ProofAndServerSignatureOfTheStandardExchange)
{
    CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
    EXPECT_EQ(scram.ClientFirst(), QByteArray("n,,n=user,r=rOprNGfwEbeRWgbNEkqO"));
    EXPECT_EQ(scram.ClientFinal(kServerFirst), QByteArray(kClientFinal));
    EXPECT_TRUE(scram.VerifyServerFinal(kServerFinal));
}

TEST(Scram, AWrongOrMissingServerSignatureFails)
{
    CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
    // No signature is expected before the proof was made.
    EXPECT_FALSE(scram.VerifyServerFinal(kServerFinal));
    ASSERT_TRUE(scram.ClientFinal(kServerFirst));
    // The first entry differs from the right signature only in two bits that base64 leaves spare
    // after 32 bytes. Both decode to the same bytes, so the check has to tell the texts apart.
    for (const char* final : {"v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G5=", "e=invalid-proof",
                              "v=", "", "v=6rriTRBi23WpRR"})
        EXPECT_FALSE(scram.VerifyServerFinal(final)) << final;
}

TEST(Scram, AServerFirstMessageThatDoesNotFitIsRefused)
{
    const char* cases[] = {
        "r=someoneElse,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",             // not our nonce
        "r=rOprNGfwEbeRWgbNEkqO,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",    // nothing added to it
        "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0",      // no iterations
        "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=600001", // would hang
        "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=many",
        "r=rOprNGfwEbeRWgbNEkqOx,s=***,i=4096", // salt not base64
        "r=rOprNGfwEbeRWgbNEkqOx,i=4096",       // no salt
        "m=ext,r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
        "",
    };
    for (const char* serverFirst : cases) {
        // A new object for each message, so that no case leans on state left by an earlier one.
        CScramSha256 scram(QStringLiteral("user"), QStringLiteral("pencil"), kClientNonce);
        EXPECT_FALSE(scram.ClientFinal(serverFirst)) << serverFirst;
    }
}

TEST(Scram, NamesAreEscapedAndNoncesRandom)
{
    // "=" becomes "=3D" and "," becomes "=2C", since a bare comma would end the name.
    EXPECT_EQ(CScramSha256(QStringLiteral("a=b,c"), QStringLiteral("p"), "n").ClientFirst(),
              QByteArray("n,,n=a=3Db=2Cc,r=n"));
    const QByteArray one = CScramSha256(QStringLiteral("u"), QStringLiteral("p")).ClientFirst();
    const QByteArray two = CScramSha256(QStringLiteral("u"), QStringLiteral("p")).ClientFirst();
    EXPECT_NE(one, two);
    // What follows the fixed start is the nonce, at least 32 characters of it.
    EXPECT_GE(one.size(), QByteArray("n,,n=u,r=").size() + 32);
}

} // namespace
