#pragma once

#include "CSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

struct SNetworkFile {
    QString name;
    CSettings settings;
    QStringList problems;
};
bool IsValidNetworkName(const QString& name);
QString NetworkFolderPath();
QString NetworkFilePath(const QString& name);
QString NetworkEventsPath(const QString& name);
std::vector<SNetworkFile> LoadNetworkFiles(const CSettings& base, QStringList* skipped = nullptr);
