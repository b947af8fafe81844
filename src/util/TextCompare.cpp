#include "TextCompare.h"

#include <algorithm>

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

int CompareNoCase(QStringView a, QStringView b)
{
    // Member lists sort tens of thousands of names: plain ASCII is folded
    // here, and the Unicode path takes over from the first other character
    // (it folds one unit at a time too, so the order is the same).
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t p = a[i].unicode();
        const char16_t q = b[i].unicode();
        if (p == q)
            continue;
        if (p >= 0x80 || q >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        const char16_t lp = p >= u'A' && p <= u'Z' ? char16_t(p + 32) : p;
        const char16_t lq = q >= u'A' && q <= u'Z' ? char16_t(q + 32) : q;
        if (lp != lq)
            return lp < lq ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int CompareNoCase(const QString& a, const QString& b)
{
    return CompareNoCase(QStringView(a), QStringView(b));
}
