/*
 * Converts text between QString and the bytes of a chosen code page, in both directions. The
 * public functions switch on the page number: UTF-8 goes through Qt, single-byte sets through
 * lookup tables or plain arithmetic, and the rest through iconv or the UTF-7 encoder written here.
 * The tables and the locale's character set are worked out on first use and kept in function-local
 * statics, so later calls only read them. IsDecodableIn runs both directions in turn, so a change
 * to either one can change which bytes it accepts.
 */
#include "Codepage.h"

#include <QHash>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Naming the byte order keeps iconv from writing a byte order mark, which would make one decoded
// byte two units long and fail the size checks below.
constexpr const char* kUtf16Name = "UTF-16LE";
#else
constexpr const char* kUtf16Name = "UTF-16BE";
#endif

// A single-byte character set as two tables, built once through iconv so
// that the hot path of a line needs no conversion descriptor.
struct SSingleByteTable {
    // Indexed by the byte value, 0 to 255; a byte without a character holds U+FFFD.
    std::array<char16_t, 256> decode{};
    // U+FFFD is never a key, so it encodes as "?" like a character the set lacks.
    QHash<char16_t, char> encode;
};

// Converts with iconv; returns false when the descriptor cannot be opened.
// Invalid input becomes U+FFFD (decoding) or "?" (encoding), so no byte or
// character is silently dropped.
bool IconvDecode(const char* charset, const QByteArray& bytes, QString* out)
{
    iconv_t cd = iconv_open(kUtf16Name, charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QString result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    std::size_t inLeft = static_cast<std::size_t>(bytes.size());
    std::array<char16_t, 512> buffer;
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer.data());
        std::size_t outLeft = sizeof(buffer);
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int error = errno;
        // iconv stops at the first problem but keeps what it converted before it, so this output
        // counts even when rc reports an error. With three units written, outLeft is 1018 and
        // (1024 - 1018) / 2 gives 3.
        result.append(reinterpret_cast<const QChar*>(buffer.data()),
                      static_cast<qsizetype>((sizeof(buffer) - outLeft) / sizeof(char16_t)));
        if (rc != static_cast<std::size_t>(-1))
            break;
        // A full buffer is not bad input: in and inLeft have already moved past the converted
        // part, and the next round goes on from there.
        if (error == E2BIG)
            continue;
        result.append(QChar(kReplacement));
        if (error == EINVAL) // the input ends inside a character
            break;
        ++in; // EILSEQ: skip the offending byte
        --inLeft;
    }
    iconv_close(cd);
    *out = result;
    return true;
}

bool IconvEncode(const char* charset, const QString& text, QByteArray* out)
{
    iconv_t cd = iconv_open(charset, kUtf16Name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray result;
    result.reserve(text.size() + 8);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    // iconv counts bytes, so each UTF-16 unit counts as two.
    std::size_t inLeft = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
    std::array<char, 1024> buffer;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        result.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        // Success leaves inLeft at 0, which ends the loop; E2BIG goes round again with an empty
        // buffer.
        if (rc != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        result.append('?');
        if (error == EINVAL) // a lone high surrogate at the end
            break;
        const char16_t unit = *reinterpret_cast<const char16_t*>(in);
        const std::size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
        in += skip;
        inLeft -= skip;
    }
    // Close an open shift sequence (UTF-7 base64 runs).
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    // Without input iconv writes only the closing bytes, so a set without shift states adds
    // nothing here.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    result.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
    iconv_close(cd);
    *out = result;
    return true;
}

// Decodes each byte alone and builds the reverse map from the results. If iconv does not know the
// charset, every decode entry is U+FFFD and the map stays empty, so each character then encodes as
// "?".
SSingleByteTable BuildSingleByteTable(const char* charset)
{
    SSingleByteTable table;
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        QString decoded;
        const bool ok = IconvDecode(charset, one, &decoded) && decoded.size() == 1;
        table.decode[static_cast<std::size_t>(b)] = ok ? decoded.at(0).unicode() : kReplacement;
        // When two bytes decode to the same character, the higher byte wins, because insert
        // replaces the earlier entry.
        if (ok && decoded.at(0).unicode() != kReplacement)
            table.encode.insert(decoded.at(0).unicode(), static_cast<char>(b));
    }
    return table;
}

// Whether every byte of the charset decodes alone to one character.
bool IsSingleByteCharset(const char* charset)
{
    // Only the upper half is tried. A lead byte of a multi-byte set ends inside a character,
    // becomes U+FFFD and fails the test. A set with an unassigned upper byte fails too and is then
    // converted by iconv on each call.
    for (int b = 0x80; b < 256; ++b) {
        QString decoded;
        if (!IconvDecode(charset, QByteArray(1, static_cast<char>(b)), &decoded))
            return false;
        if (decoded.size() != 1 || decoded.at(0).unicode() == kReplacement)
            return false;
    }
    return true;
}

