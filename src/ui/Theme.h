#pragma once

#include "ThemeChoice.h"

#include <QColor>
#include <QObject>
#include <QPalette>

#include <cstdint>

class QEvent;

// The colours Tarvo draws with. The settings hold the light set (the
// defaults) and any colour the user chose; under the dark set a colour that
// is still a light default is drawn as its dark counterpart, so stored lines
// and Tarvo.ini stay as they are whatever the theme.

// Light until a CAppTheme decides otherwise.
bool DarkColoursInUse();

// Its window darker than its text.
bool IsDarkPalette(const QPalette& palette);
bool UsesDarkColours(EThemeChoice choice, bool desktopIsDark);

// A colour of the settings or of a stored line (0x00BBGGRR) as the set in
// use shows it, before it is made readable.
QColor ThemedColour(std::int32_t stored, bool dark = DarkColoursInUse());
// The chat windows' background.
QColor ChatBackground();
// A line's colour drawn on background: themed, then made readable on it.
QColor ChatTextColour(std::int32_t stored, const QColor& background);
// Halfway from text to background, then readable: the colour of lines from
// a window's log.
QColor DimmedOn(const QColor& text, const QColor& background);
// What shows between a channel's text and its member list.
QColor ChannelFillColour();

// The whole palette of the light or the dark set, for the widgets when the
// theme asked for differs from the desktop's.
QPalette ThemePalette(bool dark);

// Follows the Theme setting and the desktop: decides the colour set, gives
// the application a palette of its own only when Theme forces the set the
// desktop does not have, and repaints everything when either changes.
class CAppTheme : public QObject
{
    Q_OBJECT

public:
    explicit CAppTheme(QObject* parent = nullptr);
    // The desktop's palette back, the light set in use again.
    ~CAppTheme() override;

    // Theme may have changed.
    void Apply();
    bool OverridesPalette() const { return m_overridden; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestoreDesktopPalette();

    // What the application had before Tarvo's own palette replaced it.
    QPalette m_desktop;
    QPalette m_applied;
    bool m_overridden = false;
    // Palette changes made here come back as events while they are made.
    bool m_applying = false;
};
