/*
 * Table-driven checks of how coded chat text is split into visible text and styled runs, of the
 * palette lookup, and of the colour change that keeps text readable. For the runs, the parser's
 * result is cut back into short runs, both lists are flattened into one string each, and the
 * strings are compared, so a failure prints both in full. For readability, luminance and contrast
 * are computed here, so the result is measured independently of the code under test. The tests
 * share no state and may run in any order.
 */
#include "FormatRuns.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A run written short: its text, the flags that are on ("b", "i", "u", "s",
// "r", "m") and its colours.
struct SRun {
    QString text;
    QString flags;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
};

// There is no field for the visible text: the test joins the texts of the runs. A case must
// therefore list unstyled stretches as runs too.
struct SRunsCase {
    const char* name;
    QString coded;
    std::vector<SRun> runs;
};

// Cuts each run's text out of the visible text by start and length, so a wrong offset shows up as
// wrong text. The letters are added in the fixed order b, i, u, s, r, m; expected flags must be
// written in that order, whatever the order of the codes in the input.
std::vector<SRun> Written(const SFormattedText& formatted)
{
    std::vector<SRun> runs;
    for (const SFormatRun& run : formatted.runs) {
        QString flags;
        for (const auto& [on, letter] : {std::pair{run.bold, u'b'},
                                         {run.italic, u'i'},
                                         {run.underline, u'u'},
                                         {run.strikethrough, u's'},
                                         {run.reverse, u'r'},
                                         {run.monospace, u'm'}})
            if (on)
                flags += QChar(letter);
        runs.push_back(
            {formatted.text.mid(run.start, run.length), flags, run.foreground, run.background});
    }
    return runs;
}

// Flattens runs into one comparable string. Bold red "x" without a background becomes
// "[x|b|#ff0000|-]"; the dash keeps a missing colour apart from black. The colour name holds no
// alpha, so a difference in alpha alone goes unnoticed.
std::string Describe(const std::vector<SRun>& runs)
{
    std::string out;
    const auto colour = [](const std::optional<QColor>& c) {
        return c ? c->name().toStdString() : std::string("-");
    };
    for (const SRun& run : runs)
        out += "[" + run.text.toStdString() + "|" + run.flags.toStdString() + "|" +
               colour(run.foreground) + "|" + colour(run.background) + "]";
    return out;
}

TEST(FormatRuns, CodedTextsToVisibleTextAndRuns)
{
    const QColor red = MircColor(4);
    const QColor blue = MircColor(12);
    const std::optional<QColor> none;
    // The literals are broken after a code because a \x escape takes every hex digit that follows:
    // "\x02b" in one piece would be the single character "+", not bold and then "b". A colour
    // number takes two digits at most, so 041x is colour 4 and the text "1x", and a comma belongs
    // to the code only if a digit follows it.
    const SRunsCase cases[] = {
        {"Plain", u"hello"_s, {{u"hello"_s, {}, none, none}}},
        {"Empty", QString(), {}},
        {"OnlyCodes",
         u"\x02\x03"
         "04\x0f"_s,
         {}},
        {"BoldOnAndOff",
         u"a\x02"
         "b\x02"
         "c"_s,
         {{u"a"_s, {}, none, none}, {u"b"_s, u"b"_s, none, none}, {u"c"_s, {}, none, none}}},
        {"Flags",
         u"\x1d"
         "i\x1f"
         "u\x1e"
         "s\x16"
         "r\x11"
         "m"_s,
         {{u"i"_s, u"i"_s, none, none},
          {u"u"_s, u"iu"_s, none, none},
          {u"s"_s, u"ius"_s, none, none},
          {u"r"_s, u"iusr"_s, none, none},
          {u"m"_s, u"iusrm"_s, none, none}}},
        {"ResetEndsAll",
         u"\x02\x1d\x03"
         "4,12x\x0fy"_s,
         {{u"x"_s, u"bi"_s, red, blue}, {u"y"_s, {}, none, none}}},
        {"ForegroundOnly",
         u"\x03"
         "4red"_s,
         {{u"red"_s, {}, red, none}}},
        {"TwoDigits",
         u"\x03"
         "04,12x"_s,
         {{u"x"_s, {}, red, blue}}},
        {"ThirdDigitIsText",
         u"\x03"
         "041x"_s,
         {{u"1x"_s, {}, red, none}}},
        {"CommaWithoutDigitIsText",
         u"\x03"
         "4,x"_s,
         {{u",x"_s, {}, red, none}}},
        {"BackgroundKeptByForeground",
         u"\x03"
         "4,12a\x03"
         "3b"_s,
         {{u"a"_s, {}, red, blue}, {u"b"_s, {}, MircColor(3), blue}}},
        {"AloneResetsColours",
         u"\x02\x03"
         "4,12a\x03"
         "b"_s,
         {{u"a"_s, u"b"_s, red, blue}, {u"b"_s, u"b"_s, none, none}}},
        {"NinetyNineIsDefault",
         u"\x03"
         "4,12a\x03"
         "99,99b"_s,
         {{u"a"_s, {}, red, blue}, {u"b"_s, {}, none, none}}},
        {"Extended",
         u"\x03"
         "52,98x"_s,
         {{u"x"_s, {}, QColor(0xff0000), QColor(0xffffff)}}},
        {"DigitsAfterBackgroundAreText",
         u"\x03"
         "1,2345"_s,
         {{u"45"_s, {}, MircColor(1), MircColor(23)}}},
        {"Hex",
         u"\x04"
         "FF8000,000080x"_s,
         {{u"x"_s, {}, QColor(0xff8000), QColor(0x000080)}}},
        {"HexForegroundOnly",
         u"\x04"
         "ff8000,x"_s,
         {{u",x"_s, {}, QColor(0xff8000), none}}},
        {"HexAloneResets",
         u"\x04"
         "ff8000a\x04"
         "b"_s,
         {{u"a"_s, {}, QColor(0xff8000), none}, {u"b"_s, {}, none, none}}},
        {"ShortHexResetsColoursAndIsText",
         u"\x03"
         "4a\x04"
         "12345g"_s,
         {{u"a"_s, {}, red, none}, {u"12345g"_s, {}, none, none}}},
        {"SameLookMerges",
         u"a\x02\x02"
         "b\x03\x03"
         "c"_s,
         {{u"abc"_s, {}, none, none}}},
    };
    for (const SRunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SFormattedText formatted = FormatRuns(c.coded);
        QString visible;
        // For "a", "b" and "c" this gives "abc", the input without its codes. A code left in the
        // text fails here even if the runs look right.
        for (const SRun& run : c.runs)
            visible += run.text;
        EXPECT_EQ(formatted.text, visible);
        EXPECT_EQ(Describe(Written(formatted)), Describe(c.runs));
    }
}

