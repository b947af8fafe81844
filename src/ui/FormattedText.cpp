/*
 * Lays out styled chat lines with QTextLayout and answers questions about the result.
 * HasFormatCodes checks raw text, and IsPlain checks runs already parsed. LayOutStyled turns each
 * run into a character format, with colours resolved against the window's, and stacks the wrapped
 * rows from y = 0. StyledHeight and StyledCharacterAt read those row positions back, so they
 * depend on the spacing set there.
 */
#include "FormattedText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// These are the codes FormatRuns acts on. The two lists must agree, or HasFormatCodes would miss a
// line whose codes still need stripping.
bool IsFormatCode(QChar c)
{
    switch (c.unicode()) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0f:
    case 0x11:
    case 0x16:
    case 0x1d:
    case 0x1e:
    case 0x1f:
        return true;
    default:
        return false;
    }
}

bool IsPlainRun(const SFormatRun& run)
{
    return !run.bold && !run.italic && !run.underline && !run.strikethrough && !run.reverse &&
           !run.monospace && !run.foreground && !run.background;
}

const QStringList& FixedFamilies()
{
    // Looked up on the first call and kept, so a later change of the system's fixed font is not
    // picked up.
    static const QStringList families =
        QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
    return families;
}

QTextCharFormat RunFormat(const SFormatRun& run, const QColor& colour, const QColor& window)
{
    QColor foreground = run.foreground.value_or(colour);
    std::optional<QColor> background = run.background;
    if (run.reverse) {
        // Missing colours are filled in before the swap: a reversed run without colours gets the
        // window's colour as text on a block of the line's colour. Readability is judged after the
        // swap, on the pair really drawn, and adjusts the text, not the background.
        const QColor under = background.value_or(window);
        background = foreground;
        foreground = under;
    }
    // Colours sent by others can be anything; the line's own is the user's choice.
    if (run.foreground || run.background || run.reverse)
        foreground = ReadableOn(foreground, background.value_or(window));

    QTextCharFormat format;
    format.setForeground(foreground);
    if (background)
        format.setBackground(*background);
    if (run.bold)
        format.setFontWeight(QFont::Bold);
    if (run.italic)
        format.setFontItalic(true);
    if (run.underline)
        format.setFontUnderline(true);
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    if (run.monospace) {
        format.setFontFamilies(FixedFamilies());
        format.setFontFixedPitch(true);
        format.setFontStyleHint(QFont::Monospace);
    }
    return format;
}

} // namespace

bool HasFormatCodes(QStringView text)
{
    return std::any_of(text.begin(), text.end(), IsFormatCode);
}

bool IsPlain(const SFormattedText& formatted)
{
    // Also true when there are no runs, as for a text of nothing but codes.
    return std::all_of(formatted.runs.begin(), formatted.runs.end(), IsPlainRun);
}

std::shared_ptr<const QTextLayout> LayOutStyled(const SFormattedText& formatted,
                                                const QColor& colour, const SLineLook& look,
                                                int width)
{
    auto layout = std::make_shared<QTextLayout>(formatted.text, look.font, look.device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(formatted.runs.size());
    for (const SFormatRun& run : formatted.runs)
        ranges.append({static_cast<int>(run.start), static_cast<int>(run.length),
                       RunFormat(run, colour, look.background)});
    // Must come before the rows are made, because bold and fixed-width runs change where the text
    // wraps.
    layout->setFormats(ranges);

    // Rows apart by the font's leading, as a plain line's are drawn.
    const qreal leading = QFontMetricsF(look.font, look.device).leading();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // The width has to be set before the height is read, since it decides what text the row
        // holds. Leading goes between rows, not above the first: three rows of height 15 with
        // leading 2 start at 0, 17 and 34.
        line.setLineWidth(width);
        if (line.lineNumber() > 0)
            y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

int StyledHeight(const QTextLayout& layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    // The bottom of the last row, rounded up so no part of a pixel row is cut off: 34 + 15 gives
    // 49 in the example above.
    return static_cast<int>(std::ceil(last.y() + last.height()));
}

qsizetype StyledCharacterAt(const QTextLayout& layout, const QPointF& point)
{
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        // The leading between rows and the space right of a row's text belong to no character, so
        // points there end in -1. CursorOnCharacter picks the character under the point, not the
        // nearest gap between two.
        if (point.y() >= line.y() && point.y() < line.y() + line.height() && point.x() >= 0 &&
            point.x() < line.naturalTextWidth())
            return line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    }
    return -1;
}
