#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One stretch of the visible text drawn the same way. A colour left out is
// the window's own.
struct SFormatRun {
    qsizetype start = 0;
    qsizetype length = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool reverse = false;
    bool monospace = false;
    std::optional<QColor> foreground;
    std::optional<QColor> background;

    bool operator==(const SFormatRun&) const = default;
};

// A line of chat as shown: its text without formatting codes, and runs that
// cover that text from start to end, neighbours always drawn differently.
struct SFormattedText {
    QString text;
    QList<SFormatRun> runs;
};

SFormattedText FormatRuns(QStringView text);

// The colour of a colour code number, 0 to 98; others are invalid.
QColor MircColor(int index);

// colour when it can be read on background, otherwise colour made lighter or
// darker until it can.
QColor ReadableOn(const QColor& colour, const QColor& background);
