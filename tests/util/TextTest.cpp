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
    EXPECT_FALSE(TextEqualsNoCase(u"#a@"_s, u"#A`"_s));
    EXPECT_FALSE(TextEqualsNoCase(u"Status"_s, u"#flood"_s));
    EXPECT_LT(CompareNoCase(u"debug"_s, u"Status"_s), 0);
    EXPECT_GT(CompareNoCase(u"#b"_s, u"#A"_s), 0);
    EXPECT_EQ(CompareNoCase(u"Query"_s, u"qUERY"_s), 0);
}

struct SVersionCase {
    const char* buildDate;
    const char* version;
};

TEST(VersionString, FromBuildDate)
{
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
    EXPECT_TRUE(
        QRegularExpression(u"^\\d{4}\\.\\d{2}\\.\\d{2}$"_s).match(VersionString()).hasMatch())
        << VersionString().toStdString();
}

} // namespace
