#pragma once

#include <QString>
#include <QStringList>

struct SCommandLine {
    bool help = false;
    bool version = false;
    QString home;
    QString error; // not empty: the one-line reason the arguments were refused
};

// Reads Tarvo's own options and lets Qt's pass (args without the program name).
SCommandLine ParseCommandLine(const QStringList& args);

QString UsageText();
