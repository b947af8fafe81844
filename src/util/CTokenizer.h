#pragma once

#include <QString>

// A value over one text, asked for the pieces between a delimiter. Runs of
// the delimiter count as one, so "a  b" has the tokens "a" and "b".
class CTokenizer
{
public:
    explicit CTokenizer(QString text) : m_text(std::move(text)) {}

    const QString& Text() const { return m_text; }

    QString Collapse(QChar d) const;
    int CountDelimiters(QChar d) const;
    QString GetToken(QChar d, int n) const;
    QString GetRest(QChar d) const;
    QString GetAfter(QChar c) const;

    static QString Collapse(const QString& text, QChar d);

private:
    QString m_text;
};
