#include "CSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

// Loads arbitrary bytes as Tarvo.ini, saves, and loads the result again: the
// second save must give the same file as the first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tarvo.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    CSettings settings;
    settings.LoadFrom(path);
    if (!settings.SaveTo(path))
        return 0;
    QFile first(path);
    first.open(QIODevice::ReadOnly);
    const QByteArray once = first.readAll();
    first.close();
    CSettings again;
    again.LoadFrom(path);
    again.SaveTo(path);
    QFile second(path);
    second.open(QIODevice::ReadOnly);
    if (second.readAll() != once)
        __builtin_trap();
    return 0;
}
