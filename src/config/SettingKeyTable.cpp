/*
 * Ties each persistent setting's key to a type and a CSettings field, and converts field values
 * from and to text. Reading a settings line goes from FindSettingKey to AssignSettingValue, which
 * picks a parser by the entry's type; writing goes through SettingValueText, so loading and saving
 * need no code per setting. The only shared state is two constant tables, and callers hold
 * pointers into the first. Parsers write their result only on success, which lets a bad line leave
 * the earlier value standing.
 */
#include "SettingKeyTable.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each builder fills one member pointer and leaves the other null, so code must check the type
// before following either.
constexpr SSettingKey Int(QStringView key, std::int32_t CSettings::*field)
{
    return {key, ESettingType::Integer, field, nullptr};
}

constexpr SSettingKey Text(QStringView key, QString CSettings::*field)
{
    return {key, ESettingType::String, nullptr, field};
}

constexpr SSettingKey Color(QStringView key, std::int32_t CSettings::*field)
{
    return {key, ESettingType::Color, field, nullptr};
}

// Returns the index after leading blanks and at most one sign: "  -12" gives 3 with negative set.
// Blanks after the sign are not skipped, so "- 5" holds no number for the callers.
qsizetype SkipBlanksAndSign(QStringView text, bool* negative)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    *negative = false;
    if (pos < text.size() && (text.at(pos) == u'+' || text.at(pos) == u'-')) {
        *negative = text.at(pos) == u'-';
        ++pos;
    }
    return pos;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// SaveTo uses an entry's position here as an index and appends missing keys in this order. The
// size is also declared in the header; with fewer rows than that the code still compiles, but
// leaves blank Integer entries whose field pointer is null.
const std::array<SSettingKey, 62> SettingKeyTable{
    Text(u"Server", &CSettings::Server),
    Int(u"ServerPort", &CSettings::ServerPort),
    Int(u"ServerSecure", &CSettings::ServerSecure),
    Text(u"Ident", &CSettings::Ident),
    Text(u"Realname", &CSettings::Realname),
    Text(u"ServerPass", &CSettings::ServerPass),
    Int(u"ServerSecureBehaviour", &CSettings::ServerSecureBehaviour),
    Text(u"Nick1", &CSettings::Nick1),
    Text(u"Nick2", &CSettings::Nick2),
    Text(u"Nick3", &CSettings::Nick3),
    Text(u"Nick4", &CSettings::Nick4),
    Text(u"Nick5", &CSettings::Nick5),
    Text(u"Nick6", &CSettings::Nick6),
    Text(u"Nick7", &CSettings::Nick7),
    Text(u"Nick8", &CSettings::Nick8),
    Text(u"Nick9", &CSettings::Nick9),
    Text(u"QuitMessage", &CSettings::QuitMessage),
    Int(u"AutoConnect", &CSettings::AutoConnect),
    Int(u"RejoinOnConnect", &CSettings::RejoinOnConnect),
    Text(u"NotifyList", &CSettings::NotifyList),
    Int(u"CheckForUpdates", &CSettings::CheckForUpdates),
    Int(u"Timestamps", &CSettings::Timestamps),
    Int(u"Logging", &CSettings::Logging),
    Text(u"LogDirectory", &CSettings::LogDirectory),
    Int(u"LogTimestamps", &CSettings::LogTimestamps),
    Text(u"ButtonFont", &CSettings::ButtonFont),
    Text(u"ConversationFont", &CSettings::ConversationFont),
    Text(u"NicklistFont", &CSettings::NicklistFont),
    Int(u"ButtonFontSize", &CSettings::ButtonFontSize),
    Int(u"ConversationFontSize", &CSettings::ConversationFontSize),
    Int(u"NicklistFontSize", &CSettings::NicklistFontSize),
    Int(u"ChannelBarHeight", &CSettings::ChannelBarHeight),
    Int(u"NicklistWidth", &CSettings::NicklistWidth),
    Int(u"SortButtons", &CSettings::SortButtons),
    Color(u"BackgroundColor", &CSettings::BackgroundColor),
    Color(u"ForegroundColor", &CSettings::ForegroundColor),
    Color(u"ActionColor", &CSettings::ActionColor),
    Color(u"JoinColor", &CSettings::JoinColor),
    Color(u"ModeColor", &CSettings::ModeColor),
    Color(u"PartColor", &CSettings::PartColor),
    Color(u"NoticeColor", &CSettings::NoticeColor),
    Int(u"PassCommandsRaw", &CSettings::PassCommandsRaw),
    Int(u"StripColorCodes", &CSettings::StripColorCodes),
    SSettingKey{u"Codepage", ESettingType::Codepage, &CSettings::Codepage, nullptr},
    Int(u"OffscreenBuffering", &CSettings::OffscreenBuffering),
    Text(u"SaslUser", &CSettings::SaslUser),
    Text(u"SaslPassword", &CSettings::SaslPassword),
    Text(u"ClientCertificate", &CSettings::ClientCertificate),
    Int(u"AutoReconnect", &CSettings::AutoReconnect),
    Int(u"FloodProtection", &CSettings::FloodProtection),
    Color(u"HighlightColor", &CSettings::HighlightColor),
    Int(u"Notifications", &CSettings::Notifications),
    Int(u"ShowFormatting", &CSettings::ShowFormatting),
    Int(u"ScrollbackLines", &CSettings::ScrollbackLines),
    Int(u"BacklogLines", &CSettings::BacklogLines),
    Int(u"WindowLeft", &CSettings::WindowLeft),
    Int(u"WindowTop", &CSettings::WindowTop),
    Int(u"WindowWidth", &CSettings::WindowWidth),
    Int(u"WindowHeight", &CSettings::WindowHeight),
    Text(u"PasswordServer", &CSettings::PasswordServer),
    Text(u"Theme", &CSettings::Theme),
    Int(u"TrayIcon", &CSettings::TrayIcon),
};

