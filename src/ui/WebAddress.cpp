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

namespace {

bool EndsAddress(QChar c)
{
    // Formatting codes, spaces and the marks people put around an address
    // (which are never part of one unescaped).
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSpace() || c == u'<' || c == u'>' ||
           c == u'"';
}

qsizetype SchemeLength(QStringView text, qsizetype at)
{
    const QStringView rest = text.sliced(at);
    if (rest.startsWith(u"http://", Qt::CaseInsensitive))
        return 7;
    if (rest.startsWith(u"https://", Qt::CaseInsensitive))
        return 8;
    return 0;
}

} // namespace

QList<SWebAddressSpan> FindWebAddresses(QStringView text)
{
    QList<SWebAddressSpan> found;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype at = text.indexOf(u"http", i, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype scheme = SchemeLength(text, at);
        // "xhttp://" is some other word, not an address; digits before one are
        // those of a colour code.
        if (scheme == 0 || (at > 0 && text.at(at - 1).isLetter())) {
            i = at + 4;
            continue;
        }
        qsizetype end = at + scheme;
        while (end < text.size() && !EndsAddress(text.at(end)))
            ++end;
        while (end > at + scheme) {
            const QChar last = text.at(end - 1);
            if (QStringView(u".,!?;:'").contains(last)) {
                --end;
            } else if (last == u')') {
                // A ")" closing a "(" of the address stays: wiki pages have them.
                const QStringView address = text.sliced(at, end - at);
                if (address.count(u'(') >= address.count(u')'))
                    break;
                --end;
            } else {
                break;
            }
        }
        const QUrl url(text.sliced(at, end - at).toString(), QUrl::TolerantMode);
        if (end > at + scheme && IsWebAddress(url))
            found.append({at, end - at, url});
        i = std::max(end, at + scheme);
    }
    return found;
}
