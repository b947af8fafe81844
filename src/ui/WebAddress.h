#pragma once

#include <QStringView>

class QUrl;

inline constexpr QStringView kHomepageUrl = u"https://tarvo-irc.org/";

// Only web pages are handed to the desktop: never a file, a program or any
// other scheme, whatever text the address came from.
bool IsWebAddress(const QUrl& url);

// Opens a web address with the desktop's browser; false when it is none.
bool OpenWebAddress(const QUrl& url);
