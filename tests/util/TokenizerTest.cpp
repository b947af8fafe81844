/*
 * Fixes how CTokenizer splits text at a delimiter, where a run of delimiters counts as one.
 * GetToken, Collapse, CountDelimiters and GetRest follow that rule, while GetAfter returns the
 * text as it was written. Runs at either end are shortened but not trimmed, and this shifts the
 * token numbers.
 */
#include "CTokenizer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct STokenCase {
    const char* name;
    QString text;
    int n;
    QString token;
};

// Lives in the same namespace as STokenCase, where GoogleTest's lookup finds it.
void PrintTo(const STokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TokenTest : public ::testing::TestWithParam<STokenCase>
{
};

TEST_P(TokenTest, GetToken)
{
    EXPECT_EQ(CTokenizer(GetParam().text).GetToken(u' ', GetParam().n), GetParam().token);
}

// Tokens count from 0. Two leading blanks collapse to one, which leaves an empty token 0 and makes
// a token 1. A text without the delimiter comes back whole for 0, 5 and -3 alike, whereas a number
// out of range gives an empty string once there is a delimiter.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenTest,
    ::testing::Values(STokenCase{"First", u"PRIVMSG #a :hi there"_s, 0, u"PRIVMSG"_s},
                      STokenCase{"Middle", u"PRIVMSG #a :hi there"_s, 2, u":hi"_s},
                      STokenCase{"Last", u"PRIVMSG #a :hi there"_s, 3, u"there"_s},
                      STokenCase{"PastTheEnd", u"PRIVMSG #a :hi there"_s, 4, QString()},
                      STokenCase{"Negative", u"a b"_s, -1, QString()},
                      STokenCase{"RunsCountAsOne", u"a   b    c"_s, 2, u"c"_s},
                      STokenCase{"LeadingDelimiterGivesEmptyFirst", u"  a b"_s, 0, QString()},
                      STokenCase{"LeadingDelimiterShifts", u"  a b"_s, 1, u"a"_s},
                      STokenCase{"TrailingDelimiterGivesEmptyLast", u"a b  "_s, 2, QString()},
                      STokenCase{"NoDelimiterWholeTextAtZero", u"word"_s, 0, u"word"_s},
                      STokenCase{"NoDelimiterWholeTextAtFive", u"word"_s, 5, u"word"_s},
                      STokenCase{"NoDelimiterWholeTextNegative", u"word"_s, -3, u"word"_s},
                      STokenCase{"EmptyText", QString(), 0, QString()},
                      STokenCase{"OnlyDelimiters", u"   "_s, 0, QString()},
                      STokenCase{"OnlyDelimitersOutOfRange", u"   "_s, 2, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tokenizer, CollapseReducesEveryRunToOne)
{
    EXPECT_EQ(CTokenizer(u"  a    b c  "_s).Collapse(u' '), u" a b c "_s);
    EXPECT_EQ(CTokenizer(u"a==b===c"_s).Collapse(u'='), u"a=b=c"_s);
    EXPECT_EQ(CTokenizer(u"abc"_s).Collapse(u' '), u"abc"_s);
}

TEST(Tokenizer, CountDelimitersCountsCollapsedRuns)
{
    EXPECT_EQ(CTokenizer(u"a  b c"_s).CountDelimiters(u' '), 2);
    // The blanks at both ends count, though no text lies beyond them.
    EXPECT_EQ(CTokenizer(u" a "_s).CountDelimiters(u' '), 2);
    EXPECT_EQ(CTokenizer(u"abc"_s).CountDelimiters(u' '), 0);
    EXPECT_EQ(CTokenizer(QString()).CountDelimiters(u' '), 0);
}

TEST(Tokenizer, GetRestIsCollapsedTextAfterFirstDelimiter)
{
    EXPECT_EQ(CTokenizer(u"join   #a   key"_s).GetRest(u' '), u"#a key"_s);
    // The leading run is itself the first delimiter, so all the text after it is the rest.
    EXPECT_EQ(CTokenizer(u"  lead"_s).GetRest(u' '), u"lead"_s);
    EXPECT_EQ(CTokenizer(u"word"_s).GetRest(u' '), QString());
    EXPECT_EQ(CTokenizer(u"word   "_s).GetRest(u' '), QString());
}

TEST(Tokenizer, GetAfterKeepsTheUncollapsedText)
{
    const CTokenizer line(u":nick!u@h PRIVMSG #a :two  spaces :and colon"_s);
    // The search stops at the colon in front, so the later colons remain part of the result.
    EXPECT_EQ(line.GetAfter(u':'), u"nick!u@h PRIVMSG #a :two  spaces :and colon"_s);
    // Both blanks between the words survive; GetRest would have merged them.
    EXPECT_EQ(CTokenizer(u"PRIVMSG #a :two  spaces"_s).GetAfter(u':'), u"two  spaces"_s);
    EXPECT_EQ(CTokenizer(u"no colon"_s).GetAfter(u':'), QString());
    EXPECT_EQ(CTokenizer(u"ends:"_s).GetAfter(u':'), QString());
}

} // namespace
