#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with bytes as one step: written to a new file in the same
// folder (mode 0600), flushed to disk, then renamed over the old one. On any
// failure the old file is left as it was and false is returned.
bool WritePrivateFile(const QString& path, const QByteArray& bytes);
