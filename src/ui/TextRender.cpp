#include "TextRender.h"

#include "CSettings.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kMaxFontFaceLength = 31;

std::uint64_t longWordMeasurements = 0;

// The colour patterns after U+0003, tried in this order: 'x' is a digit.
constexpr std::array<std::u16string_view, 6> kColourPatterns{
    u"xx,xx", u"xx,x", u"x,xx", u"x,x", u"xx", u"x",
};

bool MatchesPattern(const QString& text, qsizetype start, std::u16string_view pattern)
{
    if (text.size() - start < static_cast<qsizetype>(pattern.size()))
        return false;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const char16_t c = text.at(start + static_cast<qsizetype>(k)).unicode();
        const bool fits = pattern[k] == u',' ? c == u',' : (c >= u'0' && c <= u'9');
        if (!fits)
            return false;
    }
    return true;
}

// How many characters after a U+0003 belong to it.
qsizetype ColourCodeLength(const QString& text, qsizetype afterCode)
{
    for (std::u16string_view pattern : kColourPatterns) {
        if (MatchesPattern(text, afterCode, pattern))
            return static_cast<qsizetype>(pattern.size());
    }
    return 0;
}

// Laid out with word wrap the way the text view lays a line out, the widest
// row ends at or before the view's right edge.
bool Fits(QStringView text, const QRect& rect, const QFontMetrics& metrics)
{
    ++longWordMeasurements;
    const QRect layoutArea(rect.left(), 0, rect.width(), rect.bottom());
    return metrics.boundingRect(layoutArea, Qt::TextWordWrap, text.toString()).right() <=
           rect.right();
}

// A space put between the halves of a surrogate pair would split one
// character into two invalid ones.
bool IsInsideCharacter(const QString& text, qsizetype i)
{
    return i > 0 && i < text.size() && text.at(i).isLowSurrogate() &&
           text.at(i - 1).isHighSurrogate();
}

// The last of count places, in growing order, before which the text fits;
// -1 when it fits before none. The text before a place fits less the further
// the place is, so steps that double from the front and then halve find the
// same place as a walk back from the end, with a number of measurements
// that grows with the logarithm of the answer, none of a text much longer
// than twice the answer.
template <typename PlaceAt>
qsizetype LastFittingPlace(const QString& text, qsizetype count, PlaceAt placeAt, const QRect& rect,
                           const QFontMetrics& metrics)
{
    const auto fitsBefore = [&](qsizetype k) {
        return Fits(QStringView(text).left(placeAt(k)), rect, metrics);
    };
    if (count == 0 || !fitsBefore(0))
        return -1;
    // Place low fits; place high is the first known not to (or the end).
    qsizetype low = 0;
    qsizetype high = count;
    for (qsizetype step = 1; low + step < count; step *= 2) {
        if (!fitsBefore(low + step)) {
            high = low + step;
            break;
        }
        low += step;
    }
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        if (fitsBefore(middle))
            low = middle;
        else
            high = middle;
    }
    return placeAt(low);
}

bool BreakBeforeSymbol(QString& text, const QRect& rect, const QFontMetrics& metrics)
{
    // The symbols of the last word, not the first character of it.
    qsizetype wordStart = text.size() - 1;
    while (wordStart >= 1 && !text.at(wordStart).isSpace())
        --wordStart;
    std::vector<qsizetype> places;
    for (qsizetype i = std::max<qsizetype>(1, wordStart + 1); i < text.size(); ++i) {
        if (!text.at(i).isLetterOrNumber() && !text.at(i - 1).isSpace() &&
            !IsInsideCharacter(text, i))
            places.push_back(i);
    }
    const qsizetype place = LastFittingPlace(
        text, static_cast<qsizetype>(places.size()),
        [&](qsizetype k) { return places[static_cast<std::size_t>(k)]; }, rect, metrics);
    if (place < 0)
        return false;
    text.insert(place, u' ');
    return true;
}

bool BreakAnywhere(QString& text, const QRect& rect, const QFontMetrics& metrics)
{
    qsizetype place = LastFittingPlace(
        text, text.size(), [](qsizetype k) { return k; }, rect, metrics);
    if (place < 0)
        return false;
    // Fitting before the second half of a character, it fits before the first.
    if (IsInsideCharacter(text, place))
        --place;
    text.insert(place, u' ');
    return true;
}

QString TwoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString GetDisplayText(const QTime& time, const QString& text)
{
    if (theSettings.Timestamps == 0)
        return text;
    return u'[' + TwoDigits(time.hour()) + u':' + TwoDigits(time.minute()) + u':' +
           TwoDigits(time.second()) + u"] "_s + text;
}

void StripControlCodes(QString& text)
{
    qsizetype j = 0;
    while (j < text.size()) {
        const char16_t c = text.at(j).unicode();
        if (c == u'\u0002' || c == u'\u001f')
            text.remove(j, 1);
        else if (c == u'\u0003')
            text.remove(j, 1 + ColourCodeLength(text, j + 1));
        else
            ++j;
    }
}

bool BreakLongWord(QString& text, const QRect& rect, const QFontMetrics& metrics)
{
    if (Fits(text, rect, metrics))
        return false;
    return BreakBeforeSymbol(text, rect, metrics) || BreakAnywhere(text, rect, metrics);
}

std::uint64_t LongWordMeasurements()
{
    return longWordMeasurements;
}

QFont MakeSettingFont(const QString& face, int pixelSize)
{
    QFont font;
    font.setFamily(face.left(kMaxFontFaceLength));
    // An emptied size field stores 0: the face keeps its default size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

QColor ToQColor(std::int32_t colorRef)
{
    return QColor(colorRef & 0xff, (colorRef >> 8) & 0xff, (colorRef >> 16) & 0xff);
}
