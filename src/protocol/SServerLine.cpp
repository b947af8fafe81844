/*
 * Takes one raw server line apart and answers questions about the parts. Parse peels off tags,
 * prefix and command from left to right, each step leaving a shorter view for the next, and copies
 * what it keeps. The tag getters search the list that ParseTags filled, with ServerTime built on
 * ServerInstant and that on Tag. SpaceTokens and TokenAt are a pair for reading a text word by
 * word.
 */
#include "SServerLine.h"

#include <QDateTime>

namespace {

// One pass from left to right, so an escaped backslash is used up before the next character is
// read: \\s gives a backslash and an s, not a space.
QString UnescapeTagValue(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype at = 0; at < value.size(); ++at) {
        const QChar c = value.at(at);
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++at == value.size())
            break; // a lone backslash at the end is dropped
        switch (value.at(at).unicode()) {
        case u':':
            text += u';';
            break;
        case u's':
            text += u' ';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'n':
            text += u'\n';
            break;
        default: // "\\" and any unknown escape give the character itself
            text += value.at(at);
            break;
        }
    }
    return text;
}

} // namespace

// Splits at semicolons before any value is unescaped, so a \: that turns into a semicolon cannot
// cut its value in two. Only the first = divides key from value: a=b=c gives a and b=c.
QList<std::pair<QString, QString>> ParseTags(QStringView text)
{
    QList<std::pair<QString, QString>> tags;
    for (QStringView tag : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = tag.indexOf(u'=');
        if (equals < 0)
            tags.emplace_back(tag.toString(), QString());
        else
            tags.emplace_back(tag.left(equals).toString(), UnescapeTagValue(tag.mid(equals + 1)));
    }
    return tags;
}

// The first of duplicate keys wins. A tag without a value gives an empty string, which differs
// from nullopt for an absent one.
std::optional<QString> SServerLine::Tag(QStringView key) const
{
    for (const auto& [name, value] : tags) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::optional<QTime> SServerLine::ServerTime() const
{
    const std::optional<qint64> instant = ServerInstant();
    if (!instant)
        return std::nullopt;
    // The time of day in the local zone, whatever offset the tag carried.
    return QDateTime::fromMSecsSinceEpoch(*instant).time();
}

std::optional<qint64> SServerLine::ServerInstant() const
{
    const std::optional<QString> tag = Tag(u"time");
    if (!tag)
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(*tag, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

SServerLine SServerLine::Parse(const QString& line)
{
    SServerLine parsed;
    // Taken apart as views of the line; only the parts kept are copied.
    QStringView rest = line;
    if (rest.startsWith(u'@')) {
        const qsizetype space = rest.indexOf(u' ');
        parsed.tags = ParseTags(rest.mid(1, space < 0 ? -1 : space - 1));
        qsizetype start = space < 0 ? rest.size() : space;
        while (start < rest.size() && rest.at(start) == u' ')
            ++start;
        rest = rest.mid(start);
    }
    if (rest.startsWith(u':')) {
        const qsizetype space = rest.indexOf(u' ');
        parsed.prefixText = (space < 0 ? rest.mid(1) : rest.mid(1, space - 1)).toString();
        rest = space < 0 ? QStringView() : rest.mid(space + 1);
    }
    parsed.source = CMessagePrefix(parsed.prefixText);
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0) {
        // A lone word lands in params and command stays empty, so even a bare 001 does not count
        // as numeric below.
        parsed.params = rest.toString();
    } else {
        parsed.command = rest.left(space).toString();
        parsed.params = rest.mid(space + 1).toString();
    }
    // Numerics name their addressee first: "354 me 152 bob" leaves target "me" and params "152
    // bob".
    if (parsed.IsNumeric()) {
        const qsizetype targetEnd = parsed.params.indexOf(u' ');
        parsed.target = targetEnd < 0 ? parsed.params : parsed.params.left(targetEnd);
        parsed.params = targetEnd < 0 ? QString() : parsed.params.mid(targetEnd + 1);
    }
    return parsed;
}

bool SServerLine::IsNumeric() const
{
    return !command.isEmpty() && command.at(0) >= u'0' && command.at(0) <= u'9';
}

std::optional<int> SServerLine::Number() const
{
    if (!IsNumeric() || command.size() < 3)
        return std::nullopt;
    // On character codes, as the numbers were always read.
    return (command.at(0).unicode() - u'0') * 100 + (command.at(1).unicode() - u'0') * 10 +
           (command.at(2).unicode() - u'0');
}

QStringList SpaceTokens(const QString& text)
{
    // Splitting an empty text still gives one empty token, so the list is never empty.
    return CTokenizer::Collapse(text, u' ').split(u' ');
}

QString TokenAt(const QStringList& tokens, int n)
{
    // One token means the text has no space: every n gives the whole text.
    if (tokens.size() == 1)
        return tokens.first();
    return n >= 0 && n < tokens.size() ? tokens.at(n) : QString();
}