QString DecodeSingleByte(const SSingleByteTable& table, const QByteArray& bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    // The cast to uchar matters where char is signed: byte 0xE9 would otherwise index entry -23.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table.decode[static_cast<uchar>(bytes[i])]);
    return result;
}

QByteArray EncodeSingleByte(const SSingleByteTable& table, const QString& text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one "?" per character, not per unit
        // After a skipped pair, unit is still the high surrogate, which is no key, so the pair
        // yields one "?".
        const auto found = table.encode.constFind(unit);
        result.append(found == table.encode.constEnd() ? '?' : *found);
    }
    return result;
}

struct SAnsiCharset {
    QByteArray name;
    bool isUtf8 = false;
    // With neither flag set, the locale uses a set that needs iconv for each conversion.
    bool isSingleByte = false;
    // Filled only when isSingleByte is set.
    SSingleByteTable table;
};

const SAnsiCharset& AnsiCharset()
{
    // Runs once, at the first call; a later change of the locale has no effect on the conversions.
    static const SAnsiCharset charset = [] {
        SAnsiCharset result;
        // Read the user's locale without touching the process-wide one.
        locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr))
            locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        // The name is copied into the QByteArray here, because the string from nl_langinfo_l may
        // not outlive freelocale.
        result.name = locale ? QByteArray(nl_langinfo_l(CODESET, locale)) : QByteArray("UTF-8");
        if (locale)
            freelocale(locale);
        const QByteArray upper = result.name.toUpper();
        // Plain ASCII counts as UTF-8: ASCII bytes mean the same in both, and other characters can
        // still be sent instead of turning into "?".
        result.isUtf8 = upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" ||
                        upper == "ASCII" || upper == "US-ASCII" || upper.isEmpty();
        if (result.isUtf8) {
            result.name = "UTF-8";
        } else if (IsSingleByteCharset(result.name.constData())) {
            result.isSingleByte = true;
            result.table = BuildSingleByteTable(result.name.constData());
        }
        return result;
    }();
    return charset;
}

const SSingleByteTable& OemTable()
{
    static const SSingleByteTable table = BuildSingleByteTable("CP437");
    return table;
}

const SSingleByteTable& Windows1252Table()
{
    static const SSingleByteTable table = BuildSingleByteTable("CP1252");
    return table;
}

const SSingleByteTable& MacTable()
{
    static const SSingleByteTable table = BuildSingleByteTable("MACINTOSH");
    return table;
}

QString DecodeSymbol(const QByteArray& bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char16_t b = static_cast<uchar>(bytes[i]);
        // Byte 0x41 becomes U+F041, while a control byte such as 0x0A keeps its value.
        out[i] = QChar(b >= 0x20 ? char16_t(0xF000 + b) : b);
    }
    return result;
}

QByteArray EncodeSymbol(const QString& text)
{
    // The reverse of DecodeSymbol: U+F041 gives byte 0x41, but an ordinary U+0041 lies outside the
    // range and gives "?".
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x20)
            result.append(static_cast<char>(unit));
        else if (unit >= 0xF020 && unit <= 0xF0FF)
            result.append(static_cast<char>(unit - 0xF000));
        else {
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                text.at(i + 1).isLowSurrogate())
                ++i;
            result.append('?');
        }
    }
    return result;
}

// iconv writes every optional direct character ("!", "#", "@" ...) in
// base64, which would make an ordinary IRC line fail the round trip of
// IsDecodableIn; this encoder writes them directly.
bool IsUtf7Direct(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    // The test against 0x80 must come before the cast to char, which drops the high byte: U+0121
    // would otherwise pass as "!" (0x21).
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' ||
           (c < 0x80 && QByteArrayView("'(),-./:?!\"#$%&*;<=>@[]^_`{|}").contains(char(c)));
}

bool IsBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

