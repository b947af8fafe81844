#include "SettingsFile.h"

#include "CSettings.h"
#include "CTokenizer.h"
#include "Codepage.h"
#include "PrivateFile.h"
#include "SettingKeyTable.h"

#include <QFile>

#include <array>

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

// The file is 8-bit text in the system code page and ends at its first NUL.
QString DecodeSettingsText(QByteArray bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return DecodeFromCodepage(kCodepageAnsi, bytes);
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
    ServerPassServer = Server;
}

bool CSettings::SaveTo(const QString& path)
{
    // The password was entered beside this server in the Options dialog.
    ServerPassServer = Server;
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
    // never leaves a partial Tarvo.ini.
    return WritePrivateFile(path, out);
}
