#pragma once

#include "CMessagePrefix.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <utility>

// One server line taken apart as the protocol frames it: tags, source,
// command, then the parameters, each up to a space (runs of spaces as one),
// the last one whole after " :". Every handler reads that one list.
struct SServerLine {
    // The message tags in line order, values unescaped; a tag without a
    // value has an empty one.
    QList<std::pair<QString, QString>> tags;
    QString prefixText;
    CMessagePrefix source;
    QString command;
    QString target; // numerics: the first parameter, taken off the parameters
    QStringList params;
    // The last parameter came after " :", so it may hold spaces or be empty.
    bool lastIsTrailing = false;

    // The n-th parameter; empty past the last.
    QString Param(int n) const { return params.value(n); }
    qsizetype ParamCount() const { return params.size(); }
    // The last parameter, where a reply or a message puts its text.
    QString Trailing() const { return params.isEmpty() ? QString() : params.last(); }
    // The parameters as the server sent them, runs of spaces as one.
    QString ParamText() const;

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
