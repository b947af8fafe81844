/*
 * Checks how one IRC server line is split into tags, sender, command, target and parameters. Two
 * tables of cases, one for whole lines and one for tagged lines, pass through SServerLine::Parse,
 * and each field of the result is compared with the expected one. The tag test also parses the
 * same line without its tags, to show that they leave the rest unchanged. Separate tests cover
 * looking up a tag and turning the command into a number.
 */
#include "QtPrinters.h"
#include "SServerLine.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The cases fill these fields by position, and most are QStrings, so swapping two fields here
// would still compile and quietly change what the cases mean. An expected {} matches an empty
// string as well as a null one.
struct SParseCase {
    const char* name;
    QString line;
    QString nick, user, host, command, target;
    QStringList params;
    QString paramText; // as shown where a reply is shown whole
};

// GoogleTest finds this through the type's namespace, so it has to stay beside SParseCase. A
// failure then prints the case name instead of the raw bytes of the struct.
void PrintTo(const SParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseTest : public ::testing::TestWithParam<SParseCase>
{
};

TEST_P(ParseTest, SplitsTheLine)
{
    const SParseCase& c = GetParam();
    const SServerLine parsed = SServerLine::Parse(c.line);
    // A prefix is split by its separators: u@h gives user and host but no nick, while n!u without
    // an @ gives the nick n and keeps the whole n!u as host. Without either separator, bob is a
    // nick and irc.example.org a host.
    EXPECT_EQ(parsed.source.Nick(), c.nick);
    EXPECT_EQ(parsed.source.User(), c.user);
    EXPECT_EQ(parsed.source.Host(), c.host);
    EXPECT_EQ(parsed.command, c.command);
    // Numerics alone move their first parameter into the target. In ":irc.srv 372 me :- motd" that
    // is me, whereas the #a of a PRIVMSG stays in the parameters; 001 with just ":Welcome" ends up
    // with no parameters at all.
    EXPECT_EQ(parsed.target, c.target);
    EXPECT_EQ(parsed.params, c.params);
    // The text is put together with single spaces between parameters, but the last one keeps its
    // own spaces and its colon if the line had one. Thus "#a  +o   bob  :x  y " becomes "#a +o bob
    // :x  y ".
    EXPECT_EQ(parsed.ParamText(), c.paramText);
}

// A colon starts the last parameter only where a parameter starts.
INSTANTIATE_TEST_SUITE_P(
    ServerLine, ParseTest,
    ::testing::Values(
        SParseCase{"FullPrefix",
                   u":bob!b@h.example PRIVMSG #a :hi :there"_s,
                   u"bob"_s,
                   u"b"_s,
                   u"h.example"_s,
                   u"PRIVMSG"_s,
                   {},
                   {u"#a"_s, u"hi :there"_s},
                   u"#a :hi :there"_s},
        SParseCase{"ServerName",
                   u":irc.example.org NOTICE * :hello"_s,
                   {},
                   {},
                   u"irc.example.org"_s,
                   u"NOTICE"_s,
                   {},
                   {u"*"_s, u"hello"_s},
                   u"* :hello"_s},
        SParseCase{"BareNick",
                   u":bob QUIT :bye"_s,
                   u"bob"_s,
                   {},
                   {},
                   u"QUIT"_s,
                   {},
                   {u"bye"_s},
                   u":bye"_s},
        SParseCase{
            "AtWithoutBang", u":u@h MODE x"_s, {}, u"u"_s, u"h"_s, u"MODE"_s, {}, {u"x"_s}, u"x"_s},
        SParseCase{"BangWithoutAt",
                   u":n!u MODE x"_s,
                   u"n"_s,
                   {},
                   u"n!u"_s,
                   u"MODE"_s,
                   {},
                   {u"x"_s},
                   u"x"_s},
        SParseCase{"NoPrefix", u"PING :srv"_s, {}, {}, {}, u"PING"_s, {}, {u"srv"_s}, u":srv"_s},
        SParseCase{"NumericLosesTarget",
                   u":irc.srv 372 me :- motd"_s,
                   {},
                   {},
                   u"irc.srv"_s,
                   u"372"_s,
                   u"me"_s,
                   {u"- motd"_s},
                   u":- motd"_s},
        SParseCase{"NumericTargetAsTrailing",
                   u":irc.srv 001 :Welcome"_s,
                   {},
                   {},
                   u"irc.srv"_s,
                   u"001"_s,
                   u"Welcome"_s,
                   {},
                   {}},
        SParseCase{"ColonInsideMiddleParameters",
                   u":irc.srv 311 me bob b 2001:db8::1 * :Bob B"_s,
                   {},
                   {},
                   u"irc.srv"_s,
                   u"311"_s,
                   u"me"_s,
                   {u"bob"_s, u"b"_s, u"2001:db8::1"_s, u"*"_s, u"Bob B"_s},
                   u"bob b 2001:db8::1 * :Bob B"_s},
        SParseCase{"LastParameterWithoutColon",
                   u":irc.srv 005 me A=b:c PREFIX=(ov)@+"_s,
                   {},
                   {},
                   u"irc.srv"_s,
                   u"005"_s,
                   u"me"_s,
                   {u"A=b:c"_s, u"PREFIX=(ov)@+"_s},
                   u"A=b:c PREFIX=(ov)@+"_s},
        SParseCase{"RunsOfSpaces",
                   u":op!o@h  MODE   #a  +o   bob  :x  y "_s,
                   u"op"_s,
                   u"o"_s,
                   u"h"_s,
                   u"MODE"_s,
                   {},
                   {u"#a"_s, u"+o"_s, u"bob"_s, u"x  y "_s},
                   u"#a +o bob :x  y "_s},
        SParseCase{"EmptyLastParameter",
                   u":bob!b@h TOPIC #a :"_s,
                   u"bob"_s,
                   u"b"_s,
                   u"h"_s,
                   u"TOPIC"_s,
                   {},
                   {u"#a"_s, QString()},
                   u"#a :"_s},
        SParseCase{"CommandWithoutParameters",
                   u":bob!b@h AWAY"_s,
                   u"bob"_s,
                   u"b"_s,
                   u"h"_s,
                   u"AWAY"_s,
                   {},
                   {},
                   {}},
        SParseCase{"EmptyLine", QString(), {}, {}, {}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

using STags = QList<std::pair<QString, QString>>;

struct STagCase {
    const char* name;
    QString line;
    // A list of pairs rather than a map, since the order of the tags is compared too and a key may
    // occur twice.
    STags tags;
    QString command;
    QStringList params;
};

void PrintTo(const STagCase& c, std::ostream* os)
{
    *os << c.name;
}

class TagTest : public ::testing::TestWithParam<STagCase>
{
};

// The tags come off the front; the rest of the line splits as it would alone.
TEST_P(TagTest, TakesTheTagsApart)
{
    const STagCase& c = GetParam();
    const SServerLine parsed = SServerLine::Parse(c.line);
    EXPECT_EQ(parsed.tags, c.tags);
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.params, c.params);
    // A line of tags alone has no space, so there is no rest to compare. In "@a=1   PING :srv" the
    // first space is at index 4, and trimming the remainder gives "PING :srv".
    if (const qsizetype space = c.line.indexOf(u' '); c.line.startsWith(u'@') && space > 0) {
        const SServerLine untagged = SServerLine::Parse(c.line.mid(space).trimmed());
        EXPECT_EQ(parsed.prefixText, untagged.prefixText);
        EXPECT_EQ(parsed.target, untagged.target);
    }
}

// Tags are split at ; before escapes are undone, so \: can put a ; inside a value, while in
// "b=\q\;c" the ; still ends b. A backslash before an unknown character is dropped, as is one at
// the end of a value, which leaves q for b. Nothing between two ; makes no tag.
INSTANTIATE_TEST_SUITE_P(
    ServerLine, TagTest,
    ::testing::Values(
        STagCase{"KeysWithAndWithoutValues",
                 u"@id=12;+draft/reply=ab;flag :bob!b@h PRIVMSG #a :hi"_s,
                 {{u"id"_s, u"12"_s}, {u"+draft/reply"_s, u"ab"_s}, {u"flag"_s, {}}},
                 u"PRIVMSG"_s,
                 {u"#a"_s, u"hi"_s}},
        STagCase{"Escapes",
                 u"@a=x\\:y\\sz\\\\w\\r\\n;b=\\q\\;c=end\\ PING :srv"_s,
                 {{u"a"_s, u"x;y z\\w\r\n"_s}, {u"b"_s, u"q"_s}, {u"c"_s, u"end"_s}},
                 u"PING"_s,
                 {u"srv"_s}},
        STagCase{"EmptyValueAndEmptyTags",
                 u"@a=;;b :srv 372 me :- motd"_s,
                 {{u"a"_s, {}}, {u"b"_s, {}}},
                 u"372"_s,
                 {u"- motd"_s}},
        STagCase{"ServerTime",
                 u"@time=2026-12-15T14:03:05.123Z :srv NOTICE me :x"_s,
                 {{u"time"_s, u"2026-12-15T14:03:05.123Z"_s}},
                 u"NOTICE"_s,
                 {u"me"_s, u"x"_s}},
        STagCase{"SeveralSpacesAfterTheTags",
                 u"@a=1   PING :srv"_s,
                 {{u"a"_s, u"1"_s}},
                 u"PING"_s,
                 {u"srv"_s}},
        STagCase{"TagsOnly", u"@a=1"_s, {{u"a"_s, u"1"_s}}, {}, {}},
        STagCase{"AtLaterIsNoTag", u":srv NOTICE @a=1 :x"_s, {}, u"NOTICE"_s, {u"@a=1"_s, u"x"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerLine, TagLooksUpTheFirstOfAKey)
{
    const SServerLine parsed = SServerLine::Parse(u"@k=1;flag;k=2 PING :s"_s);
    EXPECT_EQ(parsed.Tag(u"k"), u"1"_s);
    // Comparing with a string also shows that the tag was found: a tag without a value gives an
    // empty string, a missing tag gives no value.
    EXPECT_EQ(parsed.Tag(u"flag"), QString());
    EXPECT_FALSE(parsed.Tag(u"time").has_value());
}

TEST(ServerLine, NumbersFromTheFirstThreeCharacters)
{
    EXPECT_EQ(SServerLine::Parse(u":s 001 me :hi"_s).Number(), 1);
    // Characters are weighed by their distance from '0' without a check for digits: 'x' is 72
    // above it, so 4xx gives 400 + 720 + 72 = 1192.
    EXPECT_EQ(SServerLine::Parse(u":s 4xx me :hi"_s).Number(), 400 + ('x' - '0') * 11);
    // Being numeric does not promise a number: 42 has fewer than three characters, so callers have
    // to handle the missing value.
    EXPECT_FALSE(SServerLine::Parse(u":s 42 me :hi"_s).Number().has_value());
    EXPECT_TRUE(SServerLine::Parse(u":s 42 me :hi"_s).IsNumeric());
}

} // namespace
