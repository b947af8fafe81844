#include "TextCompare.h"

#include <algorithm>

bool TextEquals(const QString& a, const QString& b)
{
    return a == b;
}

bool TextEqualsNoCase(const QString& a, const QString& b)
{
    // Case folding maps each character to one of the same length, so texts
    // of different lengths never match; window lookups run for every line.
    return a.size() == b.size() && CompareNoCase(QStringView(a), QStringView(b)) == 0;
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
        if (p >= 0x80 || q >= 0x80) {
            // A pair's second half is folded with its first, as Qt folds it.
            const qsizetype from = i > 0 && QChar::isHighSurrogate(a[i - 1].unicode()) ? i - 1 : i;
            return a.mid(from).compare(b.mid(from), Qt::CaseInsensitive);
        }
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
