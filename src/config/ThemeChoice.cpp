/*
 * Turns the text of the Theme setting into one of three choices, and a choice back into its name,
 * through one shared table. Text that matches no row is read as System, and ThemeSettingProblem
 * words the message about it.
 */
#include "ThemeChoice.h"

#include "CSettings.h"
#include "ControlCharacters.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SThemeName {
    QStringView name;
    EThemeChoice choice;
};

constexpr std::array kThemeNames{
    SThemeName{u"system", EThemeChoice::System},
    SThemeName{u"light", EThemeChoice::Light},
    SThemeName{u"dark", EThemeChoice::Dark},
};

// A value from a hand-edited file goes into a line for the user.
constexpr qsizetype kMaxShownValue = 40;

} // namespace

std::optional<EThemeChoice> ParseThemeChoice(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    for (const SThemeName& entry : kThemeNames) {
        if (entry.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return entry.choice;
    }
    return std::nullopt;
}

QString ThemeChoiceName(EThemeChoice choice)
{
    for (const SThemeName& entry : kThemeNames) {
        if (entry.choice == choice)
            return entry.name.toString();
    }
    // Reached only by a choice that has no row in the table; the first row, "system", answers for
    // it.
    return kThemeNames.front().name.toString();
}

EThemeChoice ThemeChoiceOf(const CSettings& settings)
{
    return ParseThemeChoice(settings.Theme).value_or(EThemeChoice::System);
}

QString ThemeSettingProblem(const CSettings& settings)
{
    if (ParseThemeChoice(settings.Theme))
        return QString();
    // Control characters go before the cut, so they take none of the 40 places: 50 characters left
    // are shown as 40 and "...".
    QString shown = WithoutControls(settings.Theme);
    if (shown.size() > kMaxShownValue)
        shown = shown.left(kMaxShownValue) + u"..."_s;
    return u"Theme \"%1\" is not a valid value; using %2"_s.arg(
        shown, ThemeChoiceName(EThemeChoice::System));
}
