#include "NetworkFiles.h"

#include "ProgramFolder.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

bool IsValidNetworkName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name.startsWith(u'.'))
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_' && c != u'.')
            return false;
    }
    return true;
}

QString NetworkFolderPath()
{
    return ProgramFilePath(u"networks"_s);
}

QString NetworkFilePath(const QString& name)
{
    return NetworkFolderPath() + u'/' + name + u".ini"_s;
}

QString NetworkEventsPath(const QString& name)
{
    return NetworkFolderPath() + u'/' + name + u"_events.ini"_s;
}

std::vector<SNetworkFile> LoadNetworkFiles(const CSettings& base, QStringList*)
{
    std::vector<SNetworkFile> networks;
    const QStringList files =
        QDir(NetworkFolderPath()).entryList({u"*.ini"_s}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        const QString name = file.chopped(4);
        if (name.endsWith(u"_events"_s) || !IsValidNetworkName(name))
            continue;
        SNetworkFile network{name, base, {}};
        network.settings.ServerPass.clear();
        network.settings.SaslPassword.clear();
        network.settings.PasswordServer.clear();
        network.settings.LoadFrom(NetworkFilePath(name));
        networks.push_back(std::move(network));
    }
    return networks;
}
