#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

inline constexpr QStringView kHomepageUrl = u"https://tarvo-irc.org/";

// Only web pages are handed to the desktop: never a file, a program or any
// other scheme, whatever text the address came from.
bool IsWebAddress(const QUrl& url);

// Opens a web address with the desktop's browser; false when it is none.
bool OpenWebAddress(const QUrl& url);

struct SWebAddressSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;
};

// The http and https addresses in a line of chat, where they start and how
// long they are in text. Punctuation that ends the sentence around an
// address is left out of it.
QList<SWebAddressSpan> FindWebAddresses(QStringView text);

// The address as a menu shows it: a host that mixes scripts (a look-alike of
// another name) in its xn-- form, direction overrides as visible marks.
QString ShownWebAddress(const QUrl& url);
