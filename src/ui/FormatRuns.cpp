/*
 * Turns a chat line with inline control codes into visible text plus styled runs, and adjusts
 * colours so they can be read. FormatRuns walks the text once with a current style: codes change
 * the style, and other characters are appended under it. ReadNumber and ReadHex take the colour
 * arguments and move the shared index past what they consume, so whatever they refuse is shown as
 * text. ReadableOn works separately on finished colours, using the luminance and contrast helpers.
 */
#include "FormatRuns.h"

#include <array>
#include <cmath>

namespace {

// 0-15 the classic sixteen, 16-98 the extended palette.
constexpr std::array<QRgb, 99> kPalette = {
    0xffffff, 0x000000, 0x00007f, 0x009300, 0xff0000, 0x7f0000, 0x9c009c, 0xfc7f00, 0xffff00,
    0x00fc00, 0x009393, 0x00ffff, 0x0000fc, 0xff00ff, 0x7f7f7f, 0xd2d2d2, 0x470000, 0x472100,
    0x474700, 0x324700, 0x004700, 0x00472c, 0x004747, 0x002747, 0x000047, 0x2e0047, 0x470047,
    0x47002a, 0x740000, 0x743a00, 0x747400, 0x517400, 0x007400, 0x007449, 0x007474, 0x004074,
    0x000074, 0x4b0074, 0x740074, 0x740045, 0xb50000, 0xb56300, 0xb5b500, 0x7db500, 0x00b500,
    0x00b571, 0x00b5b5, 0x0063b5, 0x0000b5, 0x7500b5, 0xb500b5, 0xb5006b, 0xff0000, 0xff8c00,
    0xffff00, 0xb2ff00, 0x00ff00, 0x00ffa0, 0x00ffff, 0x008cff, 0x0000ff, 0xa500ff, 0xff00ff,
    0xff0098, 0xff5959, 0xffb459, 0xffff71, 0xcfff60, 0x6fff6f, 0x65ffc9, 0x6dffff, 0x59b4ff,
    0x5959ff, 0xc459ff, 0xff66ff, 0xff59bc, 0xff9c9c, 0xffd39c, 0xffff9c, 0xe2ff9c, 0x9cff9c,
    0x9cffdb, 0x9cffff, 0x9cd3ff, 0x9c9cff, 0xdc9cff, 0xff9cff, 0xff94d3, 0x000000, 0x131313,
    0x282828, 0x363636, 0x4d4d4d, 0x656565, 0x818181, 0x9f9f9f, 0xbcbcbc, 0xe2e2e2, 0xffffff,
};

// Accepts ASCII digits, plus a to f in either case when hex is set; other characters, including
// digits of other scripts, give -1.
int DigitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A colour number of one or two digits at i; i moves past it.
std::optional<int> ReadNumber(QStringView text, qsizetype& i)
{
    // -1 means no digit seen yet, which keeps "0" apart from no number. Two digits at most are
    // taken: "123" gives 12 and leaves "3" as text.
    int value = -1;
    for (int n = 0; n < 2 && i < text.size(); ++n, ++i) {
        const int digit = DigitValue(text.at(i), false);
        if (digit < 0)
            break;
        value = (value < 0 ? 0 : value * 10) + digit;
    }
    if (value < 0)
        return std::nullopt;
    return value;
}

// RRGGBB at i; i moves past it only when all six digits are there.
std::optional<QColor> ReadHex(QStringView text, qsizetype& i)
{
    // Each failure returns with i untouched, so a short or broken colour is not swallowed.
    if (i + 6 > text.size())
        return std::nullopt;
    QRgb rgb = 0;
    for (qsizetype k = i; k < i + 6; ++k) {
        const int digit = DigitValue(text.at(k), true);
        if (digit < 0)
            return std::nullopt;
        rgb = rgb * 16 + static_cast<QRgb>(digit);
    }
    i += 6;
    return QColor(rgb);
}

std::optional<QColor> NumberedColour(int number)
{
    // 99 is the window's own colour.
    if (number == 99)
        return std::nullopt;
    // Two digits reach 99 at most, and 99 is handled above, so numbers from ReadNumber fall inside
    // the palette.
    return MircColor(number);
}

double Channel(double value)
{
    // Undoes the sRGB encoding of a channel from 0 to 1, since luminance has to be summed from
    // linear light.
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * Channel(colour.redF()) + 0.7152 * Channel(colour.greenF()) +
           0.0722 * Channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Dividing the lighter by the darker makes the order of arguments irrelevant. The result runs
    // from 1 for equal luminance to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& from, const QColor& to, double t)
{
    const auto channel = [t](int a, int b) {
        // t of 0 gives from and 1 gives to; between 0 and 255, 0.5 gives 127.5, rounded to 128.
        // Alpha is kept from the first colour.
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), from.alpha());
}

} // namespace

