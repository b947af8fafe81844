/*
 * Reads, checks and writes one settings file per network in the "networks" folder. A loaded
 * network begins as a copy of the base settings without their passwords; each known key in its
 * file then replaces one value, and a bad value keeps the former one and adds a line to the
 * network's problems. The name is also the file name, so loading, saving and removing test it
 * before they use the path. LoadNetworkFiles sorts the folder's names, drops unfit and double ones
 * and loads the rest.
 */
#include "NetworkFiles.h"

#include "Codepage.h"
#include "ControlCharacters.h"
#include "PrivateFile.h"
#include "ProgramFolder.h"
#include "SettingKeyTable.h"
#include "SettingsFile.h"
#include "TextCompare.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Also the longest bouncer network id that is used as it is.
constexpr int kMaxNameLength = 64;
constexpr qsizetype kMaxFileSize = 1024 * 1024;
// In UTF-16 units, before the "..." is added.
constexpr int kMaxShownValue = 40;
// A file of bad lines must not flood its Status window.
constexpr qsizetype kMaxProblems = 10;
// Puts a network's script beside its settings: oftc.ini and oftc_events.ini.
constexpr QStringView kEventsSuffix = u"_events";

// What a value must be beyond what its type reads: the types alone take any
// number, and a network file with one of these wrong is better named than used.
enum class ECheck { Any, Host, Nick, Port, Flag, CertificateChoice };

struct SNetworkKey {
    QStringView key;
    ECheck check;
};

// Each key must be in SettingKeyTable too, because ApplyValue and SaveNetworkFile dereference what
// FindSettingKey returns. A new file is written in this order. A key that is not listed here is
// ignored in a network file.
constexpr std::array kNetworkKeys{
    SNetworkKey{u"Server", ECheck::Host},
    SNetworkKey{u"ServerPort", ECheck::Port},
    SNetworkKey{u"ServerSecure", ECheck::Flag},
    SNetworkKey{u"ServerSecureBehaviour", ECheck::CertificateChoice},
    SNetworkKey{u"ServerPass", ECheck::Any},
    SNetworkKey{u"Nick1", ECheck::Nick},
    SNetworkKey{u"Nick2", ECheck::Any},
    SNetworkKey{u"Nick3", ECheck::Any},
    SNetworkKey{u"Ident", ECheck::Any},
    SNetworkKey{u"Realname", ECheck::Any},
    SNetworkKey{u"SaslUser", ECheck::Any},
    SNetworkKey{u"SaslPassword", ECheck::Any},
    SNetworkKey{u"ClientCertificate", ECheck::Any},
    SNetworkKey{u"AutoConnect", ECheck::Flag},
    SNetworkKey{u"AutoReconnect", ECheck::Flag},
    SNetworkKey{u"FloodProtection", ECheck::Flag},
    SNetworkKey{u"Codepage", ECheck::Any},
    SNetworkKey{u"QuitMessage", ECheck::Any},
};

// Kept out of kNetworkKeys, so NetworkConnectionKeys does not list it; loading, saving and
// IsNetworkSettingKey each add it themselves.
constexpr QStringView kPasswordServerKey = u"PasswordServer";

// ASCII only. Slash and backslash are not among them, so a name cannot lead into another folder.
bool IsNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'.' || u == u'_' || u == u'-';
}

// Tests the form only, not whether such a host exists.
bool IsHost(const QString& text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() || IsControlCharacter(c.unicode());
    });
}

bool InRange(ECheck check, std::int32_t value)
{
    switch (check) {
    case ECheck::Port:
        return value >= 1 && value <= 65535;
    case ECheck::Flag:
        return value == 0 || value == 1;
    case ECheck::CertificateChoice:
        return value >= 0 && value <= 2;
    // Kinds without a range accept every number, as Codepage does.
    default:
        return true;
    }
}

// A file's text as it may go into a line for the user: no controls, not too long.
QString Shown(const QString& text)
{
    // Controls go first, so the length counts what is shown: 50 plain characters become 40 and
    // "...".
    const QString clean = WithoutControls(text);
    return clean.size() > kMaxShownValue ? clean.left(kMaxShownValue) + u"..."_s : clean;
}