TEST(FormatRuns, Palette)
{
    // Samples both ends of the range 0 to 98 and the step from 15 to 16, where the extended
    // colours start.
    EXPECT_EQ(MircColor(0), QColor(Qt::white));
    EXPECT_EQ(MircColor(1), QColor(Qt::black));
    EXPECT_EQ(MircColor(4), QColor(0xff0000));
    EXPECT_EQ(MircColor(15), QColor(0xd2d2d2));
    EXPECT_EQ(MircColor(16), QColor(0x470000));
    EXPECT_EQ(MircColor(98), QColor(0xffffff));
    // 99 stands for the default colour in coded text, so it has no colour of its own. Like a
    // number below the range, it gives an invalid QColor.
    EXPECT_FALSE(MircColor(99).isValid());
    EXPECT_FALSE(MircColor(-1).isValid());
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. Equal colours give
// 1, black and white give 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The change names the direction in which the luminance must move; Same means that the very same
// colour comes back.
struct SReadableCase {
    const char* name;
    QColor colour;
    QColor background;
    enum { Same, Lighter, Darker } change;
};

TEST(FormatRuns, ReadableOnBackgrounds)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor grey(0x808080);
    // The grey cases show that the direction depends on both colours. Light grey on grey has a
    // contrast of about 2.6, just short of 3, and gets lighter, while white has about 3.9 and
    // stays.
    const SReadableCase cases[] = {
        {"BlackOnWhite", black, white, SReadableCase::Same},
        {"NavyOnWhite", MircColor(2), white, SReadableCase::Same},
        {"YellowOnWhite", MircColor(8), white, SReadableCase::Darker},
        {"LightGreyOnWhite", MircColor(15), white, SReadableCase::Darker},
        {"WhiteOnWhite", white, white, SReadableCase::Darker},
        {"YellowOnBlack", MircColor(8), black, SReadableCase::Same},
        {"NavyOnBlack", MircColor(2), black, SReadableCase::Lighter},
        {"BlackOnBlack", black, black, SReadableCase::Lighter},
        {"WhiteOnGrey", white, grey, SReadableCase::Same},
        {"BlackOnGrey", black, grey, SReadableCase::Same},
        {"LightGreyOnGrey", MircColor(15), grey, SReadableCase::Lighter},
        {"DarkGreyOnGrey", MircColor(92), grey, SReadableCase::Darker},
        {"GreyOnGrey", grey, grey, SReadableCase::Lighter},
    };
    for (const SReadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor readable = ReadableOn(c.colour, c.background);
        EXPECT_GE(Contrast(readable, c.background), 3.0);
        switch (c.change) {
        case SReadableCase::Same:
            EXPECT_EQ(readable, c.colour);
            break;
        case SReadableCase::Lighter:
            EXPECT_GT(Luminance(readable), Luminance(c.colour));
            break;
        case SReadableCase::Darker:
            EXPECT_LT(Luminance(readable), Luminance(c.colour));
            break;
        }
        // Changed no more than needed.
        if (c.change != SReadableCase::Same) {
            // The lower bound of 3.0 alone would also accept a jump to black, which on white gives
            // 21. The narrow upper bound makes sure that the colour stops soon after it becomes
            // readable.
            EXPECT_LT(Contrast(readable, c.background), 3.2);
        }
    }
}

} // namespace
