/*
 * Checks the conversion between byte strings and QString for the code pages the program numbers.
 * Each row of the table goes through decoding, encoding and the decodability check, so it must be
 * a pair that maps exactly in both directions. Input that loses something on the way, such as
 * characters a page lacks or broken byte sequences, has its own tests after the table.
 */
#include "Codepage.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SRoundTrip {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int codepage;
    QByteArray bytes;
    QString text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SRoundTrip; without it a failure would print the row as raw bytes.
void PrintTo(const SRoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

class CodepageRoundTrip : public ::testing::TestWithParam<SRoundTrip>
{
};

TEST_P(CodepageRoundTrip, DecodesAndEncodesBack)
{
    const SRoundTrip& c = GetParam();
    EXPECT_EQ(DecodeFromCodepage(c.codepage, c.bytes), c.text);
    EXPECT_EQ(EncodeToCodepage(c.codepage, c.text), c.bytes);
    EXPECT_TRUE(IsDecodableIn(c.codepage, c.bytes));
}

// Symbol bytes from 0x20 up land at 0xF000 plus the byte, so 0x41 becomes U+F041, while control
// bytes keep their value. In the first UTF-7 row "+Jjo-" is the smiley and its closing dash is
// swallowed; the dash after it is text.
INSTANTIATE_TEST_SUITE_P(
    Codepages, CodepageRoundTrip,
    ::testing::Values(
        SRoundTrip{"Utf8", kCodepageUtf8, QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac"),
                   u"grüß €"_s},
        SRoundTrip{"Utf8Astral", kCodepageUtf8, QByteArray("\xf0\x9f\x98\x80"), u"\U0001F600"_s},
        SRoundTrip{"OemBoxDrawing", kCodepageOem, QByteArray("\xc9\xcd\xbb \x81"), u"╔═╗ ü"_s},
        SRoundTrip{"MacRoman", kCodepageMac, QByteArray("\x8a\xa5"), u"ä•"_s},
        SRoundTrip{"SymbolHighBytes", kCodepageSymbol, QByteArray("\x20\x41\xff"),
                   QString(QChar(0xF020)) + QChar(0xF041) + QChar(0xF0FF)},
        SRoundTrip{"SymbolControlBytes", kCodepageSymbol, QByteArray("\x01\x1f"), u"\x01\x1f"_s},
        SRoundTrip{"Utf7", kCodepageUtf7, QByteArray("Hi Mom -+Jjo--!"), u"Hi Mom -☺-!"_s},
        SRoundTrip{"Utf7Plus", kCodepageUtf7, QByteArray("1 +- 1"), u"1 + 1"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codepage, UnencodableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(EncodeToCodepage(kCodepageOem, u"a€b"_s), QByteArray("a?b"));
    // The emoji is two UTF-16 units in the QString but must give one question mark, not two.
    EXPECT_EQ(EncodeToCodepage(kCodepageMac, u"x\U0001F600y"_s), QByteArray("x?y"));
    // A plain letter has no place in the symbol page, which reaches only U+F0xx and the control
    // characters.
    EXPECT_EQ(EncodeToCodepage(kCodepageSymbol, u"A"_s), QByteArray("?"));
}

TEST(Codepage, InvalidBytesDecodeToReplacementCharacters)
{
    // The literal is split because "\xffb" would be read as one hex escape.
    EXPECT_EQ(DecodeFromCodepage(kCodepageUtf8, QByteArray("a\xff"
                                                           "b")),
              u"a\uFFFDb"_s);
    EXPECT_EQ(DecodeFromCodepage(kCodepageUtf7, QByteArray("a\x80")).left(1), u"a"_s);
}

TEST(Codepage, IsDecodableInFailsForACutMultiByteCharacter)
{
    EXPECT_TRUE(IsDecodableIn(kCodepageUtf8, QByteArray("caf\xc3\xa9")));
    // 0xC3 opens a two-byte character whose second byte is cut off.
    EXPECT_FALSE(IsDecodableIn(kCodepageUtf8, QByteArray("caf\xc3")));
    EXPECT_FALSE(IsDecodableIn(kCodepageUtf8, QByteArray("\xe2\x82")));
    EXPECT_FALSE(IsDecodableIn(kCodepageUtf8, QByteArray("bad \xff byte")));
    // Only the bytes before the first zero byte count.
    EXPECT_TRUE(IsDecodableIn(kCodepageUtf8, QByteArray("ok\0\xc3", 4)));
    // A single-byte code page decodes every byte to one character.
    EXPECT_TRUE(IsDecodableIn(kCodepageOem, QByteArray("\x80\xff")));
}

TEST(Codepage, AnsiFollowsTheLocaleAndIsUtf8ForPlainAscii)
{
    const QByteArray name = AnsiCharsetName();
    EXPECT_FALSE(name.isEmpty());
    if (name == "UTF-8") {
        EXPECT_EQ(DecodeFromCodepage(kCodepageAnsi, QByteArray("\xc3\xa9")), u"é"_s);
    }
    EXPECT_EQ(EncodeToCodepage(kCodepageAnsi, u"plain ascii"_s), QByteArray("plain ascii"));
}

} // namespace
