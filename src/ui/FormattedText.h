#pragma once

#include "FormatRuns.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QStringView>

#include <memory>

class QPaintDevice;
class QTextLayout;

// What a line drawn with its colours and styles is laid out with, the same
// for every line of a view.
struct SLineLook {
    QFont font;
    QColor background; // the window's
    QPaintDevice* device = nullptr;
};

// Whether text holds a formatting code at all. Most lines hold none and are
// drawn the plain way, in one colour.
bool HasFormatCodes(QStringView text);

// Whether every run is drawn as the window draws plain text.
bool IsPlain(const SFormattedText& formatted);

// The visible text laid out with its runs, in colour where none is given,
// word wrapped at width (a word wider than that broken anywhere), its rows
// spaced as a plain line's are.
std::shared_ptr<const QTextLayout> LayOutStyled(const SFormattedText& formatted,
                                                const QColor& colour, const SLineLook& look,
                                                int width);

// The height the rows of a laid out line take.
int StyledHeight(const QTextLayout& layout);

// The character of the visible text drawn at point (from the layout's top
// left), or -1 when there is none.
qsizetype StyledCharacterAt(const QTextLayout& layout, const QPointF& point);