QByteArray EncodeUtf7(const QString& text)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        // A "+" opens a base64 run, so a literal one is written as "+-". The run below stops at a
        // "+" to leave it to this branch.
        if (c == u'+') {
            out.append("+-");
            ++i;
        } else if (IsUtf7Direct(c)) {
            out.append(static_cast<char>(c));
            ++i;
        } else {
            out.append('+');
            std::uint32_t bits = 0;
            int bitCount = 0;
            for (; i < text.size() && !IsUtf7Direct(text.at(i).unicode()) && text.at(i) != u'+';
                 ++i) {
                // At most four bits are left over from the unit before, so the shift pushes out
                // only bits already written. A surrogate pair goes in as two units.
                bits = (bits << 16) | text.at(i).unicode();
                bitCount += 16;
                // U+00E9 has 16 bits: the first six give 0 ("A"), the next six 14 ("O"), and four
                // remain.
                while (bitCount >= 6) {
                    bitCount -= 6;
                    out.append(kAlphabet[(bits >> bitCount) & 0x3F]);
                }
            }
            // The remaining bits are padded with zeros on the right: for U+00E9, 1001 becomes
            // 100100, which is 36 ("k"), so the run reads "+AOk".
            if (bitCount > 0)
                out.append(kAlphabet[(bits << (6 - bitCount)) & 0x3F]);
            // The "-" is needed where the next character could be read as base64.
            if (i == text.size() || IsBase64Char(text.at(i).unicode()) || text.at(i) == u'-')
                out.append('-');
        }
    }
    return out;
}

// Falls back to UTF-8 when iconv does not know the charset; EncodeWithIconv does the same, so both
// directions agree.
QString DecodeWithIconv(const char* charset, const QByteArray& bytes)
{
    QString result;
    if (!IconvDecode(charset, bytes, &result))
        return QString::fromUtf8(bytes);
    return result;
}

QByteArray EncodeWithIconv(const char* charset, const QString& text)
{
    QByteArray result;
    if (!IconvEncode(charset, text, &result))
        return text.toUtf8();
    return result;
}

} // namespace

// Gives "UTF-8" for a plain ASCII locale too, since AnsiCharset replaces the name.
QByteArray AnsiCharsetName()
{
    return AnsiCharset().name;
}

QString DecodeFromCodepage(int codepage, const QByteArray& bytes)
{
    switch (codepage) {
    case kCodepageUtf8:
        return QString::fromUtf8(bytes);
    case kCodepageOem:
        return DecodeSingleByte(OemTable(), bytes);
    case kCodepageMac:
        return DecodeSingleByte(MacTable(), bytes);
    case kCodepageWindows1252:
        return DecodeSingleByte(Windows1252Table(), bytes);
    case kCodepageSymbol:
        return DecodeSymbol(bytes);
    case kCodepageUtf7:
        return DecodeWithIconv("UTF-7", bytes);
    default:
        break;
    }
    // Code page 0 and unknown numbers end up here. isUtf8 and isSingleByte are never both set, and
    // iconv takes what is left.
    const SAnsiCharset& ansi = AnsiCharset();
    if (ansi.isUtf8)
        return QString::fromUtf8(bytes);
    if (ansi.isSingleByte)
        return DecodeSingleByte(ansi.table, bytes);
    return DecodeWithIconv(ansi.name.constData(), bytes);
}

// Has to follow the switch in EncodeToCodepage: a page added there needs its answer here, or it is
// reported as the locale's.
bool EncodesAsUtf8(int codepage)
{
    switch (codepage) {
    case kCodepageUtf8:
        return true;
    case kCodepageOem:
    case kCodepageMac:
    case kCodepageWindows1252:
    case kCodepageSymbol:
    case kCodepageUtf7:
        return false;
    default:
        return AnsiCharset().isUtf8;
    }
}

QByteArray EncodeToCodepage(int codepage, const QString& text)
{
    switch (codepage) {
    case kCodepageUtf8:
        return text.toUtf8();
    case kCodepageOem:
        return EncodeSingleByte(OemTable(), text);
    case kCodepageMac:
        return EncodeSingleByte(MacTable(), text);
    case kCodepageWindows1252:
        return EncodeSingleByte(Windows1252Table(), text);
    case kCodepageSymbol:
        return EncodeSymbol(text);
    case kCodepageUtf7:
        // Decoding UTF-7 uses iconv but encoding does not, so the two must agree on the format for
        // IsDecodableIn to work.
        return EncodeUtf7(text);
    default:
        break;
    }
    const SAnsiCharset& ansi = AnsiCharset();
    if (ansi.isUtf8)
        return text.toUtf8();
    if (ansi.isSingleByte)
        return EncodeSingleByte(ansi.table, text);
    return EncodeWithIconv(ansi.name.constData(), text);
}

// Only the lengths are compared. In UTF-8, C3 A9 comes back as two bytes, but C3 alone decodes to
// U+FFFD, which encodes as three bytes, and fails. Pages converted by a table or as symbols pass
// for any input, since one byte becomes one unit and one byte again. An empty chunk passes as
// well.
bool IsDecodableIn(int codepage, const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray chunk = zero < 0 ? bytes : bytes.left(zero);
    return EncodeToCodepage(codepage, DecodeFromCodepage(codepage, chunk)).size() == chunk.size();
}