// For messages only. The name may be one that failed its test, hence Shown.
QString ShownPath(const QString& name)
{
    return u"networks/"_s + Shown(name) + u".ini"_s;
}

// Ignores case. The result points into the constant table and stays valid; null means the key is
// not a network's.
const SNetworkKey* FindNetworkKey(const QString& key)
{
    for (const SNetworkKey& entry : kNetworkKeys) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

// A bad value leaves what the field held, and says so.
void ApplyValue(SNetworkFile& network, const SNetworkKey& key, const QString& value)
{
    const SSettingKey& entry = *FindSettingKey(key.key);
    CSettings& settings = network.settings;
    bool ok = true;
    if (entry.type == ESettingType::String) {
        // A string is tested before it is stored, so a bad one needs no undoing. With ECheck::Any
        // it always passes, so a password is never quoted in a problem line.
        ok = (key.check != ECheck::Host || IsHost(value)) &&
             (key.check != ECheck::Nick || !value.isEmpty());
        if (ok)
            AssignSettingValue(settings, entry, value);
    } else {
        // A number is known only once it has been read into the field, so the old one is kept to
        // put back: "ServerPort = 70000" fails InRange and the former port returns.
        const std::int32_t kept = settings.*entry.number;
        ok = AssignSettingValue(settings, entry, value) &&
             InRange(key.check, settings.*entry.number);
        if (!ok)
            settings.*entry.number = kept;
    }
    if (ok)
        return;
    // Read after the old value is back, so the message names what is really in force.
    const QString used = SettingValueText(settings, entry);
    // One arg() call with all the texts replaces each place once, so a "%1" inside a value from
    // the file is left as it is.
    network.problems << u"%1: %2 \"%3\" is not a valid value; using %4"_s.arg(
        ShownPath(network.name), entry.key, Shown(value),
        used.isEmpty() ? u"nothing"_s : Shown(used));
}

bool ReadNetworkFile(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    // A pipe or a device would block the start or never end.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        *error = u"not a plain file"_s;
        return false;
    }
    // A missing file passes the test above and fails here, so the reason comes from the system.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *bytes = file.read(kMaxFileSize + 1);
    // One byte more than allowed was asked for: exactly 1048576 bytes pass, 1048577 do not, and a
    // huge file is never read whole.
    if (bytes->size() > kMaxFileSize) {
        *error = u"larger than 1 MiB"_s;
        return false;
    }
    return true;
}

} // namespace

// Gives the first rule the name breaks, or an empty text for a good name.
QString NetworkNameProblem(const QString& name, bool translated)
{
    // QT_TRANSLATE_NOOP only marks a text for the translation tools; the lookup happens here and
    // must use the same context.
    const auto text = [translated](const char* english) {
        return translated ? QCoreApplication::translate("NetworkFiles", english)
                          : QString::fromUtf8(english);
    };
    if (name.isEmpty())
        return text(QT_TRANSLATE_NOOP("NetworkFiles", "Enter a name."));
    if (name.size() > kMaxNameLength)
        return text(QT_TRANSLATE_NOOP("NetworkFiles", "A name has at most %1 characters."))
            .arg(kMaxNameLength);
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
        return text(
            QT_TRANSLATE_NOOP("NetworkFiles", "Use only letters, digits, \"-\", \"_\" and \".\"."));
    // Rules out "." and ".." as well.
    if (name.startsWith(u'.'))
        return text(QT_TRANSLATE_NOOP("NetworkFiles", "A name cannot start with \".\"."));
    // The settings of a network "oftc_events" would be the script file of "oftc".
    if (name.endsWith(kEventsSuffix, Qt::CaseInsensitive))
        return text(QT_TRANSLATE_NOOP("NetworkFiles", "A name cannot end in \"_events\"."));
    for (QStringView taken : {u"Status", u"Debug"}) {
        if (taken.compare(name, Qt::CaseInsensitive) == 0)
            return text(QT_TRANSLATE_NOOP("NetworkFiles", "\"%1\" is the name of a window."))
                .arg(taken);
    }
    return QString();
}

