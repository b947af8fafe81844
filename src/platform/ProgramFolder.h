#pragma once

#include <QString>

// Where Tarvo.ini, Tarvo_events.ini and the log folder live.
struct SProgramFolderSources {
    QString homeOption;    // --home DIR
    QString envHome;       // TARVO_HOME
    QString executableDir; // used when a Tarvo.ini is there (a portable copy)
    QString xdgConfigHome; // XDG_CONFIG_HOME
    QString userHome;      // HOME
};

// The first source that applies, as an absolute path with "/" separators.
QString ChooseProgramFolder(const SProgramFolderSources& sources);

// The sources of this process: its environment and its executable's folder.
SProgramFolderSources ProcessProgramFolderSources(const QString& homeOption);

// Creates the folder with its parents; on failure says why in *error.
bool EnsureFolder(const QString& path, QString* error);

// Set once at start-up, before any other thread runs.
void SetProgramFolder(const QString& path);
const QString& ProgramFolder();

// path inside the program folder
QString ProgramFilePath(const QString& fileName);
