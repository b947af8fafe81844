/*
 * Takes one line of server text apart from left to right and answers questions about the result.
 * Parse moves a view along the line, past tags, prefix and command, and fills the fields that the
 * other methods read. ServerTime builds on ServerInstant, which builds on Tag, so a missing time
 * tag and an unreadable one both end as nullopt.
 */
#include "SServerLine.h"

#include <QDateTime>

namespace {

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
        // Steps onto the escaped character, and the loop's own step then passes it, so the second
        // backslash of a pair cannot start another escape.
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

QList<std::pair<QString, QString>> ParseTags(QStringView text)
{
    QList<std::pair<QString, QString>> tags;
    // Splitting comes before unescaping: a semicolon inside a value is still written "\:" here and
    // cannot cut the value in two.
    for (QStringView tag : text.split(u';', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype equals = tag.indexOf(u'=');
        if (equals < 0)
            tags.emplace_back(tag.toString(), QString());
        else
            tags.emplace_back(tag.left(equals).toString(), UnescapeTagValue(tag.mid(equals + 1)));
    }
    return tags;
}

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
    const auto skipSpaces = [&rest] {
        qsizetype start = 0;
        while (start < rest.size() && rest.at(start) == u' ')
            ++start;
        rest = rest.mid(start);
    };
    // Leaves the space at the front of rest. Without skipSpaces before the next call, the word
    // would come back empty and rest would not move on.
    const auto takeWord = [&rest] {
        const qsizetype space = rest.indexOf(u' ');
        const QStringView word = space < 0 ? rest : rest.left(space);
        rest = space < 0 ? QStringView() : rest.mid(space);
        return word;
    };
    skipSpaces();
    if (rest.startsWith(u'@')) {
        parsed.tags = ParseTags(takeWord().mid(1));
        skipSpaces();
    }
    if (rest.startsWith(u':')) {
        parsed.prefixText = takeWord().mid(1).toString();
        skipSpaces();
    }
    parsed.source = CMessagePrefix(parsed.prefixText);
    parsed.command = takeWord().toString();
    // ":srv 332 me #a :the topic" collects "me", "#a" and "the topic" here; the numeric step below
    // then moves "me" to target.
    for (skipSpaces(); !rest.isEmpty(); skipSpaces()) {
        if (rest.startsWith(u':')) {
            parsed.params << rest.mid(1).toString();
            parsed.lastIsTrailing = true;
            break;
        }
        parsed.params << takeWord().toString();
    }
    if (parsed.IsNumeric() && !parsed.params.isEmpty()) {
        parsed.target = parsed.params.takeFirst();
        // The parameter taken may have been the trailing one; the flag must not outlive it.
        if (parsed.params.isEmpty())
            parsed.lastIsTrailing = false;
    }
    return parsed;
}

QString SServerLine::ParamText() const
{
    QString text;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0)
            text += u' ';
        // The colon was cut off in Parse. Putting it back turns "A=1" and "are supported" into
        // "A=1 :are supported".
        if (lastIsTrailing && i == params.size() - 1)
            text += u':';
        text += params.at(i);
    }
    return text;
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
