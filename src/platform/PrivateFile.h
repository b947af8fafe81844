#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with bytes as one step: written to a new file in the same
// folder (mode 0600), flushed to disk, then renamed over the old one. On any
// failure the old file is left as it was and false is returned.
bool WritePrivateFile(const QString& path, const QByteArray& bytes);

// The same, for a file that exists and that the user lets us change: its
// links are followed, the file they lead to is replaced and keeps its mode
// (and its owner where we may keep it). A file without a write permission,
// or a link that leads nowhere, is left as it is and false returned.
bool RewriteExistingFile(const QString& path, const QByteArray& bytes);

// The file path names once every link is followed; path itself when it
// names no link, empty when a link leads nowhere.
QString FileBehindLinks(const QString& path);
