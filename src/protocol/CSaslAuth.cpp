#include "CSaslAuth.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool Offers(const std::optional<QString>& offered, QStringView mechanism)
{
    if (!offered || offered->isEmpty())
        return true;
    for (QStringView name : QStringView(*offered).split(u','))
        if (name.compare(mechanism, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool CSaslAuth::Choose(const std::optional<QString>& offered)
{
    m_mechanism.clear();
    // A password asks for PLAIN only: the user meant this account, not
    // whatever the certificate stands for.
    if (!m_credentials.password.isEmpty()) {
        if (Offers(offered, u"PLAIN"))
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

QStringList CSaslAuth::Respond() const
{
    if (m_mechanism != u"PLAIN")
        return {u"AUTHENTICATE +"_s};
    const QByteArray user = m_credentials.user.toUtf8();
    const QByteArray payload =
        (user + '\0' + user + '\0' + m_credentials.password.toUtf8()).toBase64();
    QStringList lines;
    for (qsizetype at = 0; at < payload.size(); at += kChunkSize)
        lines << u"AUTHENTICATE "_s + QString::fromLatin1(payload.mid(at, kChunkSize));
    if (payload.size() % kChunkSize == 0)
        lines << u"AUTHENTICATE +"_s;
    return lines;
}
