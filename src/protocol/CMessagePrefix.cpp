/*
 * Splits a line's source once, in the constructor, into length-capped parts that the getters join
 * or choose from.
 */
#include "CMessagePrefix.h"

using namespace Qt::Literals::StringLiterals;

CMessagePrefix::CMessagePrefix(const QString& prefix)
{
    const qsizetype bang = prefix.indexOf(u'!');
    const qsizetype at = prefix.indexOf(u'@');
    if (bang < 0 && at < 0) {
        if (prefix.contains(u'.'))
            m_host = prefix.left(kMaxHost);
        else
            m_nick = prefix.left(kMaxNick);
        return;
    }
    if (bang >= 0)
        m_nick = prefix.left(bang).left(kMaxNick);
    // In bob!b@h, bang is 3 and at is 5: one character. In b@h, bang is -1, which still gives b.
    const qsizetype userLength = at - bang - 1;
    if (userLength > 0)
        m_user = prefix.mid(bang + 1, userLength).left(kMaxUser);
    m_host = (at < 0 ? prefix : prefix.mid(at + 1)).left(kMaxHost);
}

QString CMessagePrefix::GetUserHost() const
{
    return m_user + u'@' + m_host;
}

QString CMessagePrefix::GetSourceName() const
{
    return m_nick.isEmpty() ? m_host : m_nick;
}
