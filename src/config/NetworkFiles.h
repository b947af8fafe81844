#pragma once

#include "CSettings.h"

struct SSettingKey;

#include <QString>
#include <QStringList>

#include <vector>

// One further network: its name (the file's name without .ini) and its settings: a copy of the
// Tarvo.ini settings with the file's connection keys laid over them.
struct SNetworkFile {
    QString name;
    CSettings settings;
    // One clear, user-readable line per problem met while reading (bad value, unreadable file); the
    // key keeps the Tarvo.ini value. Shown in that network's Status window by the session.
    QStringList problems;
};

// [A-Za-z0-9._-]+, at most 64 characters, not starting with ".", not ending in "_events" (that
// is a network's events script), and case-insensitively not "Status" or "Debug".
bool IsValidNetworkName(const QString& name);
// Why a name is refused, as a short sentence for the user; empty for a valid one. A Status line
// keeps it in English, as every line of a window; a dialog shows it translated.
QString NetworkNameProblem(const QString& name, bool translated = false);

QString NetworkFolderPath();                    // ProgramFilePath("networks")
QString NetworkFilePath(const QString& name);   // networks/NAME.ini
QString NetworkEventsPath(const QString& name); // networks/NAME_events.ini
// Server, ServerPort, ServerSecure, ServerSecureBehaviour, ServerPass, Nick1 to Nick3, Ident,
// Realname, SaslUser, SaslPassword, ClientCertificate, AutoConnect, AutoReconnect,
// FloodProtection, Codepage, QuitMessage.
const QStringList& NetworkConnectionKeys();
// One of those keys, or PasswordServer: what a network has of its own.
bool IsNetworkSettingKey(const SSettingKey& key);

// Where a bouncer's network keeps its files, under its bouncer entry: "ENTRY/ID", ENTRY the
// entry's name ("Status" for the first network, a name no file may have) and ID the bouncer's
// id of the network, kept over renames. An id of other characters than letters, digits, "-"
// and "_", or longer than 64, becomes "~" and a hash of it: no id leads out of its folder.
QString BouncerNetworkFolder(const QString& entry, const QString& netId);
QString BouncerEventsPath(const QString& entry,
                          const QString& netId); // networks/ENTRY/ID_events.ini

// Every networks/*.ini whose name is valid, sorted by name (case-insensitively); files with an
// invalid name, or a name another file has in another case, are skipped with a problem line in
// skipped if given. base is the Tarvo.ini settings.
std::vector<SNetworkFile> LoadNetworkFiles(const CSettings& base, QStringList* skipped = nullptr);
// The passwords are never base's: without their own in the file they are empty, and they are
// for the network's own server unless the file names one in PasswordServer.
SNetworkFile LoadNetworkFile(const QString& name, const CSettings& base);

// Writes the connection keys of settings (and PasswordServer) to networks/NAME.ini, creating
// networks/ with mode 0700: a new file is written aside and renamed with mode 0600, an existing
// one keeps its comments, other lines and mode. False on failure.
bool SaveNetworkFile(const QString& name, const CSettings& settings);
// The .ini only; the events script and the logs stay.
bool RemoveNetworkFile(const QString& name);
