#include "Mentions.h"

#include <QString>

#include <optional>

namespace {

char16_t Fold(char16_t c, ECaseMapping mapping)
{
    if (c >= u'A' && c <= u'Z')
        return c + (u'a' - u'A');
    if (mapping == ECaseMapping::Ascii)
        return c;
    switch (c) {
    case u'[':
        return u'{';
    case u']':
        return u'}';
    case u'\\':
        return u'|';
    case u'~':
        return mapping == ECaseMapping::Rfc1459 ? u'^' : c;
    default:
        return c;
    }
}

// The character other than folded itself that folds to it, or folded.
char16_t Unfold(char16_t folded, ECaseMapping mapping)
{
    if (folded >= u'a' && folded <= u'z')
        return folded - (u'a' - u'A');
    if (mapping == ECaseMapping::Ascii)
        return folded;
    switch (folded) {
    case u'{':
        return u'[';
    case u'}':
        return u']';
    case u'|':
        return u'\\';
    case u'^':
        return mapping == ECaseMapping::Rfc1459 ? u'~' : folded;
    default:
        return folded;
    }
}

bool IsNickCharacter(QChar c)
{
    return c.isLetterOrNumber() || QStringView(u"[]\\`_^{|}-").contains(c);
}

qsizetype SkipDigits(QStringView text, qsizetype i, int most, bool hex)
{
    for (int n = 0; n < most && i < text.size(); ++n, ++i) {
        const char16_t c = text.at(i).unicode();
        const bool digit = (c >= u'0' && c <= u'9') ||
                           (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        if (!digit)
            break;
    }
    return i;
}

// The text as it is shown: what joins across a formatting code is one word.
QString Visible(QStringView text)
{
    QString visible;
    visible.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (c == 0x03 || c == 0x04) {
            const bool hex = c == 0x04;
            const int most = hex ? 6 : 2;
            const qsizetype after = SkipDigits(text, i + 1, most, hex);
            const bool foreground = after > i + 1;
            i = after;
            // A background only follows a foreground, and "," alone is text.
            if (foreground && i < text.size() && text.at(i) == u',' &&
                SkipDigits(text, i + 1, 1, hex) > i + 1)
                i = SkipDigits(text, i + 1, most, hex);
        } else if (c < 0x20) {
            ++i;
        } else {
            visible += text.at(i++);
        }
    }
    return visible;
}

} // namespace

ECaseMapping CaseMappingFromToken(QStringView value)
{
    if (value.compare(u"ascii", Qt::CaseInsensitive) == 0)
        return ECaseMapping::Ascii;
    if (value.compare(u"strict-rfc1459", Qt::CaseInsensitive) == 0)
        return ECaseMapping::StrictRfc1459;
    return ECaseMapping::Rfc1459;
}

namespace {

// The nick in visible, the text as shown; null when a formatting code stands
// in it, so that the caller takes the codes out first.
std::optional<bool> FindNickInPlain(QStringView visible, QStringView nick, ECaseMapping mapping)
{
    const char16_t* chars = visible.utf16();
    const qsizetype size = visible.size();
    const auto isNickAt = [&](qsizetype start) {
        if (start + nick.size() > size)
            return false;
        for (qsizetype k = 1; k < nick.size(); ++k) {
            if (Fold(chars[start + k], mapping) != Fold(nick[k].unicode(), mapping))
                return false;
        }
        const qsizetype end = start + nick.size();
        return (start == 0 || !IsNickCharacter(visible[start - 1])) &&
               (end == size || !IsNickCharacter(visible[end]));
    };
    // The nick can start only where a character folding to its first one
    // stands: one pass of plain compares over a flood's lines.
    const char16_t first = Fold(nick.front().unicode(), mapping);
    const char16_t other = Unfold(first, mapping);
    bool found = false;
    for (qsizetype start = 0; start < size; ++start) {
        const char16_t c = chars[start];
        if (c < 0x20)
            return std::nullopt;
        if (!found && (c == first || c == other))
            found = isNickAt(start);
    }
    return found;
}

} // namespace

bool MentionsNick(QStringView text, QStringView nick, ECaseMapping mapping)
{
    if (nick.isEmpty())
        return false;
    // Nearly every line holds no formatting code and is read in place.
    if (const std::optional<bool> found = FindNickInPlain(text, nick, mapping))
        return *found;
    return FindNickInPlain(Visible(text), nick, mapping).value_or(false);
}

bool SameNick(QStringView a, QStringView b, ECaseMapping mapping)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (Fold(a[i].unicode(), mapping) != Fold(b[i].unicode(), mapping))
            return false;
    }
    return true;
}

QString FoldedNick(QStringView nick, ECaseMapping mapping)
{
    QString folded(nick.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = 0; i < nick.size(); ++i)
        out[i] = Fold(nick[i].unicode(), mapping);
    return folded;
}
