#include "TextCompare.h"

bool TextEquals(const QString& a, const QString& b)
{
    return a == b;
}

bool TextEqualsNoCase(const QString& a, const QString& b)
{
    // Case folding maps each character to one of the same length, so texts
    // of different lengths never match. Window lookups run for every line,
    // so plain ASCII is folded here; anything else takes the Unicode path
    // (a Kelvin sign matches "k").
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t p = x[i].unicode();
        const char16_t q = y[i].unicode();
        if (p == q)
            continue;
        if (p >= 0x80 || q >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if (fold(p) != fold(q))
            return false;
    }
    return true;
}

int CompareNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}