QColor MircColor(int index)
{
    if (index < 0 || index >= static_cast<int>(kPalette.size()))
        return {};
    return QColor(kPalette[static_cast<std::size_t>(index)]);
}

SFormattedText FormatRuns(QStringView text)
{
    SFormattedText result;
    result.text.reserve(text.size());
    SFormatRun style;
    const auto append = [&](QChar c) {
        if (!result.runs.isEmpty()) {
            SFormatRun& last = result.runs.last();
            // Takes over the last run's position so that the comparison below is decided by the
            // style alone. Bold switched on and off between "a" and "b" thus leaves one run of
            // length 2, which keeps neighbouring runs different.
            SFormatRun look = style;
            look.start = last.start;
            look.length = last.length;
            if (look == last) {
                ++last.length;
                result.text += c;
                return;
            }
        }
        SFormatRun run = style;
        run.start = result.text.size();
        run.length = 1;
        result.runs.append(run);
        result.text += c;
    };

    for (qsizetype i = 0; i < text.size();) {
        // Steps past the character first, so the colour readers start right after their code.
        const QChar c = text.at(i++);
        switch (c.unicode()) {
        case 0x02:
            style.bold = !style.bold;
            break;
        case 0x1d:
            style.italic = !style.italic;
            break;
        case 0x1f:
            style.underline = !style.underline;
            break;
        case 0x1e:
            style.strikethrough = !style.strikethrough;
            break;
        case 0x16:
            style.reverse = !style.reverse;
            break;
        case 0x11:
            style.monospace = !style.monospace;
            break;
        case 0x0f:
            style = SFormatRun();
            break;
        case 0x03: {
            const std::optional<int> foreground = ReadNumber(text, i);
            // A colour code without a number ends both colours but leaves bold and the other
            // styles alone.
            if (!foreground) {
                style.foreground.reset();
                style.background.reset();
                break;
            }
            style.foreground = NumberedColour(*foreground);
            // "," without a digit after it is text.
            if (i + 1 < text.size() && text.at(i) == u',' &&
                DigitValue(text.at(i + 1), false) >= 0) {
                // The digit was checked above, so ReadNumber has a value to give. "4,5x" after the
                // code sets both colours and shows "x"; "4,x" sets the foreground and shows ",x".
                // Without a second number the earlier background stays.
                ++i;
                style.background = NumberedColour(*ReadNumber(text, i));
            }
            break;
        }
        case 0x04: {
            const std::optional<QColor> foreground = ReadHex(text, i);
            if (!foreground) {
                style.foreground.reset();
                style.background.reset();
                break;
            }
            style.foreground = foreground;
            // A separate index, so that i stays on the comma when no full hex colour follows and
            // the comma is shown as text.
            qsizetype after = i + 1;
            if (i < text.size() && text.at(i) == u',') {
                if (const std::optional<QColor> background = ReadHex(text, after)) {
                    style.background = background;
                    i = after;
                }
            }
            break;
        }
        default:
            append(c);
            break;
        }
    }
    return result;
}

// Readable means a contrast of at least 3:1 between the relative luminances
// (as WCAG defines both) of text and background, the least WCAG asks of
// large text: chat colours are chosen by others and often light on light.
QColor ReadableOn(const QColor& colour, const QColor& background)
{
    constexpr double kEnough = 3.0;
    if (Contrast(colour, background) >= kEnough)
        return colour;
    // Away from the background: lighter when the colour is the lighter one
    // and white can be read on it, darker otherwise.
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // White reaches 3:1 on backgrounds of luminance up to 0.3 and black from 0.1 upwards. The
    // ranges overlap, so when the preferred direction falls short the other one is enough.
    const bool lighter = Luminance(colour) >= Luminance(background)
                             ? Contrast(white, background) >= kEnough
                             : Contrast(black, background) < kEnough;
    const QColor target = lighter ? white : black;
    // The least change that is enough: contrast grows with the mix.
    double low = 0.0;
    double high = 1.0;
    // high starts at the target, which is readable, and moves only to mixes that passed, so it is
    // the one returned. If the target lies across the background, contrast first drops to 1 and
    // then rises, but it still passes 3:1 once. After 24 halvings the interval is far finer than a
    // step of an 8-bit channel.
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        if (Contrast(Mix(colour, target, middle), background) >= kEnough)
            high = middle;
        else
            low = middle;
    }
    return Mix(colour, target, high);
}
