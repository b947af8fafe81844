#include "WebAddress.h"

#include "ControlCharacters.h"

#include <QDesktopServices>
#include <QUrl>

#include <bitset>
#include <initializer_list>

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
        qsizetype opened = 0;
        qsizetype closed = 0;
        while (end < text.size() && !EndsAddress(text.at(end))) {
            opened += text.at(end) == u'(';
            closed += text.at(end) == u')';
            ++end;
        }
        // Counted once above, so a long run of ")" costs one pass.
        while (end > at + scheme) {
            const QChar last = text.at(end - 1);
            if (QStringView(u".,!?;:'").contains(last)) {
                --end;
            } else if (last == u')') {
                // A ")" closing a "(" of the address stays: wiki pages have them.
                if (opened >= closed)
                    break;
                --closed;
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

namespace {

// One bit for each script, so that no two scripts can pass for one.
using ScriptSet = std::bitset<QChar::ScriptCount>;

ScriptSet Scripts(std::initializer_list<QChar::Script> scripts)
{
    ScriptSet set;
    for (QChar::Script script : scripts)
        set.set(script);
    return set;
}

// The mixes a name of one language has; any other mix of scripts in one
// label is how a look-alike of a known name is made.
bool IsOneLanguage(const ScriptSet& scripts)
{
    if (scripts.count() <= 1)
        return true;
    static const ScriptSet allowed[] = {
        Scripts({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hiragana,
                 QChar::Script_Katakana}),
        Scripts({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Bopomofo}),
        Scripts({QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hangul}),
    };
    for (const ScriptSet& set : allowed) {
        if ((scripts & ~set).none())
            return true;
    }
    return false;
}

bool MixesScripts(const QString& label)
{
    ScriptSet scripts;
    for (char32_t c : label.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited &&
            script != QChar::Script_Unknown)
            scripts.set(script);
    }
    return !IsOneLanguage(scripts);
}

// The host as the user should read it: in its own letters, unless a label
// mixes scripts, then in the xn-- form that shows it is not the name it
// looks like.
QString ShownHost(const QUrl& url)
{
    const QString ace = url.host(QUrl::FullyEncoded);
    QString shown;
    for (const QString& label : ace.split(u'.')) {
        const QString decoded = QUrl::fromAce(label.toLatin1(), QUrl::IgnoreIDNWhitelist);
        if (MixesScripts(decoded))
            return ace;
        shown += (shown.isEmpty() ? QString() : u"."_s) + decoded;
    }
    return ace.isEmpty() ? url.host() : shown;
}

} // namespace

QString ShownWebAddress(const QUrl& url)
{
    QString text = url.scheme() + u"://"_s;
    if (!url.userInfo().isEmpty())
        text += url.userInfo(QUrl::PrettyDecoded) + u'@';
    text += ShownHost(url);
    if (url.port() >= 0)
        text += u':' + QString::number(url.port());
    text += url.toDisplayString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // A direction override would turn the rest of the label around: it is
    // shown as what it is, never applied.
    QString marked;
    marked.reserve(text.size());
    for (const QChar c : text) {
        if (IsDirectionControl(c.unicode()))
            marked += u"[U+"_s + QString::number(c.unicode(), 16).toUpper() + u']';
        else
            marked += c;
    }
    return marked;
}
