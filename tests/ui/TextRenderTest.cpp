/*
 * Checks the helpers that turn a stored line into drawn text: removing control codes, putting the
 * time in front, making the font and colour, and breaking words too wide for the view. The word
 * breaking tests measure with a real font, so they build their words by width and assert what fits
 * before relying on it. A slow reference search then repeats the breaking on varied texts and
 * widths, and both must agree after every call.
 */
#include "TextRender.h"

#include "CSettings.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SStripCase {
    const char* name;
    QString in;
    QString out;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const SStripCase& param, std::ostream* out)
{
    *out << param.name;
}

class TextRenderStripControlCodes : public ::testing::TestWithParam<SStripCase>
{
};

TEST_P(TextRenderStripControlCodes, RemovesTheRecognisedCodes)
{
    QString text = GetParam().in;
    StripControlCodes(text);
    EXPECT_EQ(text, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRenderStripControlCodes,
    ::testing::Values(
        SStripCase{"TwoBoldInARow", u"\u0002\u0002word"_s, u"word"_s},
        SStripCase{"BoldUnderlineAround", u"a\u001fb\u0002c\u001f"_s, u"abc"_s},
        SStripCase{"BoldThenColour", u"\u0002\u000304word"_s, u"word"_s},
        SStripCase{"ForegroundAndBackground", u"\u000304,12word"_s, u"word"_s},
        SStripCase{"TwoDigitsThenOne", u"\u000312,3x"_s, u"x"_s},
        SStripCase{"OneDigitThenTwo", u"\u00031,23x"_s, u"x"_s},
        SStripCase{"OneAndOne", u"\u00031,2x"_s, u"x"_s},
        SStripCase{"ThreeDigitsLeaveTheLast", u"\u0003123"_s, u"3"_s},
        SStripCase{"SecondCommaStays", u"\u00031,2,3"_s, u",3"_s},
        SStripCase{"CommaWithoutBackgroundStays", u"\u000312,word"_s, u",word"_s},
        SStripCase{"LetterAfterCode", u"\u0003word"_s, u"word"_s},
        SStripCase{"DigitsAtTheEnd", u"line\u000304"_s, u"line"_s},
        SStripCase{"CodeAtTheEnd", u"line\u0003"_s, u"line"_s},
        // The pattern with five characters is skipped when only four remain.
        SStripCase{"ShortTail", u"\u000312,3"_s, u""_s},
        SStripCase{"ScanGoesOnAtTheSamePlace", u"\u0003\u00031\u0002\u00032x"_s, u"x"_s},
        SStripCase{"OtherControlsStay", u"a\u0016b\u000fc\u0001"_s, u"a\u0016b\u000fc\u0001"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextRender, DisplayTextStartsWithTheLineTimeWhenOn)
{
    theSettings.Timestamps = 1;
    EXPECT_EQ(GetDisplayText(QTime(9, 5, 7), u"hi"_s), u"[09:05:07] hi"_s);
    // An empty line still gets its time and the space after it.
    EXPECT_EQ(GetDisplayText(QTime(23, 59, 58), u""_s), u"[23:59:58] "_s);
    theSettings.Timestamps = 0;
    EXPECT_EQ(GetDisplayText(QTime(9, 5, 7), u"hi"_s), u"hi"_s);
}

TEST(TextRender, SettingFontFaceCutSizeInPixelsNormalWeight)
{
    // Of the 40 letters the face name keeps 31; the size and style must not suffer from the cut.
    const QFont font = MakeSettingFont(QString(40, u'F'), 11);
    EXPECT_EQ(font.family(), QString(31, u'F'));
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
}

TEST(TextRender, SettingFontWithoutASizeHasTheFacesDefaultSize)
{
    // An emptied size field stores 0. The face then has the size any text of
    // the program has by default, not one pixel.
    QFont standard;
    standard.setFamily(u"Tahoma"_s);
    // Height of the wrong result, a font one pixel high, for the comparison at the end of the
    // loop.
    const int onePixelHeight = QFontMetrics(MakeSettingFont(u"Tahoma"_s, 1)).height();
    for (const int size : {0, -1, -11}) {
        const QFont font = MakeSettingFont(u"Tahoma"_s, size);
        EXPECT_EQ(font.pixelSize(), standard.pixelSize()) << size;
        EXPECT_EQ(font.pointSizeF(), standard.pointSizeF()) << size;
        EXPECT_EQ(QFontMetrics(font).height(), QFontMetrics(standard).height()) << size;
        EXPECT_GT(QFontMetrics(font).height(), onePixelHeight + 5) << size;
    }
}

TEST(TextRender, ColorRefHasRedInTheLowestByte)
{
    EXPECT_EQ(ToQColor(MakeColor(128, 0, 64)), QColor(128, 0, 64));
    // The bits from 16 to 23 hold ff here, and they are blue; red sits in the bits from 0 to 7.
    EXPECT_EQ(ToQColor(0x00ff0000), QColor(0, 0, 255));
}

class TextRenderBreakLongWord : public ::testing::Test
{
protected:
    // The text view's rectangle: a view 240 pixels wide.
    const QRect m_view{0, 0, 240, 320};
    // Letter widths depend on the fonts installed, which is why the tests below measure instead of
    // counting letters.
    const QFontMetrics m_metrics{MakeSettingFont(u"Tahoma"_s, 11)};

    bool Fits(const QString& text) const
    {
        // Word wrap breaks at spaces and the like, so a word too wide for a row sticks out past
        // the right edge. The right edge counts as inside: 239 for this view.
        return m_metrics.boundingRect(m_view, Qt::TextWordWrap, text).right() <= m_view.right();
    }

    // As the text view does at every draw.
    int BreakRepeatedly(QString& text) const
    {
        int calls = 0;
        // Counts the breaks made, not the last call that made none. A result of 21 means the limit
        // ended the loop and the text may still be too wide.
        while (calls < 21 && BreakLongWord(text, m_view, m_metrics))
            ++calls;
        return calls;
    }

    // Letters until the word is at least width pixels wide.
    QString Letters(int width, int offset = 0) const
    {
        QString word;
        // The word may pass width by part of its last letter. The offset turns the alphabet, so
        // Letters(60) begins with a and Letters(110, 10) with k, which keeps joined parts
        // distinct.
        while (m_metrics.horizontalAdvance(word) < width)
            word += QChar(char16_t(u'a' + (offset + word.size()) % 26));
        return word;
    }
};

TEST_F(TextRenderBreakLongWord, TextThatFitsStaysUnchanged)
{
    QString text = u"a few short words, wrapped only at their spaces"_s;
    const QString before = text;
    EXPECT_FALSE(BreakLongWord(text, m_view, m_metrics));
    EXPECT_EQ(text, before);
}

TEST_F(TextRenderBreakLongWord, WordExactlyAsWideAsTheViewFits)
{
    const QString word = Letters(100);
    const int width =
        m_metrics.boundingRect(QRect(0, 0, 1000, 100), Qt::TextWordWrap, word).width();
    QString text = word;
    // The rectangle starts at x = 7, so the limit has to be its right edge and not its width.
    EXPECT_FALSE(BreakLongWord(text, QRect(7, 3, width, 100), m_metrics));
    EXPECT_TRUE(BreakLongWord(text, QRect(7, 3, width - 1, 100), m_metrics));
    // One pixel less costs the word its last letter, which moves behind the space.
    EXPECT_EQ(text, word.left(word.size() - 1) + u' ' + word.back());
}

TEST_F(TextRenderBreakLongWord, LongWordBecomesFullRowsThatFit)
{
    QString word;
    // M and W are added to the alphabet as wide letters, so the rows do not all hold the same
    // number of letters.
    for (int i = 0; i < 300; ++i)
        word += QChar(u"abcdefghijklmnopqrstuvwxyzMW"[i % 28]);
    QString text = word;
    const int calls = BreakRepeatedly(text);

    EXPECT_GT(calls, 1);
    EXPECT_LT(calls, 21);
    EXPECT_TRUE(Fits(text));
    EXPECT_EQ(QString(text).remove(u' '), word);
    const QStringList rows = text.split(u' ');
    // Each call puts in one space, so n calls leave n + 1 rows.
    EXPECT_EQ(rows.size(), calls + 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        EXPECT_LE(m_metrics.horizontalAdvance(rows[r]), m_view.width()) << r;
        // A row is full: its next letter would not have fitted beside it.
        if (r + 1 < rows.size()) {
            EXPECT_FALSE(Fits(rows[r] + rows[r + 1].front())) << r;
        }
    }
}

TEST_F(TextRenderBreakLongWord, BreaksBeforeTheRightmostFullStopThatFits)
{
    const QString a = Letters(60);
    const QString b = Letters(110, 10);
    const QString c = Letters(100, 15);
    // These two conditions make the second full stop the rightmost usable place, whatever font is
    // in use.
    ASSERT_TRUE(Fits(a + u'.' + b));
    ASSERT_FALSE(Fits(a + u'.' + b + u'.' + c));

    QString text = a + u'.' + b + u'.' + c;
    EXPECT_TRUE(BreakLongWord(text, m_view, m_metrics));
    // The space goes before the full stop, which then begins the next row.
    EXPECT_EQ(text, a + u'.' + b + u" ."_s + c);

    // The rightmost full stop whose beginning is too wide is passed over.
    const QString wide = Letters(200, 10);
    ASSERT_FALSE(Fits(a + u'.' + wide));
    text = a + u'.' + wide + u'.' + c;
    EXPECT_TRUE(BreakLongWord(text, m_view, m_metrics));
    EXPECT_EQ(text, a + u" ."_s + wide + u'.' + c);
}

TEST_F(TextRenderBreakLongWord, SymbolsBeforeTheLastWordAreNotUsed)
{
    // The search for a symbol ends at the space before the last word.
    const QString word = Letters(300);
    QString text = u"x.y "_s + word;
    EXPECT_TRUE(BreakLongWord(text, m_view, m_metrics));
    // A break at the full stop would have given "x .y"; five letters still joined to the start
    // show that the long word itself was cut.
    EXPECT_TRUE(text.startsWith(u"x.y "_s + word.left(5)));
    EXPECT_EQ(QString(text).remove(u' '), u"x.y"_s + word);
}

TEST_F(TextRenderBreakLongWord, ViewNarrowerThanACharacterGetsASpaceInFront)
{
    QString text = u"WWW"_s;
    EXPECT_TRUE(BreakLongWord(text, QRect(0, 0, 2, 50), m_metrics));
    // Not even one W fits in two pixels, so the place found is the very beginning.
    EXPECT_EQ(text, u" WWW"_s);
}

TEST_F(TextRenderBreakLongWord, NeverSplitsASurrogatePair)
{
    QString text;
    // U+1D400 takes two UTF-16 units, so a turn adds three units and a break by plain index could
    // fall inside the pair.
    for (int i = 0; i < 80; ++i)
        text += u"\U0001D400a"_s;
    const QString before = text;
    EXPECT_GT(BreakRepeatedly(text), 0);
    EXPECT_EQ(QString(text).remove(u' '), before);
    // A space put inside a pair would leave a high surrogate without its low one after it.
    for (qsizetype i = 1; i < text.size(); ++i)
        EXPECT_FALSE(text.at(i - 1).isHighSurrogate() && !text.at(i).isLowSurrogate()) << i;
}

// The break found by walking back from the end of the text, one
// measurement a place: what the search must find, in any text.
class LinearBreak
{
public:
    // Looks first for a symbol in the last word, then for any place at all, and takes the
    // rightmost one whose text before it fits. It puts in one space a call and returns false, with
    // the text unchanged, when the text fits already.
    static bool Break(QString& text, const QRect& rect, const QFontMetrics& metrics)
    {
        if (Fits(text, rect, metrics))
            return false;
        for (qsizetype i = text.size() - 1; i >= 1; --i) {
            const QChar c = text.at(i);
            if (c.isSpace())
                break;
            // Letters and digits are no symbols, a place right after a space would gain nothing,
            // and a surrogate pair stays whole.
            if (c.isLetterOrNumber() || text.at(i - 1).isSpace() || Inside(text, i))
                continue;
            if (Fits(QStringView(text).left(i), rect, metrics)) {
                text.insert(i, u' ');
                return true;
            }
        }
        // Going down to 0 tries the empty beginning too, which is how a space comes to stand in
        // front of a text when no character fits.
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (!Inside(text, i) && Fits(QStringView(text).left(i), rect, metrics)) {
                text.insert(i, u' ');
                return true;
            }
        }
        return false;
    }

private:
    static bool Fits(QStringView text, const QRect& rect, const QFontMetrics& metrics)
    {
        const QRect area(rect.left(), 0, rect.width(), rect.bottom());
        return metrics.boundingRect(area, Qt::TextWordWrap, text.toString()).right() <=
               rect.right();
    }
    static bool Inside(const QString& text, qsizetype i)
    {
        return i > 0 && i < text.size() && text.at(i).isLowSurrogate() &&
               text.at(i - 1).isHighSurrogate();
    }
};

TEST_F(TextRenderBreakLongWord, SameBreaksAsAWalkFromTheEnd)
{
    const QString texts[] = {
        u"<bob> "_s + Letters(700),
        u"see http://example.org/a/very/long/path/to/somewhere?x=1&y=2#frag and more"_s,
        u"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.0.1.2.3.4.5.6.7.8.9"_s,
        u"short words only, nothing to break here at all"_s,
        QString(120, u'W') + u"---"_s + QString(90, u'i'),
        u"\U0001D400\U0001D401\U0001D402x"_s.repeated(40),
        u"  "_s + Letters(400, 3) + u" tail"_s,
        u"\u4E2D\u6587\u5B57"_s.repeated(60),
    };
    // At width 1 nothing fits, at 600 some texts need no break; the view starts at x = 3 so that
    // its right edge and its width differ.
    for (const int width : {1, 9, 40, 97, 240, 600}) {
        const QRect view(3, 0, width, 300);
        for (const QString& original : texts) {
            QString searched = original;
            QString walked = original;
            for (int call = 0; call < 21; ++call) {
                const bool brokeWalking = LinearBreak::Break(walked, view, m_metrics);
                ASSERT_EQ(BreakLongWord(searched, view, m_metrics), brokeWalking)
                    << width << " " << original.left(20).toStdString() << " call " << call;
                // Both copies change side by side, so a difference shows at the first call that
                // makes it.
                ASSERT_EQ(searched, walked);
                if (!brokeWalking)
                    break;
            }
        }
    }
}

} // namespace
