#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// One log file per window name in the log folder inside the program folder.
// Every record opens, appends and closes the file, so a log is complete
// after every line; every failure is silent and the next record tries again.

// The ten characters \ / ? * : | " ' < > become "_".
QString CleanLogFileName(const QString& fileName);

// program folder + "/" + LogDirectory + "/" + the cleaned file name
QString LogFilePath(const QString& fileName);

// "[hh:mm:ss] " when LogTimestamps is on, the text with every control but
// tab and the IRC formatting codes written as "?", then CR LF.
QString LineRecord(const QTime& time, const QString& text);

// "\r\nSession Start: yyyy/mm/dd hh:mm:ss\r\n" or "Session Close: ...\r\n".
QString SessionRecord(const QString& word, const QDateTime& now);

// Appends text converted to Codepage, unless Logging is off. A record of any
// length is written whole.
void AppendToLog(const QString& fileName, const QString& text);

void WriteLogLine(const QTime& time, const QString& text, const QString& fileName);
