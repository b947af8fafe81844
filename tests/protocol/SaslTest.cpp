/*
 * Checks the SASL login within the capability talk by feeding raw server lines to a
 * CRecordingSession and comparing what it sends and shows. The first tests cover the choice of
 * mechanism, PLAIN and EXTERNAL, failure replies, long responses and which saved account is used.
 * The later ones run SCRAM-SHA-256 with a fixed client nonce, so that its messages can be compared
 * with constants. The SCRAM proof is worked out on another thread, so those tests wait for it or
 * run pending events before they look at sent. StartScram and then Prove bring a session to the
 * stages from which the failure tests go on.
 */
#include "CScramSha256.h"
#include "CSettings.h"
#include "RecordingSession.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One server line, the lines sent in answer and the Status lines shown.
struct SStep {
    QString in;
    QStringList sent;
    // Empty unless given, and compared even then: a step that leaves it out claims that the line
    // shows nothing.
    QStringList shown = {};
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// Empty credentials stand for a user without a saved password.
struct SSaslCase {
    const char* name;
    SSaslCredentials credentials;
    bool certificate;
    std::vector<SStep> steps;
};

// Names the case in failure messages, where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const SSaslCase& c, std::ostream* os)
{
    *os << c.name;
}

QString Base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Adds nothing of its own; TEST_P needs a fixture class that carries the parameter type.
class SaslExchangeTest : public ::testing::TestWithParam<SSaslCase>
{
};

TEST_P(SaslExchangeTest, AnswersEachLine)
{
    CRecordingSession session;
    // The certificate comes after this call, which would forget it. The lines then run through one
    // session, so each step builds on the state the earlier ones left.
    session.StartConnection(GetParam().credentials);
    if (GetParam().certificate)
        session.PresentCertificate();
    for (const SStep& step : GetParam().steps) {
        // Cleared before each line, so that an answer is matched to the line that caused it and an
        // unexpected extra one shows up at its own step.
        session.sent.clear();
        session.shown.clear();
        session.HandleServerLine(step.in);
        EXPECT_EQ(session.sent, step.sent) << step.in.toStdString();
        // Only the texts are compared here, not the window or the colour.
        QStringList shown;
        for (const SShown& line : session.shown)
            shown << line.text;
        EXPECT_EQ(shown, step.shown) << step.in.toStdString();
    }
}

// Letters outside ASCII show that both parts go out as UTF-8: the u-umlaut must arrive as the two
// bytes C3 BC. The space in the password must survive as well.
const SSaslCredentials kPlain{u"j\u00fcrgen"_s, u"p\u00e4ss w0rd"_s};
const SStep kAckSasl{u":srv CAP * ACK :sasl"_s, {u"AUTHENTICATE PLAIN"_s}};
// Success both shows the server's text and ends the capability talk, which lets registration go
// on.
const SStep kSuccess{u":srv 903 me :SASL authentication successful"_s,
                     {u"CAP END"_s},
                     {u"SASL authentication successful"_s}};

// In "Plain" the star after LS says that more of the list follows, so the request waits for the
// second line. The PLAIN response is the account twice and then the password, parted by NULs. An
// offer without a value leaves the mechanism open: a password leads to PLAIN, a certificate alone
// to EXTERNAL. "PlainNotAmongTheMechanisms" has both password and certificate, yet EXTERNAL is not
// used in place of the password, so the talk just ends.
INSTANTIATE_TEST_SUITE_P(
    Sasl, SaslExchangeTest,
    ::testing::Values(
        SSaslCase{
            "Plain",
            kPlain,
            false,
            {{u":srv CAP * LS * :sasl=PLAIN,EXTERNAL"_s, {}},
             {u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix sasl"_s}},
             {u":srv CAP * ACK :multi-prefix sasl"_s, {u"AUTHENTICATE PLAIN"_s}},
             {u"AUTHENTICATE +"_s,
              {u"AUTHENTICATE "_s + Base64("j\xc3\xbcrgen\0j\xc3\xbcrgen\0p\xc3\xa4ss w0rd"_ba)}},
             // The password goes once, however often the server asks.
             {u"AUTHENTICATE +"_s, {}},
             {u":srv 900 me me!u@h j\u00fcrgen :You are now logged in"_s,
              {},
              {u"You are now logged in"_s}},
             kSuccess,
             {u":srv 001 me :Welcome"_s, {}, {u"Welcome"_s}}}},
        SSaslCase{
            "OfferedWithoutAValue",
            kPlain,
            false,
            {{u":srv CAP * LS :sasl"_s, {u"CAP REQ :sasl"_s}},
             kAckSasl,
             {u":srv AUTHENTICATE :+"_s,
              {u"AUTHENTICATE "_s + Base64("j\xc3\xbcrgen\0j\xc3\xbcrgen\0p\xc3\xa4ss w0rd"_ba)}},
             kSuccess}},
        SSaslCase{
            "NoPasswordNoCertificate",
            {},
            false,
            {{u":srv CAP * LS :sasl=PLAIN,EXTERNAL multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
             {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}}}},
        SSaslCase{"PlainNotAmongTheMechanisms",
                  kPlain,
                  true,
                  {{u":srv CAP * LS :sasl=EXTERNAL,OAUTHBEARER"_s, {u"CAP END"_s}}}},
        // SCRAM only where named: a server that lists nothing may not know it.
        SSaslCase{"ScramBeforePlain",
                  kPlain,
                  true,
                  {{u":srv CAP * LS :sasl=PLAIN,EXTERNAL,scram-sha-256"_s, {u"CAP REQ :sasl"_s}},
                   {u":srv CAP * ACK :sasl"_s, {u"AUTHENTICATE SCRAM-SHA-256"_s}}}},
        SSaslCase{"ScramNotNamedMeansPlain",
                  kPlain,
                  false,
                  {{u":srv CAP * LS :sasl"_s, {u"CAP REQ :sasl"_s}}, kAckSasl}},
        SSaslCase{"ScramNeedsAPassword",
                  {},
                  true,
                  {{u":srv CAP * LS :sasl=SCRAM-SHA-256,EXTERNAL"_s, {u"CAP REQ :sasl"_s}},
                   {u":srv CAP * ACK :sasl"_s, {u"AUTHENTICATE EXTERNAL"_s}}}},
        SSaslCase{"NotOffered",
                  kPlain,
                  true,
                  {{u":srv CAP * LS :multi-prefix"_s, {u"CAP REQ :multi-prefix"_s}},
                   {u":srv CAP * ACK :multi-prefix"_s, {u"CAP END"_s}},
                   {u"AUTHENTICATE +"_s, {}}}},
        SSaslCase{"Refused",
                  kPlain,
                  false,
                  {{u":srv CAP * LS :sasl=PLAIN server-time"_s, {u"CAP REQ :server-time sasl"_s}},
                   {u":srv CAP * NAK :server-time sasl"_s, {u"CAP END"_s}},
                   {u"AUTHENTICATE +"_s, {}},
                   {u":srv 904 me :SASL authentication failed"_s,
                    {},
                    {u"SASL authentication failed"_s}}}},
        SSaslCase{"ExternalWithTheCertificate",
                  {},
                  true,
                  {{u":srv CAP * LS :sasl=PLAIN,EXTERNAL"_s, {u"CAP REQ :sasl"_s}},
                   {u":srv CAP * ACK :sasl"_s, {u"AUTHENTICATE EXTERNAL"_s}},
                   {u"AUTHENTICATE +"_s, {u"AUTHENTICATE +"_s}},
                   kSuccess}},
        SSaslCase{"ExternalWithoutAValue",
                  {},
                  true,
                  {{u":srv CAP * LS :sasl"_s, {u"CAP REQ :sasl"_s}},
                   {u":srv CAP * ACK :sasl"_s, {u"AUTHENTICATE EXTERNAL"_s}}}},
        SSaslCase{"ExternalWithoutACertificate",
                  {},
                  false,
                  {{u":srv CAP * LS :sasl=EXTERNAL"_s, {u"CAP END"_s}}}},
        SSaslCase{"AlreadyAuthenticated",
                  kPlain,
                  false,
                  {{u":srv CAP * LS :sasl"_s, {u"CAP REQ :sasl"_s}},
                   kAckSasl,
                   {u":srv 907 me :You have already authenticated"_s,
                    {u"CAP END"_s},
                    {u"You have already authenticated"_s}},
                   {u"AUTHENTICATE +"_s, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each way the exchange can fail shows the server's word, ends the talk
// once, and lets registration go on; the 904 that follows a 908 ends nothing.
TEST(Sasl, EachFailureEndsTheTalkOnce)
{
    const QString failures[] = {
        u":srv 902 me :You must use a nick assigned to you"_s,
        u":srv 904 me :SASL authentication failed"_s,
        u":srv 905 me :SASL message too long"_s,
        u":srv 906 me :SASL authentication aborted"_s,
        u":srv 908 me PLAIN,EXTERNAL :are available SASL mechanisms"_s,
    };
    for (const QString& failure : failures) {
        SCOPED_TRACE(failure.toStdString());
        CRecordingSession session;
        session.StartConnection(kPlain);
        session.HandleServerLine(u":srv CAP * LS :sasl"_s);
        session.HandleServerLine(u":srv CAP * ACK :sasl"_s);
        session.HandleServerLine(u"AUTHENTICATE +"_s);
        // Drops the request and the login lines, so that what is left in sent is the answer to the
        // failure.
        session.sent.clear();
        session.HandleServerLine(failure);
        // Stops the test here when nothing was shown, as the next line reads the first entry.
        ASSERT_EQ(session.shown.size(), 1u);
        // Cut at colons, the line has an empty field 0, "srv 902 me " as field 1 and the text from
        // field 2 on. For 908 this means that the list of mechanisms before the last colon is not
        // shown.
        EXPECT_EQ(session.shown[0].text, failure.section(u':', 2));
        EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
        session.HandleServerLine(u":srv 904 me :SASL authentication failed"_s);
        session.HandleServerLine(u":srv 903 me :SASL authentication successful"_s);
        // Still the one CAP END from before: neither the late 904 nor a late 903 adds another.
        EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
    }
}

// The encoded response goes in pieces of 400; one that ends on a full piece
// is closed with "+".
TEST(Sasl, LongResponsesAreCut)
{
    struct SLength {
        int passwordLength;
        std::vector<qsizetype> pieces; // 0: the closing "+"
    };
    // user NUL user NUL: 4 bytes; 300 bytes encode to exactly 400.
    const SLength lengths[] = {{296, {400, 0}}, {297, {400, 4}}, {596, {400, 400, 0}}};
    // 297 characters and the 4 bytes before them make 301 bytes, which is 101 groups of three and
    // so 404 characters: a piece of 400 and one of 4. 596 makes 600 bytes and 800 characters, two
    // full pieces, so a "+" has to follow.
    for (const SLength& length : lengths) {
        SCOPED_TRACE(length.passwordLength);
        const QString password(length.passwordLength, u'x');
        CRecordingSession session;
        session.StartConnection({u"u"_s, password});
        session.HandleServerLine(u":srv CAP * LS :sasl=PLAIN"_s);
        session.HandleServerLine(u":srv CAP * ACK :sasl"_s);
        session.sent.clear();
        session.HandleServerLine(u"AUTHENTICATE +"_s);
        // Must hold before the loop, which reads sent by the indexes of pieces.
        ASSERT_EQ(session.sent.size(), length.pieces.size());
        QByteArray joined;
        for (std::size_t i = 0; i < length.pieces.size(); ++i) {
            const QString& line = session.sent[static_cast<qsizetype>(i)];
            ASSERT_TRUE(line.startsWith(u"AUTHENTICATE "_s));
            // 13 is the length of "AUTHENTICATE " with its space.
            const QString piece = line.mid(13);
            if (length.pieces[i] == 0) {
                EXPECT_EQ(piece, u"+"_s);
            } else {
                EXPECT_EQ(piece.size(), length.pieces[i]);
                // The closing "+" is a marker and no part of the Base64 text, so it is left out of
                // what gets decoded.
                joined += piece.toLatin1();
            }
        }
        EXPECT_EQ(QByteArray::fromBase64(joined), "u\0u\0"_ba + password.toLatin1());
    }
}

// The account comes from the settings, for the server it was entered for
// only, and over a plain connection only when that server was a plain one;
// SaslUser falls back to the first nick.
TEST(Sasl, CredentialsFollowTheSavedServer)
{
    // The settings are shared by the whole test program, so this test starts from the defaults and
    // puts them back at its end.
    theSettings.ResetToDefaults();
    theSettings.Nick1 = u"firstnick"_s;
    theSettings.SaslPassword = u"pw"_s;
    // passwordServer is the server the password was saved for; server and secure describe the
    // connection being made.
    struct SCase {
        QString passwordServer;
        QString user;
        QString server;
        bool secure;
        QString sentUser; // empty: no SASL
    };
    const SCase cases[] = {
        {u"ircs://irc.example.org"_s, {}, u"IRC.example.org"_s, true, u"firstnick"_s},
        {u"ircs://irc.example.org"_s, u"account"_s, u"irc.example.org"_s, true, u"account"_s},
        {u"ircs://irc.example.org"_s, u"account"_s, u"irc.other.org"_s, true, {}},
        {u"ircs://irc.example.org"_s, u"account"_s, u"irc.example.org"_s, false, {}},
        {u"irc.example.org"_s, u"account"_s, u"irc.example.org"_s, false, {}},
        {u"irc://irc.example.org"_s, u"account"_s, u"irc.example.org"_s, false, u"account"_s},
        {u"irc://irc.example.org"_s, u"account"_s, u"irc.example.org"_s, true, u"account"_s},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE((c.passwordServer + u" to "_s + c.server + (c.secure ? u" tls"_s : u""_s))
                         .toStdString());
        theSettings.PasswordServer = c.passwordServer;
        theSettings.SaslUser = c.user;
        CRecordingSession session;
        // SaslCredentialsFor reads the settings, so they have to be in place before this call.
        session.StartConnection(SaslCredentialsFor(c.server, c.secure));
        session.HandleServerLine(u":srv CAP * LS :sasl"_s);
        session.HandleServerLine(u":srv CAP * ACK :sasl"_s);
        session.HandleServerLine(u"AUTHENTICATE +"_s);
        if (c.sentUser.isEmpty()) {
            // Without credentials the offer alone ends the talk, and the two lines after it, which
            // a server would not normally send then, get no answer.
            EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
        } else {
            const QByteArray user = c.sentUser.toUtf8();
            // The _ba literal keeps its leading NUL because it knows its length; as a plain C
            // string it would end there and add nothing.
            EXPECT_EQ(session.sent,
                      (QStringList{u"CAP REQ :sasl"_s, u"AUTHENTICATE PLAIN"_s,
                                   u"AUTHENTICATE "_s + Base64(user + '\0' + user + "\0pw"_ba)}));
        }
    }
    // The checks above are EXPECTs, which do not leave the test, so this is reached even when a
    // case fails.
    theSettings.ResetToDefaults();
}

// A new connection forgets the certificate the last one presented.
TEST(Sasl, NewConnectionForgetsTheCertificate)
{
    CRecordingSession session;
    // Deliberately before StartConnection, the reverse of the order a real login needs. With the
    // certificate forgotten, EXTERNAL cannot be used and the talk ends at once.
    session.PresentCertificate();
    session.StartConnection();
    session.HandleServerLine(u":srv CAP * LS :sasl=EXTERNAL"_s);
    EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
}

// The exchange of RFC 7677, section 3, through the capability talk.
constexpr const char* kClientNonce = "rOprNGfwEbeRWgbNEkqO";
// The nonce in r= starts with the client's own and adds the server's part; the salt and the
// iteration count follow.
const QByteArray kServerFirst =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";
// The proof in p= depends on the password, the salt, the count and both nonces, so it fits only
// "pencil" together with kClientNonce and kServerFirst.
const QByteArray kClientFinal = "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
                                "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=";
// The server's signature, by which it shows that it knows the password too.
const QByteArray kServerFinal = "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=";

// A session that has asked for SCRAM-SHA-256 as "user" with "pencil".
void StartScram(CRecordingSession& session)
{
    // sent must be empty on entry, because the check below compares the whole list. Tests that
    // start a second exchange on the same session clear it first.
    session.StartConnection({u"user"_s, u"pencil"_s});
    // Fixes the client's part of the nonce; the proof compared later is right for this one alone.
    session.SetScramNonce(kClientNonce);
    session.HandleServerLine(u":srv CAP * LS :sasl=SCRAM-SHA-256,PLAIN"_s);
    session.HandleServerLine(u":srv CAP * ACK :sasl"_s);
    // An ASSERT in a helper returns from the helper only: the test is marked as failed but goes
    // on.
    ASSERT_EQ(session.sent, (QStringList{u"CAP REQ :sasl"_s, u"AUTHENTICATE SCRAM-SHA-256"_s}));
    session.sent.clear();
}

TEST(Sasl, ScramStandardExchange)
{
    CRecordingSession session;
    StartScram(session);
    // The client's first message, its proof in answer to the challenge, and a bare "+" once the
    // server's signature has been checked; only after that does the 903 count as a success.
    const SStep steps[] = {
        {u"AUTHENTICATE +"_s, {u"AUTHENTICATE "_s + Base64("n,,n=user,r=rOprNGfwEbeRWgbNEkqO")}},
        {u"AUTHENTICATE "_s + Base64(kServerFirst), {u"AUTHENTICATE "_s + Base64(kClientFinal)}},
        {u"AUTHENTICATE "_s + Base64(kServerFinal), {u"AUTHENTICATE +"_s}},
        {u":srv 903 me :SASL authentication successful"_s,
         {u"CAP END"_s},
         {u"SASL authentication successful"_s}},
    };
    for (const SStep& step : steps) {
        session.sent.clear();
        session.HandleServerLine(step.in);
        if (!step.sent.isEmpty()) {
            // The proof arrives through the event loop, not during HandleServerLine. sent was
            // cleared for this step, so the count waited for is that of the step alone.
            EXPECT_TRUE(session.AwaitSent(step.sent.size()));
        }
        EXPECT_EQ(session.sent, step.sent) << step.in.toStdString();
    }
    // Debug shows neither the salt nor the server's proof: with them a
    // reader could try passwords.
    const QString debug = session.debug.join(u'\n');
    // A bare "+" carries nothing secret and stays readable; a message with content is masked.
    EXPECT_TRUE(debug.contains(u"[<<] AUTHENTICATE +"_s));
    EXPECT_TRUE(debug.contains(u"[<<] AUTHENTICATE ****"_s));
    // The first 20 characters are enough to find the message even if Debug had cut it short.
    EXPECT_FALSE(debug.contains(Base64(kServerFirst).left(20)));
    EXPECT_FALSE(debug.contains(Base64(kServerFinal).left(20)));
}

// The server's first message in 400-character pieces, "+" after a last
// full one, is put back together before it is answered.
TEST(Sasl, ScramServerMessageInPieces)
{
    // 300 bytes encode to exactly 400 characters.
    for (const qsizetype length : {300, 301, 900}) {
        SCOPED_TRACE(length);
        const QByteArray head = "r=rOprNGfwEbeRWgbNEkqOx,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,x=";
        // The added field x= is filled up with 'y' until the message has exactly the wanted
        // length.
        const QByteArray serverFirst = head + QByteArray(length - head.size(), 'y');
        // The constants do not fit this message, so the expected answer comes from a second
        // CScramSha256 with the same user, password and nonce. The test therefore checks how the
        // pieces are joined, not the proof itself.
        CScramSha256 reference(u"user"_s, u"pencil"_s, kClientNonce);
        // The reference has to take the server's message before it can give its final one, just as
        // the session does.
        const CScramSha256::SChallenge challenge = reference.TakeServerFirst(serverFirst);
        const QByteArray expected =
            reference.ClientFinal(*CScramSha256::SaltedPassword(challenge.salting));
        CRecordingSession session;
        StartScram(session);
        session.HandleServerLine(u"AUTHENTICATE +"_s);
        session.sent.clear();
        const QString encoded = Base64(serverFirst);
        for (qsizetype at = 0; at < encoded.size(); at += CSaslAuth::kChunkSize) {
            // Nothing may be answered while the message can still go on; a full piece does not end
            // it.
            EXPECT_TRUE(session.sent.isEmpty());
            session.HandleServerLine(u"AUTHENTICATE "_s + encoded.mid(at, CSaslAuth::kChunkSize));
        }
        if (encoded.size() % CSaslAuth::kChunkSize == 0) {
            // Even the last piece gets no answer when it is full, as the client cannot tell yet
            // that nothing follows.
            EXPECT_TRUE(session.sent.isEmpty());
            session.HandleServerLine(u"AUTHENTICATE +"_s);
        }
        EXPECT_TRUE(session.AwaitSent());
        EXPECT_EQ(session.sent, QStringList{u"AUTHENTICATE "_s + Base64(expected)});
    }
}

// The server's first message with another iteration count.
QByteArray ServerFirstWith(int iterations)
{
    // The count is the last field, so cutting right after "i=" and adding a number changes nothing
    // else: 4095 turns "i=4096" into "i=4095".
    return kServerFirst.left(kServerFirst.lastIndexOf("i=") + 2) + QByteArray::number(iterations);
}

// The challenge and, once it is worked out off this thread, the proof.
void Prove(CRecordingSession& session)
{
    session.HandleServerLine(u"AUTHENTICATE +"_s);
    // Taken after the client's first message has gone out, so the wait is for one more line, the
    // proof. Needs a session that StartScram has prepared.
    const qsizetype before = session.sent.size();
    session.HandleServerLine(u"AUTHENTICATE "_s + Base64(kServerFirst));
    ASSERT_TRUE(session.AwaitSent(before + 1));
}

QStringList ShownTexts(const CRecordingSession& session)
{
    QStringList texts;
    for (const SShown& line : session.shown)
        texts << line.text;
    return texts;
}

const QString kNotProven =
    u"SASL login abandoned: the server did not prove it knows the password"_s;

// A server that cannot prove it knows the password, says no, or sends a
// challenge that does not fit: the attempt ends as a failed login, one line
// says why, registration goes on, and the password is not tried otherwise.
TEST(Sasl, ScramFailuresEndTheAttempt)
{
    // One text serves the different ways in which a challenge does not fit, so the cases below
    // differ in their input, not in what is shown.
    const QString notValid = u"SASL login abandoned: the server's challenge is not valid"_s;
    // A full piece of valid Base64, so it is refused for the length it adds up to and not for its
    // characters.
    const QString fullPiece = u"AUTHENTICATE "_s + QString(CSaslAuth::kChunkSize, u'A');
    struct SCase {
        const char* name;
        bool proven; // the challenge was answered before in comes
        QStringList in;
        QString status;
    };
    // "WrongSignature" differs from kServerFinal in a single character. The control character in
    // "ServerError" must come out as "?" in the Status line. "EndlessPieces" sends nine full
    // pieces, 3600 characters with no end, and has to be given up by the last of them.
    const SCase cases[] = {
        {"WrongSignature",
         true,
         {u"AUTHENTICATE "_s + Base64("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G5=")},
         kNotProven},
        {"NoSignature", true, {u"AUTHENTICATE +"_s}, kNotProven},
        {"ServerError",
         true,
         {u"AUTHENTICATE "_s + Base64("e=invalid-proof\x01")},
         u"SASL login abandoned: the server says invalid-proof?"_s},
        // RFC 7677 asks for at least 4096.
        {"TooFewIterations",
         false,
         {u"AUTHENTICATE +"_s, u"AUTHENTICATE "_s + Base64(ServerFirstWith(4095))},
         u"SASL login abandoned: the server asked for only 4095 iterations"_s},
        // Its final message before it had the proof.
        {"FinalBeforeTheProof",
         false,
         {u"AUTHENTICATE +"_s, u"AUTHENTICATE "_s + Base64(kServerFirst),
          u"AUTHENTICATE "_s + Base64(kServerFinal)},
         notValid},
        {"AnotherNonce",
         false,
         {u"AUTHENTICATE +"_s,
          u"AUTHENTICATE "_s + Base64("r=other,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096")},
         notValid},
        {"NotBase64", false, {u"AUTHENTICATE +"_s, u"AUTHENTICATE r=x,s=y,i=1"_s}, notValid},
        {"EmptyChallenge", false, {u"AUTHENTICATE +"_s, u"AUTHENTICATE +"_s}, notValid},
        {"NoInitialPlus", false, {u"AUTHENTICATE "_s + Base64(kServerFirst)}, notValid},
        {"EndlessPieces", false, QStringList{u"AUTHENTICATE +"_s} + QStringList(9, fullPiece),
         notValid},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingSession session;
        StartScram(session);
        if (c.proven)
            Prove(session);
        for (const QString& line : c.in)
            session.HandleServerLine(line);
        // Guards the arithmetic below, which takes the last two entries.
        ASSERT_GE(session.sent.size(), 2);
        // The star aborts the login and CAP END then lets registration go on. Only the end of the
        // list is compared, because what was sent before differs between the cases.
        EXPECT_EQ(session.sent.mid(session.sent.size() - 2),
                  (QStringList{u"AUTHENTICATE *"_s, u"CAP END"_s}));
        // Comparing the whole list shows that there is exactly one line, in Status and in the
        // colour PartColor.
        EXPECT_EQ(session.shown,
                  (std::vector<SShown>{{u"Status"_s, c.status, theSettings.PartColor}}));
        // Whatever follows, no second try, no late proof and no second end
        // of the talk.
        session.sent.clear();
        for (const QString& line :
             {u"AUTHENTICATE +"_s, u":srv 906 me :SASL authentication aborted"_s,
              u"AUTHENTICATE "_s + Base64(kServerFinal), u":srv 904 me :SASL failed"_s})
            session.HandleServerLine(line);
        // Gives a proof finished in the meantime the chance to be delivered, so that sending it
        // late would be noticed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(session.sent.isEmpty()) << session.sent.join(u" | ").toStdString();
    }
}

// A success the server claims before its final message proved it knows the
// password is a failed login: no login is taken, one line says why, and
// registration goes on. A proof still being worked out is never sent.
TEST(Sasl, ScramSuccessWithoutTheServersProofFails)
{
    // before brings a session fresh from StartScram to the point where the early 903 arrives.
    struct SCase {
        const char* name;
        std::function<void(CRecordingSession&)> before;
    };
    const SCase cases[] = {
        {"BeforeTheChallenge",
         [](CRecordingSession& session) { session.HandleServerLine(u"AUTHENTICATE +"_s); }},
        {"WhileTheProofIsWorkedOut",
         [](CRecordingSession& session) {
             session.HandleServerLine(u"AUTHENTICATE +"_s);
             // The high count keeps the other thread busy, so the 903 is handled while the proof
             // is still missing.
             session.HandleServerLine(u"AUTHENTICATE "_s + Base64(ServerFirstWith(600000)));
         }},
        {"AfterTheProof", [](CRecordingSession& session) { Prove(session); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingSession session;
        StartScram(session);
        c.before(session);
        session.sent.clear();
        session.HandleServerLine(u":srv 903 me :SASL authentication successful"_s);
        QCoreApplication::processEvents();
        // CAP END alone: the server has already closed the exchange with its 903, so no abort is
        // sent.
        EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
        // The server's own words are shown first, and the line after them tells the user that the
        // login does not count.
        EXPECT_EQ(ShownTexts(session),
                  (QStringList{u"SASL authentication successful"_s, kNotProven}));
        // A correct signature that comes after the verdict changes nothing and is not answered.
        session.HandleServerLine(u"AUTHENTICATE "_s + Base64(kServerFinal));
        QCoreApplication::processEvents();
        EXPECT_EQ(session.sent, QStringList{u"CAP END"_s});
    }
}

// A proof being worked out when its exchange ends, or its connection ends or
// is replaced, is dropped: it never reaches that connection or the next one,
// whose exchange gets a proof of its own.
TEST(Sasl, ScramProofOfAnEndedExchangeIsDropped)
{
    // end is what cuts the exchange off while the proof is due; sent is what may go out because of
    // it.
    struct SCase {
        const char* name;
        std::function<void(CRecordingSession&)> end;
        QStringList sent;
    };
    // "NextConnection" expects nothing because StartScram checks its own lines and then clears
    // them.
    const SCase cases[] = {
        {"ConnectionEnded", [](CRecordingSession& session) { session.EndConnection(); }, {}},
        {"NextConnection", [](CRecordingSession& session) { StartScram(session); }, {}},
        {"LoginFailed",
         [](CRecordingSession& session) {
             session.HandleServerLine(u":srv 904 me :SASL authentication failed"_s);
         },
         {u"CAP END"_s}},
    };
    for (const SCase& c : cases) {
        // The two counts vary the timing: with 4096 the proof may be finished already when the
        // exchange ends, with 600000 it is most likely still being worked out.
        for (const int iterations : {4096, 600000}) {
            SCOPED_TRACE(c.name + std::to_string(iterations));
            CRecordingSession session;
            StartScram(session);
            session.HandleServerLine(u"AUTHENTICATE +"_s);
            session.HandleServerLine(u"AUTHENTICATE "_s + Base64(ServerFirstWith(iterations)));
            // Has to come before end, since StartScram expects an empty list.
            session.sent.clear();
            c.end(session);
            // Delivers whatever is ready, so a proof that was not dropped would appear in sent
            // here.
            QCoreApplication::processEvents();
            EXPECT_EQ(session.sent, c.sent);

            // "LoginFailed" has left a CAP END behind, which would fail the check in StartScram.
            session.sent.clear();
            StartScram(session);
            Prove(session);
            // The proof has to be the one for 4096 iterations. One left over from the exchange
            // with 600000 would differ and fail here.
            EXPECT_EQ(session.sent.last(), u"AUTHENTICATE "_s + Base64(kClientFinal));
        }
    }
}

} // namespace
