/*
 * Checks how nicks are compared: how a server's case mapping token is read, whether a text
 * mentions a nick as a word of its own, and whether two nicks are the same under a mapping. The
 * mapping decides which characters count as equal, and so affects the latter two.
 */
#include "Mentions.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(Mentions, CaseMappingTokens)
{
    EXPECT_EQ(CaseMappingFromToken(u"ascii"), ECaseMapping::Ascii);
    EXPECT_EQ(CaseMappingFromToken(u"rfc1459"), ECaseMapping::Rfc1459);
    EXPECT_EQ(CaseMappingFromToken(u"strict-rfc1459"), ECaseMapping::StrictRfc1459);
    // An unknown or empty token falls back to Rfc1459, so there is a mapping whatever the server
    // names.
    EXPECT_EQ(CaseMappingFromToken(u"rfc7613"), ECaseMapping::Rfc1459);
    EXPECT_EQ(CaseMappingFromToken(u""), ECaseMapping::Rfc1459);
}

struct SMentionCase {
    const char* name;
    QString text;
    QString nick;
    ECaseMapping mapping;
    bool mentions;
};

TEST(Mentions, NickAsAWord)
{
    constexpr auto Rfc = ECaseMapping::Rfc1459;
    constexpr auto Strict = ECaseMapping::StrictRfc1459;
    constexpr auto Ascii = ECaseMapping::Ascii;
    // Formatting codes are skipped before word borders are judged: in "x, bold, bob" the x touches
    // bob, so it is no mention. Digits after a colour code belong to it, but in "4,bob" no digit
    // follows the comma, which is then text and a border. A failed hit does not end the search, as
    // "bobby and bob" shows. Literals are split after codes like \x02 because the b of bob would
    // otherwise be read as another hex digit.
    const SMentionCase cases[] = {
        {"Alone", u"bob"_s, u"bob"_s, Rfc, true},
        {"Addressed", u"bob: hi"_s, u"bob"_s, Rfc, true},
        {"InASentence", u"ask bob, he knows"_s, u"bob"_s, Rfc, true},
        {"AtTheEnd", u"thanks bob!"_s, u"bob"_s, Rfc, true},
        {"OtherCase", u"BOB: hi"_s, u"bob"_s, Ascii, true},
        {"PartOfAWord", u"bobby is here"_s, u"bob"_s, Rfc, false},
        {"EndOfAWord", u"kebob"_s, u"bob"_s, Rfc, false},
        {"FollowedByNickCharacters", u"bob_ bob- bob| bob1 bob^"_s, u"bob"_s, Rfc, false},
        {"PrecededByNickCharacters", u"[bob `bob {bob \\bob"_s, u"bob"_s, Rfc, false},
        {"SecondOccurrenceIsAWord", u"bobby and bob"_s, u"bob"_s, Rfc, true},
        {"NonAsciiLetterJoins", u"ébob"_s, u"bob"_s, Rfc, false},
        {"EmptyNick", u"anything"_s, QString(), Rfc, false},
        {"EmptyText", QString(), u"bob"_s, Rfc, false},
        {"Bold",
         u"\x02"
         "bob\x02: hi"_s,
         u"bob"_s, Rfc, true},
        {"Colour",
         u"\x03"
         "04,12bob\x03 hi"_s,
         u"bob"_s, Rfc, true},
        {"HexColour",
         u"\x04"
         "ff0000bob\x0f"_s,
         u"bob"_s, Rfc, true},
        {"CodesJoinAWord",
         u"x\x02"
         "bob"_s,
         u"bob"_s, Rfc, false},
        {"CommaAfterColourIsText",
         u"\x03"
         "4,bob"_s,
         u"bob"_s, Rfc, true},
        {"BracketsFold", u"hi {jim}|"_s, u"[JIM]\\"_s, Rfc, true},
        {"TildeFolds", u"hi a^b"_s, u"A~B"_s, Rfc, true},
        {"StrictTildeDoesNot", u"hi a^b"_s, u"A~B"_s, Strict, false},
        {"StrictBracketsFold", u"hi {jim}"_s, u"[JIM]"_s, Strict, true},
        {"AsciiBracketsDoNot", u"hi {jim}"_s, u"[JIM]"_s, Ascii, false},
        {"AsciiLettersOnly", u"hi [Jim]"_s, u"[JIM]"_s, Ascii, true},
        {"FirstTildeFolds", u"hi ^X"_s, u"~x"_s, Rfc, true},
        {"StrictFirstTildeDoesNot", u"hi ^X"_s, u"~x"_s, Strict, false},
        {"FirstBackslashFolds", u"hey |bot"_s, u"\\bot"_s, Rfc, true},
        {"OtherCaseFirstThenAWord", u"Bobby, bobcat and Bob"_s, u"bob"_s, Rfc, true},
        {"NeitherCaseIsAWord", u"Bobby, bobcat"_s, u"bob"_s, Rfc, false},
    };
    for (const SMentionCase& c : cases) {
        // Names the case in a failure; EXPECT_EQ lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MentionsNick(c.text, c.nick, c.mapping), c.mentions);
    }
}

TEST(Mentions, SameNickUnderTheMapping)
{
    EXPECT_TRUE(SameNick(u"Bob", u"bOB", ECaseMapping::Ascii));
    EXPECT_TRUE(SameNick(u"[a]~", u"{A}^", ECaseMapping::Rfc1459));
    // Strict folding pairs the brackets but not ~ with ^, so the last character alone makes these
    // differ.
    EXPECT_FALSE(SameNick(u"a~", u"A^", ECaseMapping::StrictRfc1459));
    EXPECT_FALSE(SameNick(u"[a]", u"{A}", ECaseMapping::Ascii));
    // The whole nick must match, not just a common beginning.
    EXPECT_FALSE(SameNick(u"bob", u"bobby", ECaseMapping::Rfc1459));
}

} // namespace