bool IsValidNetworkName(const QString& name)
{
    return NetworkNameProblem(name).isEmpty();
}

QString NetworkFolderPath()
{
    return ProgramFilePath(u"networks"_s);
}

// Does not test the name; callers must do so before they touch the file.
QString NetworkFilePath(const QString& name)
{
    return NetworkFolderPath() + u'/' + name + u".ini"_s;
}

QString NetworkEventsPath(const QString& name)
{
    return NetworkFolderPath() + u'/' + name + kEventsSuffix.toString() + u".ini"_s;
}

const QStringList& NetworkConnectionKeys()
{
    // Built at the first call and kept, so the returned reference stays valid.
    static const QStringList keys = [] {
        QStringList list;
        for (const SNetworkKey& entry : kNetworkKeys)
            list << entry.key.toString();
        return list;
    }();
    return keys;
}

// Decides whether /set changes the network's settings or theSettings.
bool IsNetworkSettingKey(const SSettingKey& key)
{
    return kPasswordServerKey.compare(key.key, Qt::CaseInsensitive) == 0 ||
           FindNetworkKey(key.key.toString()) != nullptr;
}

QString BouncerNetworkFolder(const QString& entry, const QString& netId)
{
    // Without the dot, an id can be neither "." nor "..".
    const bool plainId = !netId.isEmpty() && netId.size() <= kMaxNameLength &&
                         std::all_of(netId.begin(), netId.end(),
                                     [](QChar c) { return IsNameCharacter(c) && c != u'.'; });
    // Any other id becomes "~" and the first 32 hex digits of its SHA-256, so the same id always
    // gives the same folder. "~" is no name character, so this cannot equal a plain id.
    const QString id =
        plainId ? netId
                : u'~' + QString::fromLatin1(
                             QCryptographicHash::hash(netId.toUtf8(), QCryptographicHash::Sha256)
                                 .toHex()
                                 .left(32));
    // For "oftc" and id "12" this is "oftc/12". "Status" is refused as a network name, so the
    // fallback meets no network's folder.
    return (IsValidNetworkName(entry) ? entry : u"Status"_s) + u'/' + id;
}

QString BouncerEventsPath(const QString& entry, const QString& netId)
{
    return NetworkFolderPath() + u'/' + BouncerNetworkFolder(entry, netId) +
           kEventsSuffix.toString() + u".ini"_s;
}

// Returns a network in every case; what went wrong is in its problems.
SNetworkFile LoadNetworkFile(const QString& name, const CSettings& base)
{
    SNetworkFile network{name, base, {}};
    CSettings& settings = network.settings;
    // The base's passwords belong to the base's server and must not reach this one.
    settings.ServerPass.clear();
    settings.SaslPassword.clear();
    settings.PasswordServer.clear();

    // Never started by itself on values its file did not choose.
    QByteArray bytes;
    QString error;
    if (!IsValidNetworkName(name)) {
        settings.AutoConnect = 0;
        network.problems << u"%1: %2"_s.arg(ShownPath(name), NetworkNameProblem(name));
        return network;
    }
    if (!ReadNetworkFile(NetworkFilePath(name), &bytes, &error)) {
        settings.AutoConnect = 0;
        network.problems << u"%1 cannot be read (%2); Tarvo.ini's values are used, without "
                            u"connecting at start"_s.arg(ShownPath(name), error);
        return network;
    }
    // Lines apply in file order, so the last valid value of a repeated key wins. Unknown keys are
    // passed over in silence.
    for (const QString& line : SplitSettingsFileLines(DecodeSettingsText(bytes))) {
        QString key;
        QString value;
        if (!SplitSettingLine(line, &key, &value))
            continue;
        if (const SNetworkKey* entry = FindNetworkKey(key))
            ApplyValue(network, *entry, value);
        else if (kPasswordServerKey.compare(key, Qt::CaseInsensitive) == 0)
            settings.PasswordServer = BoundSettingText(value);
    }
    // With 13 problems the first 10 stay and an eleventh line says "3 more".
    if (network.problems.size() > kMaxProblems) {
        const qsizetype more = network.problems.size() - kMaxProblems;
        network.problems.resize(kMaxProblems);
        network.problems << u"%1: %2 more values are not valid"_s.arg(ShownPath(name)).arg(more);
    }
    // Waits until all lines are read, so Server may stand below the password in the file. A
    // password without a PasswordServer is bound to the file's own server; without a password
    // there is nothing to bind.
    if (settings.ServerPass.isEmpty() && settings.SaslPassword.isEmpty())
        settings.PasswordServer.clear();
    else if (settings.PasswordServer.isEmpty())
        settings.BindPasswordsToServer();
    return network;
}

