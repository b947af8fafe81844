#pragma once

#include <QString>

#include <chrono>

// "5 seconds", "1 second"; a limit shortened below whole seconds keeps its
// tenths ("0.5 seconds").
inline QString SecondsText(std::chrono::milliseconds time)
{
    const auto ms = time.count();
    if (ms == 1000)
        return QStringLiteral("1 second");
    const QString number = ms % 1000 == 0 ? QString::number(ms / 1000)
                                          : QString::number(static_cast<double>(ms) / 1000, 'f', 1);
    return number + QStringLiteral(" seconds");
}
