/*
 * Chooses between a light and a dark colour set and turns stored colours into the ones drawn.
 * CAppTheme::Apply settles the set from the Theme setting and the desktop's palette and keeps it
 * in darkColours, which the free functions read without needing the theme object. A stored colour
 * goes through ThemedColour first, and text colours then through ReadableOn. The application
 * palette is replaced only when the setting forces the set the desktop lacks, and an event filter
 * on qApp runs Apply again when the palette changes from outside.
 */
#include "Theme.h"

#include "CSettings.h"
#include "FormatRuns.h"
#include "TextRender.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <array>

namespace {

bool darkColours = false;

// The same values as the background and text rows of kDarkCounterparts (30, 31, 34 is 0x1e1f22);
// change them together, or dimmed backlog lines are mixed for another background than the default
// one drawn.
const QColor kDarkBackground(30, 31, 34);
const QColor kDarkText(220, 220, 220);

// The two members differ in byte order: light is 0x00BBGGRR as stored, dark is 0xRRGGBB as QColor
// takes it. Pure red is 0x0000ff in light, and its counterpart is 0xff7373.
struct SColourPair {
    std::int32_t light;
    QRgb dark;
};

// The light defaults of the settings, and the colours the program itself
// writes lines and labels in, each with its counterpart on the dark
// background: the same hue, lighter.
constexpr std::array kDarkCounterparts{
    SColourPair{MakeColor(255, 255, 255), 0x1e1f22}, // background
    SColourPair{MakeColor(0, 0, 0), 0xdcdcdc},       // text
    SColourPair{MakeColor(0, 128, 0), 0x73c973},     // join, mode
    SColourPair{MakeColor(0, 0, 255), 0x7aa2ff},     // part; a button's new events
    SColourPair{MakeColor(128, 0, 128), 0xd68cd6},   // action
    SColourPair{MakeColor(0, 0, 128), 0x8ca8ff},     // notice
    SColourPair{MakeColor(192, 0, 192), 0xf578f5},   // highlight
    SColourPair{MakeColor(255, 0, 0), 0xff7373},     // a button's new messages
    SColourPair{MakeColor(128, 128, 128), 0x969696}, // Debug's echo of sent lines
};

std::int32_t ToColorRef(const QColor& colour)
{
    return MakeColor(colour.red(), colour.green(), colour.blue());
}

} // namespace

bool DarkColoursInUse()
{
    return darkColours;
}

