/*
 * Cuts pieces out of one stored text, which no method changes; each call walks the text afresh.
 * CountDelimiters and GetToken both take a run of delimiters as one, so the count plus one is the
 * number of tokens. GetAfter differs: it skips a single character and leaves the rest as it is.
 */
#include "CTokenizer.h"

QString CTokenizer::Collapse(const QString& text, QChar d)
{
    // One pass gives the same result as replacing "dd" by "d" until nothing changes.
    QString out;
    out.reserve(text.size());
    bool lastWasDelimiter = false;
    for (QChar c : text) {
        const bool isDelimiter = (c == d);
        if (!(isDelimiter && lastWasDelimiter))
            out.append(c);
        lastWasDelimiter = isDelimiter;
    }
    return out;
}

QString CTokenizer::Collapse(QChar d) const
{
    return Collapse(m_text, d);
}

int CTokenizer::CountDelimiters(QChar d) const
{
    int count = 0;
    bool lastWasDelimiter = false;
    for (QChar c : m_text) {
        const bool isDelimiter = (c == d);
        if (isDelimiter && !lastWasDelimiter)
            ++count;
        lastWasDelimiter = isDelimiter;
    }
    return count;
}

QString CTokenizer::GetToken(QChar d, int n) const
{
    // Without a delimiter the whole text is returned for every n, so a loop over tokens needs
    // CountDelimiters as its bound.
    if (!m_text.contains(d))
        return m_text;
    if (n < 0)
        return QString();

    // Walk the text once; a run of delimiters ends one token.
    const qsizetype length = m_text.size();
    qsizetype pos = 0;
    // For "a||b" and n = 1, pos goes to 2, then past the second bar to 3, which gives "b".
    for (int index = 0; index < n; ++index) {
        const qsizetype next = m_text.indexOf(d, pos);
        if (next < 0)
            return QString();
        pos = next + 1;
        while (pos < length && m_text.at(pos) == d)
            ++pos;
    }
    const qsizetype end = m_text.indexOf(d, pos);
    return m_text.mid(pos, end < 0 ? -1 : end - pos);
}

QString CTokenizer::GetRest(QChar d) const
{
    const qsizetype first = m_text.indexOf(d);
    if (first < 0)
        return QString();
    qsizetype pos = first + 1;
    while (pos < m_text.size() && m_text.at(pos) == d)
        ++pos;
    // "k==a==b" split at '=' gives "a=b": the leading run is skipped and later ones shrink to one.
    return Collapse(m_text.mid(pos), d);
}

QString CTokenizer::GetAfter(QChar c) const
{
    const qsizetype first = m_text.indexOf(c);
    return first < 0 ? QString() : m_text.mid(first + 1);
}
