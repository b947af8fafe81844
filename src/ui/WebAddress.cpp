#include "WebAddress.h"

#include <QDesktopServices>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

bool IsWebAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == u"http"_s || scheme == u"https"_s;
}

bool OpenWebAddress(const QUrl& url)
{
    if (!IsWebAddress(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}
