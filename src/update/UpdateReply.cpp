/*
 * Picks the update server, writes the HTTP request for it and reads what the reply offers.
 * UpdateRequest takes the host and port that UpdateServer returns. ParseUpdateReply cuts the
 * reply's body into key=value fields with CTokenizer and lets IsNewerVersion judge each version
 * value against the caller's own. The functions share no state.
 */
#include "UpdateReply.h"

#include "CTokenizer.h"
#include "Codepage.h"

#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

SUpdateServer UpdateServer()
{
    const QByteArray override = qgetenv("TARVO_UPDATE_SERVER");
    if (override.isEmpty())
        return {kUpdateServer, kUpdatePort};
    const qsizetype colon = override.lastIndexOf(':');
    bool isNumber = false;
    // A missing colon, or one with no host before it, leaves isNumber false and so is rejected
    // together with a bad port.
    const int port = colon > 0 ? override.mid(colon + 1).toInt(&isNumber) : 0;
    if (!isNumber || port < 1 || port > 65535) {
        std::fprintf(stderr, "tarvo: TARVO_UPDATE_SERVER is not host:port, ignored: %s\n",
                     override.constData());
        return {kUpdateServer, kUpdatePort};
    }
    return {override.left(colon), port};
}

QByteArray UpdateRequest(const SUpdateServer& server)
{
    // A Host line names the port only when it is not the default one.
    QByteArray host = server.host;
    if (server.port != kUpdatePort)
        host += ':' + QByteArray::number(server.port);
    return "GET /update.php HTTP/1.1\r\n"
           "Host: " +
           host +
           "\r\n"
           "Connection: Close\r\n"
           "\r\n";
}

bool IsNewerVersion(const QString& offered, const QString& own)
{
    // The first difference decides: "2009.01.02" beats "2008.12.28" at index 3, '9' against '8'.
    // This follows date order only because the parts have fixed widths. Equal texts are not newer.
    const qsizetype common = std::min(offered.size(), own.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (offered.at(i) != own.at(i))
            return offered.at(i).unicode() > own.at(i).unicode();
    }
    return offered.size() > own.size();
}

SUpdateReply ParseUpdateReply(const QByteArray& received, const QString& ownVersion)
{
    SUpdateReply reply;
    const QByteArray bytes(received.constData(), qstrnlen(received.constData(), received.size()));
    const QString text = DecodeFromCodepage(kCodepageAnsi, bytes);
    const qsizetype headerEnd = text.indexOf(u"\r\n\r\n"_s);
    if (headerEnd < 0)
        return reply;
    reply.hasBody = true;

    const CTokenizer body(text.mid(headerEnd + 4));
    // "version=a|url=b" holds one delimiter and so two fields. An empty field, as after a trailing
    // bar, matches neither key.
    const int fieldCount = body.CountDelimiters(u'|') + 1;
    for (int n = 0; n < fieldCount; ++n) {
        const CTokenizer field(body.GetToken(u'|', n));
        const QString key = field.GetToken(u'=', 0).trimmed();
        // Everything after the first '=' belongs to the value, so an address with "?id=5" in it
        // stays whole.
        const QString value = field.GetRest(u'=').trimmed();
        if (key.compare(u"version"_s, Qt::CaseInsensitive) == 0) {
            if (IsNewerVersion(value, ownVersion))
                reply.newer = true;
            reply.version = value;
        } else if (key.compare(u"url"_s, Qt::CaseInsensitive) == 0) {
            reply.url = value;
        }
    }
    return reply;
}

bool IsWebAddressText(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}
