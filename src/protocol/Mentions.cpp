#include "Mentions.h"

#include <QString>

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

bool MentionsNick(QStringView text, QStringView nick, ECaseMapping mapping)
{
    if (nick.isEmpty())
        return false;
    const QString visible = Visible(text);
    for (qsizetype start = 0; start + nick.size() <= visible.size(); ++start) {
        qsizetype k = 0;
        while (k < nick.size() && Fold(visible.at(start + k).unicode(), mapping) ==
                                      Fold(nick.at(k).unicode(), mapping))
            ++k;
        if (k < nick.size())
            continue;
        const qsizetype end = start + nick.size();
        if ((start == 0 || !IsNickCharacter(visible.at(start - 1))) &&
            (end == visible.size() || !IsNickCharacter(visible.at(end))))
            return true;
    }
    return false;
}
