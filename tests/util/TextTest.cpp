/*
 * Fixes how texts compare, exactly and ignoring case, and how a build date becomes a version.
 * Chosen pairs settle single rules; 20000 generated pairs then hold both case-blind functions to
 * QString's own comparison.
 */
#include "TextCompare.h"
#include "VersionString.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TextCompare, ExactAndIgnoringCase)
{
    EXPECT_TRUE(TextEquals(u"Nick"_s, u"Nick"_s));
    EXPECT_FALSE(TextEquals(u"Nick"_s, u"nick"_s));
    EXPECT_TRUE(TextEqualsNoCase(u"#Linux"_s, u"#LINUX"_s));
    EXPECT_TRUE(TextEqualsNoCase(u"Ärger"_s, u"äRGER"_s)); // beyond ASCII
    EXPECT_TRUE(TextEqualsNoCase(u"ΣΟΦΙΑ"_s, u"σοφια"_s));
    EXPECT_FALSE(TextEqualsNoCase(u"[a]"_s, u"{a}"_s));             // no IRC-specific folding
    EXPECT_TRUE(TextEqualsNoCase(u"#\u212Aelvin"_s, u"#kELVIN"_s)); // Kelvin sign folds to k
    // These signs lie 32 apart in ASCII, just like a letter and its other case, so folding without
    // a check for letters would make them equal.
    EXPECT_FALSE(TextEqualsNoCase(u"#a@"_s, u"#A`"_s));
    EXPECT_FALSE(TextEqualsNoCase(u"Status"_s, u"#flood"_s));
    EXPECT_LT(CompareNoCase(u"debug"_s, u"Status"_s), 0);
    EXPECT_GT(CompareNoCase(u"#b"_s, u"#A"_s), 0);
    EXPECT_EQ(CompareNoCase(u"Query"_s, u"qUERY"_s), 0);
}

// Sorting and lookups must agree with the Unicode comparison on every pair,
// ASCII fast path or not.
TEST(TextCompare, OrderMatchesTheUnicodeComparison)
{
    // Includes the ASCII neighbours of the letter ranges, and characters that take two UTF-16 code
    // units, with U+10400 and U+10428 as a case pair. The empty piece gives texts of unequal
    // length.
    const QStringList pieces{u"a"_s,      u"A"_s,          u"z"_s,          u"Z"_s,
                             u"["_s,      u"{"_s,          u"_"_s,          u"`"_s,
                             u"@"_s,      u"0"_s,          u"\u00C4"_s,     u"\u00E4"_s,
                             u"\u212A"_s, u"k"_s,          u"\U0001F600"_s, u"\u03A3"_s,
                             u"\u03C3"_s, u"\U00010400"_s, u"\U00010428"_s, u""_s};
    // The fixed seed makes a failing pair come up again in the next run.
    quint32 seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // The two comparisons need to agree only in sign, not in size.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int round = 0; round < 20000; ++round) {
        QString a, b;
        const int length = static_cast<int>(next() % 5);
        for (int i = 0; i < length; ++i) {
            const QString piece = pieces.at(next() % pieces.size());
            a += piece;
            // Mostly repeats the piece of a; independent texts would nearly all differ at the
            // start and leave later positions untested.
            b += next() % 3 == 0 ? pieces.at(next() % pieces.size()) : piece;
        }
        ASSERT_EQ(sign(CompareNoCase(a, b)), sign(a.compare(b, Qt::CaseInsensitive)))
            << a.toStdString() << " / " << b.toStdString();
        ASSERT_EQ(TextEqualsNoCase(a, b), a.compare(b, Qt::CaseInsensitive) == 0)
            << a.toStdString() << " / " << b.toStdString();
    }
}

struct SVersionCase {
    const char* buildDate;
    const char* version;
};

TEST(VersionString, FromBuildDate)
{
    // The compiler's date pads a one-digit day with a blank, which must become a zero. An unknown
    // month gives 00.
    const SVersionCase cases[] =
        {
            {"Dec 28 2008", "2008.12.28"}, {"Jan  5 2027", "2027.01.05"},
            {"Sep 30 1999", "1999.09.30"}, {"Foo 12 2020", "2020.00.12"},
            {"dec 28 2008", "2008.00.28"}, // month names compare with their case
        };
    for (const SVersionCase& c : cases)
        EXPECT_EQ(VersionFromBuildDate(c.buildDate), QString::fromLatin1(c.version)) << c.buildDate;
}

TEST(VersionString, OfThisBuildHasTheVersionForm)
{
    // Only the form can be checked, as the value changes with the day of the build.
    EXPECT_TRUE(
        QRegularExpression(u"^\\d{4}\\.\\d{2}\\.\\d{2}$"_s).match(VersionString()).hasMatch())
        << VersionString().toStdString();
}

} // namespace
