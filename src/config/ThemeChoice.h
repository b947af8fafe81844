#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class CSettings;

// What the Theme setting asks for.
enum class EThemeChoice { System, Light, Dark };

// "system", "light" or "dark", letter case ignored; none for anything else.
std::optional<EThemeChoice> ParseThemeChoice(QStringView text);
QString ThemeChoiceName(EThemeChoice choice);

// A value Tarvo does not know is read as System.
EThemeChoice ThemeChoiceOf(const CSettings& settings);

// Empty when Theme holds a value Tarvo knows, else the line that names the
// bad value and what is used instead.
QString ThemeSettingProblem(const CSettings& settings);
