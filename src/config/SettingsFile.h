#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file is 8-bit text in the system code page and ends at its first NUL.
QString DecodeSettingsText(QByteArray bytes);

// The lines of Tarvo.ini: cut at LF, a run of LFs counting as one, the empty
// remainder after the last line end dropped. A CR stays with its line.
QStringList SplitSettingsFileLines(const QString& text);

// "key = value" with both sides trimmed and a run of "=" read as one; false
// for lines without "=" and for comments (";" as the very first character).
bool SplitSettingLine(const QString& line, QString* key, QString* value);

class CSettings;

// Writes only the given keys of settings into the Tarvo.ini at path: their
// lines take the new values, missing ones are added at the end, and every
// other byte stays as it was, hand edits included. False, and no file
// made, when there is none to read.
bool SaveSettingKeysTo(const CSettings& settings, const QString& path, const QStringList& keys);