std::vector<SNetworkFile> LoadNetworkFiles(const CSettings& base, QStringList* skipped)
{
    const QDir folder(NetworkFolderPath());
    QStringList names;
    // Case matters: NAME.INI is not the file NetworkFilePath names.
    // System takes in a link that leads nowhere and a pipe, so each gets its line.
    const QDir::Filters filters = QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive;
    for (const QString& file : folder.entryList({u"*.ini"_s}, filters)) {
        const QString name = file.chopped(4);
        // Exact case here, so "x_EVENTS.ini" stays in the list and is reported below as an unfit
        // name.
        if (!name.endsWith(kEventsSuffix))
            names << name;
    }
    // Puts names that differ only in case side by side, which the comparison with networks.back()
    // relies on. The second comparison fixes their order: "OFTC" comes before "oftc" and is the
    // one kept.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });

    std::vector<SNetworkFile> networks;
    QStringList problems;
    for (const QString& name : names) {
        if (!IsValidNetworkName(name)) {
            problems << u"%1 is skipped: %2"_s.arg(ShownPath(name), NetworkNameProblem(name));
        } else if (!networks.empty() && CompareNoCase(networks.back().name, name) == 0) {
            // Two windows, log folders and /network targets of one name.
            problems << u"%1 is skipped: %2 has that name"_s.arg(ShownPath(name),
                                                                 ShownPath(networks.back().name));
        } else {
            networks.push_back(LoadNetworkFile(name, base));
        }
    }
    // Replaces what the list held; null when the caller does not want it.
    if (skipped)
        *skipped = problems;
    return networks;
}

bool SaveNetworkFile(const QString& name, const CSettings& settings)
{
    QString error;
    if (!IsValidNetworkName(name) || !EnsureFolder(NetworkFolderPath(), &error))
        return false;
    // A copy, because the password binding may have to change while the caller's settings must
    // not. The rules are those of LoadNetworkFile.
    CSettings saved = settings;
    if (saved.ServerPass.isEmpty() && saved.SaslPassword.isEmpty())
        saved.PasswordServer.clear();
    else if (saved.PasswordServer.isEmpty())
        saved.BindPasswordsToServer();
    QStringList keys = NetworkConnectionKeys();
    keys << kPasswordServerKey.toString();

    const QString path = NetworkFilePath(name);
    // exists() follows a link, so one that leads nowhere is found only by isSymLink().
    const QFileInfo info(path);
    // The file holds the network's passwords: private, as a new one is,
    // whatever mode a hand-made one had.
    if (info.exists() || info.isSymLink())
        return SaveSettingKeysTo(saved, path, keys) &&
               QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Every key written, an empty one too: a key left out would be Tarvo.ini's.
    QByteArray bytes;
    for (const QString& key : keys) {
        const QString value = SettingValueText(saved, *FindSettingKey(key));
        // May be left out, because loading clears the base's PasswordServer before it reads the
        // file.
        if (key == kPasswordServerKey && value.isEmpty())
            continue;
        bytes += EncodeToCodepage(kCodepageAnsi, key + u" = "_s + value) + "\r\n";
    }
    return WritePrivateFile(path, bytes);
}

// True means that nothing is left under that name, also when there was no file to begin with.
bool RemoveNetworkFile(const QString& name)
{
    if (!IsValidNetworkName(name))
        return false;
    const QString path = NetworkFilePath(name);
    if (QFile::remove(path))
        return true;
    // A link that leads nowhere still counts as present, so a failed removal of one is reported as
    // a failure.
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}
