#include "SServerLine.h"

SServerLine SServerLine::Parse(const QString& line)
{
    SServerLine parsed;
    QString rest = line;
    if (rest.startsWith(u':')) {
        const qsizetype space = rest.indexOf(u' ');
        parsed.prefixText = space < 0 ? rest.mid(1) : rest.mid(1, space - 1);
        rest = space < 0 ? QString() : rest.mid(space + 1);
    }
    parsed.source = CMessagePrefix(parsed.prefixText);
    const qsizetype space = rest.indexOf(u' ');
    if (space < 0) {
        parsed.params = rest;
    } else {
        parsed.command = rest.left(space);
        parsed.params = rest.mid(space + 1);
    }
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
    return CTokenizer::Collapse(text, u' ').split(u' ');
}

QString TokenAt(const QStringList& tokens, int n)
{
    // One token means the text has no space: every n gives the whole text.
    if (tokens.size() == 1)
        return tokens.first();
    return n >= 0 && n < tokens.size() ? tokens.at(n) : QString();
}
