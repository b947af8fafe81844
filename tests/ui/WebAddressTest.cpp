/*
 * Checks which parts of a chat line are taken as web addresses and how an address is written out
 * for the user. FindWebAddresses() turns a line into spans, each with a start, a length and a
 * QUrl; Found() cuts the spanned text back out of the line and compares it with that QUrl.
 * ShownWebAddress() then turns the QUrl of a span into the displayed text.
 */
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
    // "a " puts the first address at 2, and its 18 characters end at 20; " b " takes three more,
    // so the second starts at 23. Its length of 19 leaves out the closing full stop.
    const QString line = u"a https://x.example/ b https://y.example/z."_s;
    const QList<SWebAddressSpan> spans = FindWebAddresses(line);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].start, 2);
    EXPECT_EQ(spans[0].length, 18);
    EXPECT_EQ(spans[1].start, 23);
    EXPECT_EQ(spans[1].length, 19);
    EXPECT_EQ(spans[1].url, QUrl(u"https://y.example/z"_s));
}

// The menu names an address as it really is: a look-alike host (one label
// mixing scripts) in its xn-- form, a name in one language's letters as
// they are, and a direction override as a visible mark, never applied.
TEST(WebAddress, ShownAsItReallyIs)
{
    struct SCase {
        const char* name;
        QString address;
        QString shown;
    };
    // One Cyrillic or Greek letter among Latin ones is enough for the xn-- form, whereas Han,
    // Katakana and Latin together in one label stay as written. An address typed in xn-- form must
    // not be turned back into its look-alike. Direction marks in a path or query appear as their
    // code point in brackets.
    const SCase cases[] = {
        {"Ascii", u"https://example.org/a?b=1"_s, u"https://example.org/a?b=1"_s},
        {"CyrillicA", u"https://\u0430pple.com/"_s, u"https://xn--pple-43d.com/"_s},
        {"AlreadyAce", u"https://xn--pple-43d.com/"_s, u"https://xn--pple-43d.com/"_s},
        {"OneScript", u"https://b\u00fccher.example/"_s, u"https://b\u00fccher.example/"_s},
        {"JapaneseMix", u"https://\u6771\u4eac\u30bfabc.jp/"_s,
         u"https://\u6771\u4eac\u30bfabc.jp/"_s},
        {"GreekInLatin", u"https://faceb\u03bfok.com/"_s, u"https://xn--facebok-dpf.com/"_s},
        {"OverrideInPath", u"https://example.org/\u202egpj.exe"_s,
         u"https://example.org/[U+202E]gpj.exe"_s},
        {"IsolateInQuery", u"https://example.org/?q=\u2067x"_s,
         u"https://example.org/?q=[U+2067]x"_s},
        {"PortAndUser", u"http://me@example.org:8080/x"_s, u"http://me@example.org:8080/x"_s},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SWebAddressSpan> spans = FindWebAddresses(c.address);
        // The next line reads spans[0], so the test has to stop here if nothing was found.
        ASSERT_EQ(spans.size(), 1);
        EXPECT_EQ(ShownWebAddress(spans[0].url), c.shown);
    }
}

// A run of ")" after an address is taken in one pass: each was counted
// anew before, and 60 000 of them took seconds on every right click.
TEST(WebAddress, LongRunOfClosingMarksIsOnePass)
{
    // The second address stands behind the run to show that the search goes on after it and still
    // keeps a ")" that has its own "(".
    const QString line =
        u"see http://x/"_s + QString(60000, u')') + u" and https://y.example/(a)"_s;
    const QList<SWebAddressSpan> spans = FindWebAddresses(line);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].length, 9);
    EXPECT_EQ(line.mid(spans[1].start, spans[1].length), u"https://y.example/(a)"_s);
}

} // namespace
