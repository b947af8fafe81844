/*
 * Checks how the chat colours and the application's palette follow the Theme setting and the
 * desktop's palette. Tests play the desktop through QApplication::setPalette(), create a
 * CAppTheme, and read the outcome from DarkColoursInUse(), the palette or a painted pixel of the
 * status window. The palette and theSettings are shared by the whole process, so the order in
 * which desktop, setting and theme are put in place matters. Stored colours, bad values and the
 * main window's /set are checked as well.
 */
#include "CMainFrame.h"
#include "CClientContainer.h"
#include "FormatRuns.h"
#include "SessionFixture.h"
#include "TextRender.h"
#include "Theme.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A palette as a desktop hands it over, light or dark.
QPalette DesktopPalette(bool dark)
{
    // Qt works out the other colour roles from this one button colour, so a single grey settles
    // whether the palette is light or dark.
    return QPalette(dark ? QColor(53, 53, 53) : QColor(239, 239, 239));
}

bool Readable(const QColor& colour, const QColor& background)
{
    return ReadableOn(colour, background) == colour;
}

// Every test leaves the application with the platform's own palette.
class ThemeTest : public SessionTest
{
protected:
    void TearDown() override
    {
        // The theme goes first because its end puts the desktop's palette back; after the next
        // line, that would undo the reset.
        m_theme.reset();
        QApplication::setPalette(QPalette());
        SessionTest::TearDown();
    }

    static void SetDesktop(bool dark) { QApplication::setPalette(DesktopPalette(dark)); }

    QStringList StatusLines() const
    {
        const CLineBuffer& lines =
            static_cast<const CTextWindow*>(m_session->StatusWindow())->Lines();
        QStringList texts;
        for (int i = 0; i < lines.Count(); ++i)
            texts << lines.Text(i);
        return texts;
    }

    // The status window's background, below its last line.
    QColor PaintedBackground() const
    {
        // grab() paints the widget during the call, so a changed colour is seen without running
        // the event loop first.
        auto* status = static_cast<CTextWindow*>(m_session->StatusWindow());
        const QImage image = status->grab().toImage();
        return image.pixelColor(5, status->TextRect().bottom() - 2);
    }

    std::unique_ptr<CAppTheme> m_theme;
};

struct SChoiceCase {
    const char* name;
    const char* theme;
    bool desktopDark;
    bool dark;
    bool ownPalette;
};

class ThemeChoiceTest : public ThemeTest, public ::testing::WithParamInterface<SChoiceCase>
{
};

TEST_P(ThemeChoiceTest, ColoursAndPaletteMatch)
{
    const SChoiceCase& c = GetParam();
    SetDesktop(c.desktopDark);
    const QPalette desktop = QApplication::palette();
    // The setting is written before the theme is constructed and Apply() is not called, so
    // construction alone must choose the colours.
    theSettings.Theme = QString::fromLatin1(c.theme);
    m_theme = std::make_unique<CAppTheme>();
    EXPECT_EQ(DarkColoursInUse(), c.dark);
    EXPECT_EQ(m_theme->OverridesPalette(), c.ownPalette);
    // The widgets' palette is as dark as the chat windows.
    EXPECT_EQ(IsDarkPalette(QApplication::palette()), c.dark);
    // Light shows the stored background unchanged and dark shows another colour, so the two are
    // equal exactly when dark is false.
    EXPECT_EQ(ChatBackground() == ToQColor(theSettings.BackgroundColor), !c.dark);
    m_theme.reset();
    EXPECT_FALSE(DarkColoursInUse());
    EXPECT_EQ(QApplication::palette(), desktop);
}

