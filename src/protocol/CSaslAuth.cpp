/*
 * Runs the client's half of a SASL login as a state machine that hands back the lines to send
 * instead of sending them. Reset comes first, Choose settles the mechanism, Start names it, and
 * each AUTHENTICATE payload then goes to Answer. PLAIN and EXTERNAL are done after one answer.
 * SCRAM moves through m_scramStep and halts at Proving, where the caller takes the salting away
 * and comes back through Proven. Ended closes the exchange with the server's outcome.
 */
#include "CSaslAuth.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kScram = u"SCRAM-SHA-256";
constexpr QStringView kNotValid = u"the server's challenge is not valid";
constexpr QStringView kNotProven = u"the server did not prove it knows the password";

bool Lists(const QString& offered, QStringView mechanism)
{
    // Whole names are compared, so "SCRAM-SHA-256-PLUS" does not count as "SCRAM-SHA-256".
    for (QStringView name : QStringView(offered).split(u','))
        if (name.compare(mechanism, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Offers(const std::optional<QString>& offered, QStringView mechanism)
{
    return !offered || offered->isEmpty() || Lists(*offered, mechanism);
}

// "AUTHENTICATE <base64>" in pieces, "+" after a last full one.
QStringList Pieces(const QByteArray& message)
{
    const QByteArray payload = message.toBase64();
    QStringList lines;
    for (qsizetype at = 0; at < payload.size(); at += CSaslAuth::kChunkSize)
        lines << u"AUTHENTICATE "_s + QString::fromLatin1(payload.mid(at, CSaslAuth::kChunkSize));
    // 300 bytes make 400 characters, one full piece, and need the "+" to show the end; 301 bytes
    // make 404, and the short second piece ends the message itself. An empty message becomes the
    // "+" alone.
    if (payload.size() % CSaslAuth::kChunkSize == 0)
        lines << u"AUTHENTICATE +"_s;
    return lines;
}

QString AbandonedLine(QStringView why)
{
    QString line = u"SASL login abandoned: "_s;
    line += why;
    return line;
}

// What a server's e= says, made safe to show.
QString ErrorText(const QByteArray& error)
{
    QString text = QString::fromUtf8(error.left(100));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    return text.isEmpty() ? u"unknown error"_s : text;
}

} // namespace

void CSaslAuth::Reset(const SSaslCredentials& credentials)
{
    m_credentials = credentials;
    // The certificate flag and the nonce are cleared here, so SetCertificatePresented and
    // SetScramNonce have to be called after Reset.
    m_certificatePresented = false;
    m_mechanism.clear();
    m_responded = false;
    m_scram.reset();
    m_scramNonce.clear();
    m_scramStep = EScramStep::ClientFirst;
    m_incoming.clear();
}

bool CSaslAuth::Choose(const std::optional<QString>& offered)
{
    m_mechanism.clear();
    // A password asks for that account only, not whatever the certificate
    // stands for; SCRAM only where named, since a server that lists
    // nothing may not know it.
    if (!m_credentials.password.isEmpty()) {
        // "PLAIN,SCRAM-SHA-256" gives SCRAM, no value at all gives PLAIN, and "EXTERNAL" alone
        // gives nothing when there is a password, even with a certificate.
        if (offered && Lists(*offered, kScram))
            m_mechanism = kScram.toString();
        else if (Offers(offered, u"PLAIN"))
            m_mechanism = u"PLAIN"_s;
    } else if (m_certificatePresented && Offers(offered, u"EXTERNAL")) {
        m_mechanism = u"EXTERNAL"_s;
    }
    return !m_mechanism.isEmpty();
}

QString CSaslAuth::Start() const
{
    return u"AUTHENTICATE "_s + m_mechanism;
}

CSaslAuth::SReply CSaslAuth::Answer(QStringView payload)
{
    if (m_mechanism == kScram)
        return AnswerScram(payload);
    if (payload != u"+" || m_responded)
        return {};
    m_responded = true;
    // EXTERNAL sends an empty response, which leaves it to the server to take the account from the
    // certificate.
    if (m_mechanism != u"PLAIN")
        return {{u"AUTHENTICATE +"_s}, {}, {}};
    const QByteArray user = m_credentials.user.toUtf8();
    // PLAIN is the identity to act as, the one to log in as and the password, with a zero byte
    // between them; the same user stands in both places.
    return {Pieces(user + '\0' + user + '\0' + m_credentials.password.toUtf8()), {}, {}};
}

CSaslAuth::SReply CSaslAuth::AnswerScram(QStringView payload)
{
    if (m_scramStep == EScramStep::Verified || m_scramStep == EScramStep::Over)
        return {};
    // Until the proof went, the server has nothing to say.
    if ((m_scramStep == EScramStep::ClientFirst && payload != u"+") ||
        m_scramStep == EScramStep::Proving)
        return Abandon(kNotValid);
    if (m_scramStep == EScramStep::ClientFirst) {
        // Each exchange gets its own object, as the nonce and the messages it keeps belong to one
        // login only.
        m_scram = std::make_unique<CScramSha256>(m_credentials.user, m_credentials.password,
                                                 m_scramNonce);
        m_scramStep = EScramStep::ServerFirst;
        return {Pieces(m_scram->ClientFirst()), {}, {}};
    }
    // A full piece says more follow; "+" ends a message of full pieces.
    if (payload != u"+") {
        m_incoming += payload.toLatin1();
        // Counted over all the pieces gathered, so a server that keeps sending full ones is cut
        // off once it passes 3200 characters.
        if (m_incoming.size() > kMaxServerMessage)
            return Abandon(kNotValid);
        if (payload.size() == kChunkSize)
            return {};
    }
    // The exchange empties the buffer whatever the decoding gives, so the next message starts
    // clean. Without the abort option Qt would skip characters that are not base64 instead of
    // failing.
    const auto decoded = QByteArray::fromBase64Encoding(std::exchange(m_incoming, {}),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (m_scramStep == EScramStep::ServerFirst) {
        // Text that does not decode gives a default challenge, whose verdict is NotValid, and so
        // ends in the same refusal below.
        CScramSha256::SChallenge challenge =
            decoded ? m_scram->TakeServerFirst(decoded.decoded) : CScramSha256::SChallenge{};
        if (challenge.verdict == CScramSha256::EChallenge::TooFewIterations)
            return Abandon(
                u"the server asked for only %1 iterations"_s.arg(challenge.salting.iterations));
        if (challenge.verdict != CScramSha256::EChallenge::Fits)
            return Abandon(kNotValid);
        // No line goes out here: the exchange rests until Proven is called.
        m_scramStep = EScramStep::Proving;
        return {{}, {}, std::move(challenge.salting)};
    }
    // Looked at before the signature, so the user reads the server's own reason and not just that
    // the proof is missing.
    if (decoded && decoded.decoded.startsWith("e="))
        return Abandon(u"the server says "_s + ErrorText(decoded.decoded.mid(2)));
    if (!decoded || !m_scram->VerifyServerFinal(decoded.decoded))
        return Abandon(kNotProven);
    m_scramStep = EScramStep::Verified;
    return {{u"AUTHENTICATE +"_s}, {}, {}};
}

CSaslAuth::SReply CSaslAuth::Proven(const std::optional<QByteArray>& saltedPassword)
{
    // A result that arrives after Abandon or Ended finds the step at Over and is dropped; m_scram
    // is already gone by then.
    if (m_scramStep != EScramStep::Proving)
        return {};
    if (!saltedPassword)
        return Abandon(u"the proof could not be worked out"_s);
    m_scramStep = EScramStep::ServerFinal;
    return {Pieces(m_scram->ClientFinal(*saltedPassword)), {}, {}};
}

QString CSaslAuth::Ended(bool succeeded)
{
    // Worked out before the step is overwritten below. A success while still at ServerFinal gives
    // the abandoned line; after Abandon the step is Over, so the failure is not told twice.
    const bool unproven = m_mechanism == kScram && m_scramStep != EScramStep::Verified &&
                          m_scramStep != EScramStep::Over;
    if (m_mechanism == kScram) {
        m_scramStep = EScramStep::Over;
        m_scram.reset();
    }
    return succeeded && unproven ? AbandonedLine(kNotProven) : QString();
}

CSaslAuth::SReply CSaslAuth::Abandon(QStringView why)
{
    m_scramStep = EScramStep::Over;
    m_scram.reset();
    return {{u"AUTHENTICATE *"_s}, AbandonedLine(why), {}};
}