bool IsDarkPalette(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

bool UsesDarkColours(EThemeChoice choice, bool desktopIsDark)
{
    return choice == EThemeChoice::Dark || (choice == EThemeChoice::System && desktopIsDark);
}

QColor ThemedColour(std::int32_t stored, bool dark)
{
    if (!dark)
        return ToQColor(stored);
    // Only an exact match is replaced, so a colour the user chose passes through unchanged unless
    // it equals a light default.
    for (const SColourPair& pair : kDarkCounterparts) {
        if (pair.light == stored)
            return QColor(pair.dark);
    }
    // Backlog lines were stored dimmed from the light defaults.
    static const std::int32_t lightDimmed =
        ToColorRef(DimmedOn(ToQColor(MakeColor(0, 0, 0)), ToQColor(MakeColor(255, 255, 255))));
    // Mixed again from the dark pair, since the grey stored for a light background is in no row of
    // the table.
    if (stored == lightDimmed)
        return DimmedOn(kDarkText, kDarkBackground);
    return ToQColor(stored);
}

QColor ChatBackground()
{
    return ThemedColour(theSettings.BackgroundColor);
}

QColor ChatTextColour(std::int32_t stored, const QColor& background)
{
    // Themed first: a colour already adjusted for readability might no longer equal its light
    // default and would miss its counterpart.
    return ReadableOn(ThemedColour(stored), background);
}

QColor DimmedOn(const QColor& text, const QColor& background)
{
    // Integer halves: the dark text on the dark background gives (125, 125, 127) before
    // ReadableOn.
    const QColor half((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                      (text.blue() + background.blue()) / 2);
    return ReadableOn(half, background);
}

QColor ChannelFillColour()
{
    return DarkColoursInUse() ? QColor(77, 68, 0) : QColor(255, 255, 0);
}

QPalette ThemePalette(bool dark)
{
    struct SRole {
        QPalette::ColorRole role;
        QRgb light;
        QRgb dark;
    };
    static constexpr std::array kRoles{
        SRole{QPalette::Window, 0xefefef, 0x2d2e32},
        SRole{QPalette::WindowText, 0x000000, 0xdcdcdc},
        // Lighter than the dark chat background, so the input line over it
        // shows as a field.
        SRole{QPalette::Base, 0xffffff, 0x2a2b30},
        SRole{QPalette::AlternateBase, 0xf7f7f7, 0x313238},
        SRole{QPalette::ToolTipBase, 0xffffdc, 0x2d2e32},
        SRole{QPalette::ToolTipText, 0x000000, 0xdcdcdc},
        SRole{QPalette::PlaceholderText, 0x7f7f7f, 0x8c8c8c},
        SRole{QPalette::Text, 0x000000, 0xdcdcdc},
        SRole{QPalette::Button, 0xefefef, 0x35363a},
        SRole{QPalette::ButtonText, 0x000000, 0xdcdcdc},
        SRole{QPalette::BrightText, 0xffffff, 0xff7373},
        SRole{QPalette::Light, 0xffffff, 0x4a4b50},
        SRole{QPalette::Midlight, 0xcacaca, 0x3f4045},
        SRole{QPalette::Dark, 0x9f9f9f, 0x1a1a1d},
        SRole{QPalette::Mid, 0xb8b8b8, 0x2a2b2f},
        SRole{QPalette::Shadow, 0x767676, 0x0f0f10},
        SRole{QPalette::Highlight, 0x308cc6, 0x3d6fb6},
        SRole{QPalette::HighlightedText, 0xffffff, 0xffffff},
        SRole{QPalette::Link, 0x0000ff, 0x7aa2ff},
        SRole{QPalette::LinkVisited, 0xff00ff, 0xd68cd6},
    };
    QPalette palette;
    for (const SRole& entry : kRoles)
        palette.setColor(entry.role, QColor(dark ? entry.dark : entry.light));
    // Set after the loop, because setColor without a group writes all groups and would overwrite
    // these.
    const QColor disabled(dark ? 0x7a7a7a : 0xa0a0a0);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

CAppTheme::CAppTheme(QObject* parent) : QObject(parent)
{
    // A filter on the application object sees the events of other objects too, hence the check of
    // watched in eventFilter.
    qApp->installEventFilter(this);
    Apply();
}

CAppTheme::~CAppTheme()
{
    qApp->removeEventFilter(this);
    RestoreDesktopPalette();
    darkColours = false;
}

void CAppTheme::RestoreDesktopPalette()
{
    // Without an override the palette in use is already the desktop's, and m_desktop may be an
    // older one.
    if (!m_overridden)
        return;
    m_applying = true;
    QApplication::setPalette(m_desktop);
    m_applying = false;
    m_overridden = false;
}

void CAppTheme::Apply()
{
    // Our own palette has to go before the desktop's is read. Otherwise, going from a forced Dark
    // to System on a light desktop, Apply would take our dark palette for the desktop's and stay
    // dark.
    RestoreDesktopPalette();
    m_desktop = QApplication::palette();
    const bool desktopIsDark = IsDarkPalette(m_desktop);
    const EThemeChoice choice = ThemeChoiceOf(theSettings);
    // Settled before setPalette, so that a widget handling the palette change already finds the
    // new set.
    darkColours = UsesDarkColours(choice, desktopIsDark);
    // Under System the desktop's palette stays, whatever it is.
    if (choice != EThemeChoice::System && darkColours != desktopIsDark) {
        // Kept so that eventFilter can tell our palette from a foreign one.
        m_applied = ThemePalette(darkColours);
        m_applying = true;
        QApplication::setPalette(m_applied);
        m_applying = false;
        m_overridden = true;
    }
    // The chat windows draw from the settings, not the palette.
    for (QWidget* widget : QApplication::allWidgets())
        widget->update();
}

bool CAppTheme::eventFilter(QObject* watched, QEvent* event)
{
    // An event is ignored while we set a palette ourselves, and also when our override is still
    // the palette in use, as nothing has then been replaced.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applying &&
        !(m_overridden && QApplication::palette() == m_applied)) {
        // The desktop's palette changed, or someone put theirs over ours.
        m_overridden = false;
        // With m_overridden cleared, Apply skips the restore and takes the new palette as the
        // desktop's instead of putting the old m_desktop over it.
        Apply();
    }
    return QObject::eventFilter(watched, event);
}
