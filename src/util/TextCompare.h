#pragma once

#include <QString>

// Protocol words, command names and nicknames compare exactly; window names,
// notify names and query names compare ignoring letter case (Unicode rules).
bool TextEquals(const QString& a, const QString& b);
bool TextEqualsNoCase(const QString& a, const QString& b);

// Three-way comparison ignoring letter case: negative, zero or positive.
int CompareNoCase(const QString& a, const QString& b);
int CompareNoCase(QStringView a, QStringView b);
