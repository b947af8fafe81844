#include "QtPrinters.h"
#include "WebAddress.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SFindCase {
    const char* name;
    QString line;
    QStringList addresses; // as they stand in the line
};

// Each address found must be the text it spans, and a web address.
QStringList Found(const QString& line)
{
    QStringList texts;
    for (const SWebAddressSpan& span : FindWebAddresses(line)) {
        const QString text = line.mid(span.start, span.length);
        EXPECT_TRUE(IsWebAddress(span.url)) << text.toStdString();
        EXPECT_EQ(span.url.toString().compare(text, Qt::CaseInsensitive), 0)
            << span.url.toString().toStdString() << " vs " << text.toStdString();
        texts << text;
    }
    return texts;
}

TEST(WebAddress, FoundInLines)
{
    const SFindCase cases[] = {
        {"Plain", u"see https://example.org/page for more"_s, {u"https://example.org/page"_s}},
        {"AtTheVeryEnd", u"look: http://example.org"_s, {u"http://example.org"_s}},
        {"WholeLine", u"https://example.org/a?b=c&d=e#f"_s, {u"https://example.org/a?b=c&d=e#f"_s}},
        {"SentenceFullStop", u"it is at https://example.org/x."_s, {u"https://example.org/x"_s}},
        {"SeveralMarks", u"really https://example.org/x?!..."_s, {u"https://example.org/x"_s}},
        {"CommaSemicolonColon",
         u"https://a.example/, https://b.example/; https://c.example:"_s,
         {u"https://a.example/"_s, u"https://b.example/"_s, u"https://c.example"_s}},
        {"Quote", u"'https://example.org/it's'"_s, {u"https://example.org/it's"_s}},
        {"InParentheses", u"(see https://example.org/x)."_s, {u"https://example.org/x"_s}},
        {"OwnParentheses",
         u"https://en.wikipedia.org/wiki/Foo_(bar)"_s,
         {u"https://en.wikipedia.org/wiki/Foo_(bar)"_s}},
        {"OwnParenthesesInParentheses",
         u"(https://en.wikipedia.org/wiki/Foo_(bar))"_s,
         {u"https://en.wikipedia.org/wiki/Foo_(bar)"_s}},
        {"AngleBrackets", u"<https://example.org/a>"_s, {u"https://example.org/a"_s}},
        {"DoubleQuotes", u"\"https://example.org/a\" said"_s, {u"https://example.org/a"_s}},
        {"Two",
         u"https://a.example/1 and http://b.example/2"_s,
         {u"https://a.example/1"_s, u"http://b.example/2"_s}},
        {"UppercaseScheme", u"HTTPS://Example.org/Path"_s, {u"HTTPS://Example.org/Path"_s}},
        {"ColourCodesAround",
         u"\x03"
         "04https://example.org/red\x03 and \x02http://example.org/b\x02"_s,
         {u"https://example.org/red"_s, u"http://example.org/b"_s}},
        {"Ftp", u"ftp://example.org/file"_s, {}},
        {"Javascript", u"javascript:alert(1) javascript://x.example/%0aalert(1)"_s, {}},
        {"File", u"file:///etc/passwd"_s, {}},
        {"PartOfAWord", u"xhttp://example.org"_s, {}},
        {"NoHost", u"https:// and http://."_s, {}},
        {"NoAddress", u"nothing to see here, http"_s, {}},
    };
    for (const SFindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(c.line), c.addresses);
    }
}

TEST(WebAddress, SpansArePositionsInTheLine)
{
    const QString line = u"a https://x.example/ b https://y.example/z."_s;
    const QList<SWebAddressSpan> spans = FindWebAddresses(line);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].start, 2);
    EXPECT_EQ(spans[0].length, 18);
    EXPECT_EQ(spans[1].start, 23);
    EXPECT_EQ(spans[1].length, 19);
    EXPECT_EQ(spans[1].url, QUrl(u"https://y.example/z"_s));
}

} // namespace
