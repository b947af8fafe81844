#include "SettingsFile.h"

#include "CSettings.h"
#include "CTokenizer.h"
#include "Codepage.h"
#include "PrivateFile.h"
#include "SettingKeyTable.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

bool ReadFileBytes(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

void AppendLine(QByteArray* out, const QString& line)
{
    out->append(EncodeToCodepage(kCodepageAnsi, line));
    out->append("\r\n");
}

QString WithoutTrailingSpace(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

} // namespace

QString DecodeSettingsText(QByteArray bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return DecodeFromCodepage(kCodepageAnsi, bytes);
}

QStringList SplitSettingsFileLines(const QString& text)
{
    const CTokenizer lines(CTokenizer::Collapse(text, u'\n'));
    QStringList result = lines.Text().split(u'\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

bool SplitSettingLine(const QString& line, QString* key, QString* value)
{
    if (!line.contains(u'=') || line.startsWith(u';'))
        return false;
    const CTokenizer tokens(line);
    *key = tokens.GetToken(u'=', 0).trimmed();
    *value = tokens.GetRest(u'=').trimmed();
    return true;
}

void CSettings::LoadFrom(const QString& path)
{
    QByteArray bytes;
    if (!ReadFileBytes(path, &bytes))
        return;
    for (const QString& line : SplitSettingsFileLines(DecodeSettingsText(bytes))) {
        QString key;
        QString value;
        if (!SplitSettingLine(line, &key, &value))
            continue;
        if (const SSettingKey* entry = FindSettingKey(key))
            AssignSettingValue(*this, *entry, value);
    }
    // A file from before the passwords named their server: they are for the
    // server saved with them.
    if (PasswordServer.isEmpty() && (!ServerPass.isEmpty() || !SaslPassword.isEmpty()))
        BindPasswordsToServer();
}

bool CSettings::SaveTo(const QString& path)
{
    // The passwords keep the server they were entered for, whatever server
    // is set now; one set without naming one (by /set) is for this one.
    if (ServerPass.isEmpty() && SaslPassword.isEmpty())
        PasswordServer.clear();
    else if (PasswordServer.isEmpty())
        BindPasswordsToServer();
    // Both copies hold the server password: readable by the owner only. A
    // failed backup does not stop the save.
    QByteArray oldBytes;
    if (ReadFileBytes(path, &oldBytes))
        WritePrivateFile(SettingsBackupPath(path), oldBytes);

    std::array<bool, SettingKeyTable.size()> written{};
    QByteArray out;
    for (const QString& rawLine : SplitSettingsFileLines(DecodeSettingsText(oldBytes))) {
        const QString line = WithoutTrailingSpace(rawLine);
        QString key;
        QString value;
        if (!SplitSettingLine(line, &key, &value)) {
            AppendLine(&out, line);
            continue;
        }
        const SSettingKey* entry = FindSettingKey(key);
        if (!entry) {
            AppendLine(&out, QString()); // a setting we do not know is dropped
            continue;
        }
        AppendLine(&out, key + u" = "_s + SettingValueText(*this, *entry));
        written[static_cast<std::size_t>(entry - SettingKeyTable.data())] = true;
    }
    for (std::size_t i = 0; i < SettingKeyTable.size(); ++i) {
        const QString value = SettingValueText(*this, SettingKeyTable[i]);
        if (!written[i] && !value.isEmpty())
            AppendLine(&out, SettingKeyTable[i].key.toString() + u" = "_s + value);
    }
    // Written aside and renamed over, so a crash or a full disk mid-save
    // never leaves a partial Tarvo.ini; a link's target is what changes.
    const QString file = FileBehindLinks(path);
    return !file.isEmpty() && WritePrivateFile(file, out);
}

bool SaveSettingKeysTo(const CSettings& settings, const QString& path, const QStringList& keys)
{
    QByteArray oldBytes;
    if (!ReadFileBytes(path, &oldBytes))
        return false;
    std::vector<const SSettingKey*> entries;
    for (const QString& key : keys) {
        if (const SSettingKey* entry = FindSettingKey(key))
            entries.push_back(entry);
    }
    const auto wanted = [&entries](const SSettingKey* entry) {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    };

    // What follows a NUL is never read, so it stays where it is, untouched.
    const qsizetype zero = oldBytes.indexOf('\0');
    const QByteArray text = zero >= 0 ? oldBytes.left(zero) : oldBytes;
    std::vector<bool> written(entries.size(), false);
    QByteArray out;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray raw = text.mid(start, end - start);
        start = end;
        QString key;
        QString value;
        const QString line = WithoutTrailingSpace(DecodeSettingsText(raw));
        const SSettingKey* entry =
            SplitSettingLine(line, &key, &value) ? FindSettingKey(key) : nullptr;
        if (!entry || !wanted(entry)) {
            out.append(raw);
            continue;
        }
        const auto at = std::find(entries.begin(), entries.end(), entry) - entries.begin();
        written[static_cast<std::size_t>(at)] = true;
        const QByteArray ending = raw.endsWith("\r\n") ? "\r\n" : raw.endsWith('\n') ? "\n" : "";
        out.append(
            EncodeToCodepage(kCodepageAnsi, key + u" = "_s + SettingValueText(settings, *entry)));
        out.append(ending);
    }
    if (!out.isEmpty() && !out.endsWith('\n') &&
        std::find(written.begin(), written.end(), false) != written.end())
        out.append("\r\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!written[i])
            AppendLine(&out, entries[i]->key.toString() + u" = "_s +
                                 SettingValueText(settings, *entries[i]));
    }
    if (zero >= 0)
        out.append(oldBytes.mid(zero));
    // Not the user's save: the backup of their last one stays, and the file
    // stays where and what it is (a link's target, its mode, read-only).
    return RewriteExistingFile(path, out);
}
