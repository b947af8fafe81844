#include "TextCompare.h"

bool TextEquals(const QString& a, const QString& b)
{
    return a == b;
}

bool TextEqualsNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int CompareNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}
