#pragma once

#include "CSettings.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

enum class ESettingType { Integer = 0, String = 1, Color = 2, Codepage = 3 };

struct SSettingKey {
    QStringView key;
    ESettingType type;
    std::int32_t CSettings::*number; // Integer, Color and Codepage
    QString CSettings::*text;        // String
};

// The persistent settings in the order missing keys are appended to the file.
extern const std::array<SSettingKey, 62> SettingKeyTable;

struct SCodepageName {
    QStringView name;
    int codepage;
};

extern const std::array<SCodepageName, 6> CodepageNames;

// The key ignoring letter case, or nullptr.
const SSettingKey* FindSettingKey(QStringView key);

// A password: never shown back to the user.
bool IsSecretSetting(const SSettingKey& key);

// "" when the code page has no name.
QString CodepageName(int codepage);

// The conversions Tarvo.ini and /set share. Each returns false and leaves
// the field alone when the text holds no value of its type.
bool ParseSettingInteger(QStringView text, std::int32_t* value);
bool ParseSettingColor(QStringView text, std::int32_t* value);
bool ParseCodepageName(QStringView text, std::int32_t* value);
bool AssignSettingValue(CSettings& settings, const SSettingKey& key, const QString& value);

// That key's field of from written into to.
void CopySettingValue(CSettings& to, const CSettings& from, const SSettingKey& key);

// "%d", the text, "%06X" or the code page name.
QString SettingValueText(const CSettings& settings, const SSettingKey& key);

// A string setting cut to what its field holds, never inside a surrogate pair.
QString BoundSettingText(const QString& text);