// A palette of its own is expected only where the outcome differs from the desktop: light on dark,
// or dark on light. " Dark " adds spaces to the changed letter case. "purple" runs on a dark
// desktop so that falling back to system can be told from falling back to light.
INSTANTIATE_TEST_SUITE_P(
    Theme, ThemeChoiceTest,
    ::testing::Values(SChoiceCase{"SystemOnLight", "system", false, false, false},
                      SChoiceCase{"SystemOnDark", "system", true, true, false},
                      SChoiceCase{"LightOnLight", "light", false, false, false},
                      SChoiceCase{"LightOnDark", "light", true, false, true},
                      SChoiceCase{"DarkOnLight", "dark", false, true, true},
                      SChoiceCase{"DarkOnDark", "dark", true, true, false},
                      SChoiceCase{"LetterCaseIgnored", " Dark ", false, true, true},
                      SChoiceCase{"BadValueIsSystem", "purple", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemeTest, FollowsTheDesktopAndTheSettingAtRunTime)
{
    Start();
    const QColor white(255, 255, 255);
    const QColor darkBackground = ThemedColour(MakeColor(255, 255, 255), true);
    m_theme = std::make_unique<CAppTheme>();
    EXPECT_EQ(PaintedBackground(), white);

    // No Apply() here: the theme has to notice the changed palette by itself.
    SetDesktop(true);
    EXPECT_TRUE(DarkColoursInUse());
    EXPECT_FALSE(m_theme->OverridesPalette());
    EXPECT_EQ(PaintedBackground(), darkBackground);

    // Assigning the field does not notify the theme, so Apply() follows. The desktop is still
    // dark, so light needs a palette of its own at this point.
    theSettings.Theme = u"light"_s;
    m_theme->Apply();
    EXPECT_FALSE(DarkColoursInUse());
    EXPECT_FALSE(IsDarkPalette(QApplication::palette()));
    EXPECT_EQ(PaintedBackground(), white);

    // The desktop's new palette replaces Tarvo's; light needs none of its own.
    SetDesktop(false);
    EXPECT_FALSE(m_theme->OverridesPalette());
    EXPECT_FALSE(DarkColoursInUse());
    // No Apply() this time: the next desktop change must be enough for the new setting to count.
    theSettings.Theme = u"system"_s;
    SetDesktop(true);
    EXPECT_TRUE(DarkColoursInUse());
    // Tarvo.ini and the stored lines stay as they were.
    EXPECT_EQ(theSettings.BackgroundColor, MakeColor(255, 255, 255));
}

// Light keeps today's colours; dark shows each default as its counterpart;
// a colour the user chose is shown as chosen; all of it readable.
TEST_F(ThemeTest, EveryColourReadableAndTheUsersOwnWins)
{
    const std::int32_t CSettings::*const textColours[] = {
        &CSettings::ForegroundColor, &CSettings::ActionColor, &CSettings::JoinColor,
        &CSettings::ModeColor,       &CSettings::PartColor,   &CSettings::NoticeColor,
        &CSettings::HighlightColor,
    };
    // ThemedColour() takes colours in the settings' integer form, so the dimmed shade of black on
    // white is packed that way before it is shown in both modes.
    const std::int32_t lightDimmed = [] {
        const QColor dim = DimmedOn(Qt::black, Qt::white);
        return MakeColor(dim.red(), dim.green(), dim.blue());
    }();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QColor background = ThemedColour(theSettings.BackgroundColor, dark);
        for (const auto field : textColours) {
            const std::int32_t stored = theSettings.*field;
            const QColor shown = ThemedColour(stored, dark);
            EXPECT_TRUE(Readable(shown, background)) << shown.name().toStdString();
            EXPECT_EQ(shown == ToQColor(stored), !dark);
        }
        // Backlog lines stay between the text and the background.
        const QColor text = ThemedColour(theSettings.ForegroundColor, dark);
        const QColor dimmed = ThemedColour(lightDimmed, dark);
        EXPECT_TRUE(Readable(dimmed, background));
        // The distance is taken without its sign because text is darker than a light background
        // but lighter than a dark one.
        EXPECT_LT(std::abs(dimmed.lightness() - background.lightness()),
                  std::abs(text.lightness() - background.lightness()));
    }

    theSettings.Theme = u"dark"_s;
    m_theme = std::make_unique<CAppTheme>();
    theSettings.ForegroundColor = MakeColor(0, 0, 160);
    // This blue is not the default, so the dark theme passes it through unchanged.
    EXPECT_EQ(ThemedColour(theSettings.ForegroundColor), QColor(0, 0, 160));
    // Readability is a separate step after theming: the shade may shift to suit the dark
    // background, yet must stay more blue than red.
    const QColor own = ChatTextColour(theSettings.ForegroundColor, ChatBackground());
    EXPECT_TRUE(Readable(own, ChatBackground()));
    EXPECT_GT(own.blue(), own.red());
    // A light background of the user's own: the default text turns dark on it.
    theSettings.BackgroundColor = MakeColor(255, 255, 200);
    EXPECT_EQ(ChatBackground(), QColor(255, 255, 200));
    EXPECT_TRUE(Readable(ChatTextColour(MakeColor(0, 0, 0), ChatBackground()), ChatBackground()));
}

TEST_F(ThemeTest, BadValueIsNamedAndSystemUsed)
{
    Start("Theme = purple\r\n");
    EXPECT_TRUE(StatusLines().contains(
        u"Tarvo.ini: Theme \"purple\" is not a valid value; using system"_s));
    EXPECT_EQ(ThemeChoiceOf(theSettings), EThemeChoice::System);
    // The command reports a bad value as the file does, but without the file's name in front. The
    // valid value after it must still be accepted.
    m_sessions->ExecuteCommand(u"/set Theme night"_s, false);
    EXPECT_EQ(StatusLines().last(), u"Theme \"night\" is not a valid value; using system"_s);
    m_sessions->ExecuteCommand(u"/set Theme dark"_s, false);
    EXPECT_EQ(StatusLines().last(), u"Value 'Theme' set to 'dark'"_s);
    EXPECT_EQ(ThemeChoiceOf(theSettings), EThemeChoice::Dark);
}

// The main window applies /set at once and gives the palette back as it ends.
TEST_F(ThemeTest, MainWindowAppliesSetAndRestoresThePalette)
{
    SetDesktop(false);
    const QPalette desktop = QApplication::palette();
    {
        // The frame brings its own theme, so m_theme stays empty. The block ends the frame before
        // the palette is compared.
        CMainFrame frame;
        ASSERT_TRUE(frame.IsCreated());
        EXPECT_FALSE(DarkColoursInUse());
        frame.ClientContainer()->Sessions().ExecuteCommand(u"/set Theme dark"_s, false);
        EXPECT_TRUE(DarkColoursInUse());
        EXPECT_TRUE(IsDarkPalette(QApplication::palette()));
    }
    EXPECT_FALSE(DarkColoursInUse());
    EXPECT_EQ(QApplication::palette(), desktop);
}

} // namespace
