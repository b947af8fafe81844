#pragma once

#include "CMessagePrefix.h"
#include "CTokenizer.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <utility>

// One server line taken apart. The words include those of the trailing
// text, so handlers take leading words by index and free text from Trailing().
struct SServerLine {
    // The message tags in line order, values unescaped; a tag without a
    // value has an empty one.
    QList<std::pair<QString, QString>> tags;
    QString prefixText;
    CMessagePrefix source;
    QString command;
    QString target; // numerics: the first parameter, taken off the parameters
    QString params;

    QString Word(int n) const { return CTokenizer(params).GetToken(u' ', n); }
    QString Trailing() const { return CTokenizer(params).GetAfter(u':'); }

    static SServerLine Parse(const QString& line);

    // The value of the first tag of that key; none when the line lacks it.
    std::optional<QString> Tag(QStringView key) const;
    // The "time" tag (2026-12-15T14:03:05.123Z) as local time of day; none
    // when it is missing or unreadable.
    std::optional<QTime> ServerTime() const;
    // The same tag as milliseconds since the epoch.
    std::optional<qint64> ServerInstant() const;

    // A command that starts with a digit is a numeric reply.
    bool IsNumeric() const;
    // Its number from the first three characters; none when shorter.
    std::optional<int> Number() const;
};

// The tags of "@a=1;b" (without the "@"), each value unescaped.
QList<std::pair<QString, QString>> ParseTags(QStringView text);

// The words of a CTokenizer over text with the space as delimiter, word 0 to
// word CountDelimiters, cut once so that a long line stays linear to walk.
QStringList SpaceTokens(const QString& text);
// What GetToken of the space and n gives on the text of those words.
QString TokenAt(const QStringList& tokens, int n);