// Names must be lower case, because ParseCodepageName lowers its input and then compares exactly.
const std::array<SCodepageName, 6> CodepageNames{
    SCodepageName{u"acp", 0},  SCodepageName{u"oem", 1},      SCodepageName{u"mac", 2},
    SCodepageName{u"sym", 42}, SCodepageName{u"utf7", 65000}, SCodepageName{u"utf8", 65001},
};

// The result points into SettingKeyTable itself, not to a copy, so it stays valid and callers can
// compare it or subtract the table's start.
const SSettingKey* FindSettingKey(QStringView key)
{
    for (const SSettingKey& entry : SettingKeyTable) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

// Decides by field, not by key text, so a further password field has to be added here.
bool IsSecretSetting(const SSettingKey& key)
{
    return key.type == ESettingType::String &&
           (key.text == &CSettings::ServerPass || key.text == &CSettings::SaslPassword);
}

QString CodepageName(int codepage)
{
    for (const SCodepageName& entry : CodepageNames) {
        if (entry.codepage == codepage)
            return entry.name.toString();
    }
    return QString();
}

// Reads decimal digits up to the first other character: "12abc" gives 12 and "0x10" gives 0.
bool ParseSettingInteger(QStringView text, std::int32_t* value)
{
    bool negative = false;
    qsizetype pos = SkipBlanksAndSign(text, &negative);
    const qsizetype firstDigit = pos;
    std::int64_t magnitude = 0;
    // One above the largest 32-bit value, so that -2147483648 can still be reached; the clamp
    // below brings a positive 2147483648 down to 2147483647.
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (pos < text.size() && text.at(pos) >= u'0' && text.at(pos) <= u'9') {
        // Saturate like the C library does rather than wrap.
        magnitude = std::min(kLimit, magnitude * 10 + (text.at(pos).unicode() - u'0'));
        ++pos;
    }
    // No digit at all, as in "" or "-": the caller's value stays untouched.
    if (pos == firstDigit)
        return false;
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    *value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    return true;
}

bool ParseSettingColor(QStringView text, std::int32_t* value)
{
    bool negative = false;
    qsizetype pos = SkipBlanksAndSign(text, &negative);
    // The prefix is skipped only when a hex digit follows it. A bare "0x" is therefore read as the
    // digit 0 and succeeds with the value 0.
    if (pos + 2 < text.size() && text.at(pos) == u'0' &&
        (text.at(pos + 1) == u'x' || text.at(pos + 1) == u'X') && HexDigit(text.at(pos + 2)) >= 0)
        pos += 2;
    const qsizetype firstDigit = pos;
    std::uint64_t number = 0;
    // Further digits hold the number at 0xFFFFFFFF; the 64-bit product cannot overflow on the way.
    for (; pos < text.size() && HexDigit(text.at(pos)) >= 0; ++pos)
        number = std::min<std::uint64_t>(0xFFFFFFFFu, number * 16 + HexDigit(text.at(pos)));
    if (pos == firstDigit)
        return false;
    std::uint32_t bits = static_cast<std::uint32_t>(number);
    // Unsigned negation wraps by definition: "-1" becomes 0xFFFFFFFF, stored as -1.
    if (negative)
        bits = 0u - bits;
    *value = static_cast<std::int32_t>(bits);
    return true;
}

// The whole text must be a name: "UTF8" gives 65001, while "65001" or " utf8" is refused.
bool ParseCodepageName(QStringView text, std::int32_t* value)
{
    const QString lower = text.toString().toLower();
    for (const SCodepageName& entry : CodepageNames) {
        if (entry.name == lower) {
            *value = entry.codepage;
            return true;
        }
    }
    return false;
}

QString BoundSettingText(const QString& text)
{
    if (text.size() <= CSettings::kMaxSettingLength)
        return text;
    qsizetype length = CSettings::kMaxSettingLength;
    // The last unit kept is the first half of a pair whose second half is cut off, so it goes too
    // and the result is one unit shorter.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// A string always succeeds: an empty value clears the field and an overlong one is cut without
// notice.
bool AssignSettingValue(CSettings& settings, const SSettingKey& key, const QString& value)
{
    switch (key.type) {
    case ESettingType::Integer:
        return ParseSettingInteger(value, &(settings.*key.number));
    case ESettingType::String:
        settings.*key.text = BoundSettingText(value);
        return true;
    case ESettingType::Color:
        return ParseSettingColor(value, &(settings.*key.number));
    case ESettingType::Codepage:
        return ParseCodepageName(value, &(settings.*key.number));
    }
    return false;
}

// Copies the stored value directly, so it cannot fail and a code page without a name survives,
// which a trip through text would lose.
void CopySettingValue(CSettings& to, const CSettings& from, const SSettingKey& key)
{
    if (key.type == ESettingType::String)
        to.*key.text = from.*key.text;
    else
        to.*key.number = from.*key.number;
}

QString SettingValueText(const CSettings& settings, const SSettingKey& key)
{
    switch (key.type) {
    case ESettingType::Integer:
        return QString::number(settings.*key.number);
    case ESettingType::String:
        return settings.*key.text;
    case ESettingType::Color:
        // The cast shows negative values as their bits: 255 gives "0000FF" and -1 gives
        // "FFFFFFFF", which ParseSettingColor reads back as the same numbers.
        return QString::asprintf("%06X", static_cast<unsigned>(settings.*key.number));
    case ESettingType::Codepage:
        // Empty for a code page without a name, in which case SaveTo appends no line for it.
        return CodepageName(settings.*key.number);
    }
    return QString();
}
