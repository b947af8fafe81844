/*
 * Fills the pages for connection, network, nicks, appearance, behaviour, logging, fonts and colors
 * on top of COptionsPage. Each follows the same path: CreateControls places the controls in
 * template units and keeps pointers to them, LoadSettings copies theSettings into them, and
 * StoreSettings copies them back. The base class runs the first two when the page is first shown,
 * so StoreSettings has no controls to read before that. The pages meet only in theSettings, which
 * matters for the passwords: two pages can bind them to the server, and each does so with the
 * server settings held at that moment.
 */
#include "COptionsPages.h"

#include "CColorButton.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "SettingKeyTable.h"
#include "ThemeChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// The size is in dialog units and is known before any control exists, so sizeHint works for a page
// never shown. With a base of 7 by 16 pixels and no width scale, 134 by 126 units become 235 by
// 252 pixels.
CConnectionPage::CConnectionPage(QWidget* parent)
    : COptionsPage(tr("Connection"), QSize(134, 126), parent)
{
}

void CConnectionPage::CreateControls()
{
    // FirstControl searches in the order of these calls and passes over labels, so the server
    // field is the one it finds here. Moving a call changes that as well as the picture.
    AddLabel(tr("Server:"), QRect(5, 6, 40, 10));
    m_server = AddEdit(QRect(50, 5, 60, 12));
    AddLabel(tr("Server port:"), QRect(5, 22, 40, 10));
    m_port = AddDigits(QRect(50, 20, 30, 12));
    m_secure = AddCheck(tr("Secure (SSL) connection"), QRect(7, 35, 109, 9));
    AddLabel(tr("If certificate is unknown:"), QRect(5, 45, 105, 10), true);
    // The item index is the ServerSecureBehaviour value.
    m_behaviour = AddList(QRect(5, 55, 110, 120),
                          {tr("Prompt user for action"), tr("Always accept"), tr("Never accept")});
    AddLabel(tr("Password:"), QRect(5, 76, 40, 10));
    m_password = AddEdit(QRect(50, 75, 60, 12));
    m_password->setEchoMode(QLineEdit::Password);
    AddLabel(tr("Ident:"), QRect(5, 91, 40, 10));
    m_ident = AddEdit(QRect(50, 90, 60, 12));
    AddLabel(tr("Real name:"), QRect(5, 106, 40, 10));
    m_realname = AddEdit(QRect(50, 105, 60, 12));
}

void CConnectionPage::LoadSettings()
{
    SetText(m_server, theSettings.Server);
    SetNumber(m_port, theSettings.ServerPort);
    SetChecked(m_secure, theSettings.ServerSecure);
    m_behaviour->setCurrentIndex(theSettings.ServerSecureBehaviour);
    SetText(m_password, theSettings.ServerPass);
    SetText(m_ident, theSettings.Ident);
    SetText(m_realname, theSettings.Realname);
}

void CConnectionPage::StoreSettings()
{
    // The server fields go first, so that BindPasswordsToServer below runs with the new server
    // already in theSettings. An empty port field is stored as 0.
    theSettings.Server = Text(m_server);
    theSettings.ServerPort = Number(m_port);
    theSettings.ServerSecure = Checked(m_secure);
    // No item is selected when the setting was out of range; then it stays.
    if (m_behaviour->currentIndex() >= 0)
        theSettings.ServerSecureBehaviour = m_behaviour->currentIndex();
    // A password typed here is for the server above; one left alone stays
    // with the server it was entered for.
    if (Text(m_password) != theSettings.ServerPass) {
        // Emptying the field counts as a change too, and binds again. The new password has to be
        // in place before the call.
        theSettings.ServerPass = Text(m_password);
        theSettings.BindPasswordsToServer();
    }
    theSettings.Ident = Text(m_ident);
    theSettings.Realname = Text(m_realname);
}

CNetworkPage::CNetworkPage(QWidget* parent) : COptionsPage(tr("Network"), QSize(126, 138), parent)
{
}

void CNetworkPage::CreateControls()
{
    // A check box label wraps by itself, but the height comes from the template: 20 units leave
    // room for the second line, and a longer text needs a taller rectangle.
    m_reconnect = AddCheck(tr("Reconnect when the connection is lost"), QRect(5, 5, 110, 20));
    AddLabel(tr("SASL login:"), QRect(5, 28, 110, 10));
    AddLabel(tr("User:"), QRect(5, 41, 40, 10));
    m_saslUser = AddEdit(QRect(50, 40, 60, 12));
    AddLabel(tr("Password:"), QRect(5, 56, 40, 10));
    m_saslPassword = AddEdit(QRect(50, 55, 60, 12));
    m_saslPassword->setEchoMode(QLineEdit::Password);
    AddLabel(tr("Client certificate (PEM):"), QRect(5, 76, 110, 10));
    m_certificate = AddEdit(QRect(5, 87, 105, 12));
    m_certificate->setPlaceholderText(tr("none"));
    m_floodProtection = AddCheck(tr("Flood protection (pace lines sent)"), QRect(5, 103, 110, 18));
    // Made without text; ShowPasswordServer fills it after each load and store. It is a plain text
    // label, so a host name is shown literally.
    m_passwordServer = AddLabel(QString(), QRect(5, 124, 110, 10));
}

void CNetworkPage::LoadSettings()
{
    SetChecked(m_reconnect, theSettings.AutoReconnect);
    SetText(m_saslUser, theSettings.SaslUser);
    // The nick is only a hint in an empty field. Text does not return it, so the user is then
    // stored as empty and not as the nick.
    m_saslUser->setPlaceholderText(theSettings.Nick1);
    SetText(m_saslPassword, theSettings.SaslPassword);
    SetText(m_certificate, theSettings.ClientCertificate);
    SetChecked(m_floodProtection, theSettings.FloodProtection);
    ShowPasswordServer();
}

void CNetworkPage::ShowPasswordServer()
{
    // Clearing the label matters after a store, when an earlier text could still be there. The
    // host and the TLS condition come from theSettings, not from the controls, so unsaved typing
    // does not show here.
    if (theSettings.PasswordServer.isEmpty())
        m_passwordServer->clear();
    else
        m_passwordServer->setText(
            theSettings.PasswordNeedsTls()
                ? tr("Passwords are for %1 (TLS only)").arg(theSettings.PasswordHost())
                : tr("Passwords are for %1").arg(theSettings.PasswordHost()));
}

void CNetworkPage::StoreSettings()
{
    theSettings.AutoReconnect = Checked(m_reconnect);
    theSettings.SaslUser = Text(m_saslUser);
    // Only a password that was changed is bound again; applying the sheet with it untouched leaves
    // the binding alone. The call gets no server passed in, so when the Connection page has a new
    // one, that page must be stored before this one.
    if (Text(m_saslPassword) != theSettings.SaslPassword) {
        theSettings.SaslPassword = Text(m_saslPassword);
        theSettings.BindPasswordsToServer();
    }
    theSettings.ClientCertificate = Text(m_certificate);
    theSettings.FloodProtection = Checked(m_floodProtection);
    // Must follow the binding above, so that the label names the server the passwords now belong
    // to.
    ShowPasswordServer();
}

CNicksPage::CNicksPage(QWidget* parent) : COptionsPage(tr("Nicks"), QSize(131, 156), parent) {}

void CNicksPage::CreateControls()
{
    // One top for each nick field. The steps are 15 units except the last, which is 14, so the row
    // cannot be computed as 15 * (i + 1). This table and the one in StoreSettings have nine
    // entries each, and m_nicks must not have more.
    static constexpr std::array kTops{15, 30, 45, 60, 75, 90, 105, 120, 134};
    AddLabel(tr("Possible nicks: (top-down priority)"), QRect(5, 5, 110, 10));
    for (std::size_t i = 0; i < m_nicks.size(); ++i)
        m_nicks[i] = AddEdit(QRect(5, kTops[i], 110, 15));
}

void CNicksPage::LoadSettings()
{
    // Nick counts from 1 while the array counts from 0: the first field shows Nick(1), the last of
    // nine Nick(9).
    for (std::size_t i = 0; i < m_nicks.size(); ++i)
        SetText(m_nicks[i], theSettings.Nick(static_cast<int>(i) + 1));
}

void CNicksPage::StoreSettings()
{
    // The position in this array ties a field to its setting, so its order must match the order in
    // which LoadSettings fills the fields. A field left empty is stored as empty; later nicks do
    // not move up, and the gap stays where it is.
    QString* const fields[] = {&theSettings.Nick1, &theSettings.Nick2, &theSettings.Nick3,
                               &theSettings.Nick4, &theSettings.Nick5, &theSettings.Nick6,
                               &theSettings.Nick7, &theSettings.Nick8, &theSettings.Nick9};
    for (std::size_t i = 0; i < m_nicks.size(); ++i)
        *fields[i] = Text(m_nicks[i]);
}

CAppearancePage::CAppearancePage(QWidget* parent)
    : COptionsPage(tr("Appearance"), QSize(130, 167), parent)
{
}

void CAppearancePage::CreateControls()
{
    // The two number fields start at x 75, clear of the labels, which end at 70 and 65 units. The
    // buffering text is the longest and gets 25 units of height for its wrapped lines.
    m_timestamps = AddCheck(tr("Enable timestamps"), QRect(5, 5, 93, 12));
    AddLabel(tr("Channel bar height:"), QRect(5, 22, 65, 10));
    m_channelBarHeight = AddDigits(QRect(75, 20, 30, 12));
    AddLabel(tr("Nicklist width:"), QRect(5, 37, 60, 10));
    m_nicklistWidth = AddDigits(QRect(75, 35, 30, 12));
    m_sortButtons = AddCheck(tr("Sort buttons"), QRect(5, 50, 93, 12));
    m_offscreenBuffering =
        AddCheck(tr("Offscreen buffering (removes flickering, but looks ugly on VGA!)"),
                 QRect(5, 65, 105, 25));
    m_showFormatting = AddCheck(tr("Show colors and styles"), QRect(5, 92, 105, 12));
}

void CAppearancePage::LoadSettings()
{
    SetChecked(m_timestamps, theSettings.Timestamps);
    SetNumber(m_channelBarHeight, theSettings.ChannelBarHeight);
    SetNumber(m_nicklistWidth, theSettings.NicklistWidth);
    SetChecked(m_sortButtons, theSettings.SortButtons);
    SetChecked(m_offscreenBuffering, theSettings.OffscreenBuffering);
    SetChecked(m_showFormatting, theSettings.ShowFormatting);
}

void CAppearancePage::StoreSettings()
{
    theSettings.Timestamps = Checked(m_timestamps);
    // Height and width are stored as typed, with no limits applied on this page. An empty field
    // gives 0, unlike the scrollback field on the Behaviour page, which then keeps its old value.
    theSettings.ChannelBarHeight = Number(m_channelBarHeight);
    theSettings.NicklistWidth = Number(m_nicklistWidth);
    theSettings.SortButtons = Checked(m_sortButtons);
    theSettings.OffscreenBuffering = Checked(m_offscreenBuffering);
    theSettings.ShowFormatting = Checked(m_showFormatting);
}

CBehaviourPage::CBehaviourPage(QWidget* parent)
    : COptionsPage(tr("Behaviour"), QSize(126, 179), parent)
{
}

void CBehaviourPage::CreateControls()
{
    AddLabel(tr("Quitmessage:"), QRect(5, 6, 45, 10));
    m_quitMessage = AddEdit(QRect(55, 5, 55, 12));
    m_autoConnect = AddCheck(tr("Connect automatically"), QRect(5, 20, 93, 10));
    m_rejoin = AddCheck(tr("Rejoin on reconnect"), QRect(5, 30, 93, 10));
    m_passRaw = AddCheck(tr("Pass unknown commands directly to server"), QRect(5, 40, 105, 20));
    m_stripColors = AddCheck(tr("Strip color codes"), QRect(5, 60, 93, 10));
    m_checkForUpdates = AddCheck(tr("Check for new updates on connect"), QRect(5, 70, 93, 20));
    AddLabel(tr("Codepage:"), QRect(5, 97, 45, 10));
    // The names are added in the order of CodepageNames, so an item's index is also its index in
    // that table. LoadSettings and StoreSettings both rely on this; sorting the list or adding an
    // item would select the wrong code page.
    QStringList names;
    for (const SCodepageName& codepage : CodepageNames)
        names << codepage.name.toString();
    m_codepage = AddList(QRect(53, 95, 55, 120), names);
    m_notifications = AddCheck(tr("Desktop notifications for mentions"), QRect(5, 112, 105, 20));
    AddLabel(tr("Scrollback lines:"), QRect(5, 137, 60, 10));
    m_scrollbackLines = AddDigits(QRect(68, 135, 42, 12));
    // Replaces the longer limit set by AddEdit. Eight digits are at most 99999999, which fits an
    // int, so Number does not fall back to 0 for a large entry and StoreSettings can clamp it to
    // the maximum instead.
    m_scrollbackLines->setMaxLength(8);
    // Three lines, as its text needs in English too.
    m_trayIcon = AddCheck(tr("Icon in the system tray (closing the window keeps Tarvo connected)"),
                          QRect(5, 151, 105, 25));
}

void CBehaviourPage::LoadSettings()
{
    SetText(m_quitMessage, theSettings.QuitMessage);
    SetChecked(m_autoConnect, theSettings.AutoConnect);
    SetChecked(m_rejoin, theSettings.RejoinOnConnect);
    SetChecked(m_passRaw, theSettings.PassCommandsRaw);
    SetChecked(m_stripColors, theSettings.StripColorCodes);
    SetChecked(m_checkForUpdates, theSettings.CheckForUpdates);
    SetChecked(m_notifications, theSettings.Notifications);
    SetNumber(m_scrollbackLines, theSettings.ScrollbackLines);
    SetChecked(m_trayIcon, theSettings.TrayIcon);
    // A code page without a name shows the first one, "acp".
    int selected = 0;
    // The search does not stop at a match, so if the table held the same code page twice, the
    // later entry would be selected.
    for (std::size_t i = 0; i < CodepageNames.size(); ++i) {
        if (CodepageNames[i].codepage == theSettings.Codepage)
            selected = static_cast<int>(i);
    }
    m_codepage->setCurrentIndex(selected);
}

void CBehaviourPage::StoreSettings()
{
    theSettings.QuitMessage = Text(m_quitMessage);
    theSettings.AutoConnect = Checked(m_autoConnect);
    theSettings.RejoinOnConnect = Checked(m_rejoin);
    theSettings.PassCommandsRaw = Checked(m_passRaw);
    theSettings.StripColorCodes = Checked(m_stripColors);
    theSettings.CheckForUpdates = Checked(m_checkForUpdates);
    theSettings.Notifications = Checked(m_notifications);
    theSettings.TrayIcon = Checked(m_trayIcon);
    // An empty field keeps the lines there are rather than dropping them.
    if (const std::int32_t lines = Number(m_scrollbackLines); lines > 0)
        theSettings.ScrollbackLines =
            std::clamp(lines, CTextWindow::kMinScrollbackLines, CTextWindow::kMaxScrollbackLines);
    // currentIndex is -1 when nothing is selected; that is taken as the first entry, so the lookup
    // below does not get a negative index.
    const int selected = std::max(0, m_codepage->currentIndex());
    theSettings.Codepage = CodepageNames.at(selected).codepage;
}

CLoggingPage::CLoggingPage(QWidget* parent) : COptionsPage(tr("Logging"), QSize(116, 95), parent) {}

void CLoggingPage::CreateControls()
{
    m_logging = AddCheck(tr("Logging"), QRect(5, 5, 93, 12));
    AddLabel(tr("Directory for logs:"), QRect(5, 22, 100, 10));
    m_directory = AddEdit(QRect(5, 30, 95, 12));
    m_timestamps = AddCheck(tr("Timestamp logs"), QRect(5, 52, 93, 12));
    AddLabel(tr("Lines of the log shown in a new window:"), QRect(5, 68, 106, 10));
    // A plain edit, so letters and a minus sign can be typed here; StoreSettings turns them into a
    // number within range.
    m_backlogLines = AddEdit(QRect(5, 78, 40, 12));
}

void CLoggingPage::LoadSettings()
{
    SetChecked(m_logging, theSettings.Logging);
    SetText(m_directory, theSettings.LogDirectory);
    SetChecked(m_timestamps, theSettings.LogTimestamps);
    SetNumber(m_backlogLines, theSettings.BacklogLines);
}

void CLoggingPage::StoreSettings()
{
    theSettings.Logging = Checked(m_logging);
    theSettings.LogDirectory = Text(m_directory);
    theSettings.LogTimestamps = Checked(m_timestamps);
    // Text that is no number counts as 0, and -5 is raised to 0. The cast gives both bounds and
    // the value one type, which std::clamp requires. Unlike the scrollback lines, 0 is a value
    // that may be stored, so an emptied field does take effect.
    theSettings.BacklogLines = std::clamp(Number(m_backlogLines), 0,
                                          static_cast<std::int32_t>(CTextWindow::kMaxBacklogLines));
}

CFontsPage::CFontsPage(QWidget* parent) : COptionsPage(tr("Fonts"), QSize(131, 95), parent) {}

void CFontsPage::CreateControls()
{
    // The sizes are plain edits: letters can be typed and then store 0.
    AddLabel(tr("Conversation font face and size:"), QRect(5, 5, 105, 10));
    m_conversationFace = AddEdit(QRect(5, 15, 80, 12));
    m_conversationSize = AddEdit(QRect(90, 15, 20, 12));
    AddLabel(tr("Channel bar font face and size:"), QRect(5, 30, 105, 10));
    m_buttonFace = AddEdit(QRect(5, 40, 80, 12));
    m_buttonSize = AddEdit(QRect(90, 40, 20, 12));
    AddLabel(tr("Nicklist font face and size:"), QRect(5, 55, 100, 10));
    m_nicklistFace = AddEdit(QRect(5, 65, 80, 12));
    m_nicklistSize = AddEdit(QRect(90, 65, 20, 12));
}

void CFontsPage::LoadSettings()
{
    // Face and size of a font are separate settings, and each goes to its own field in the same
    // row. The sizes pass through SetNumber, so a stored 0 appears as "0" and not as an empty
    // field.
    SetText(m_conversationFace, theSettings.ConversationFont);
    SetNumber(m_conversationSize, theSettings.ConversationFontSize);
    SetText(m_buttonFace, theSettings.ButtonFont);
    SetNumber(m_buttonSize, theSettings.ButtonFontSize);
    SetText(m_nicklistFace, theSettings.NicklistFont);
    SetNumber(m_nicklistSize, theSettings.NicklistFontSize);
}

void CFontsPage::StoreSettings()
{
    theSettings.ConversationFont = Text(m_conversationFace);
    // The text must be a number as a whole: "12" stores 12, but "12pt" stores 0. A minus sign is
    // accepted, so "-12" stores -12; no range is applied to the three sizes here.
    theSettings.ConversationFontSize = Number(m_conversationSize);
    theSettings.ButtonFont = Text(m_buttonFace);
    theSettings.ButtonFontSize = Number(m_buttonSize);
    theSettings.NicklistFont = Text(m_nicklistFace);
    theSettings.NicklistFontSize = Number(m_nicklistSize);
}

namespace {

// One row of the Colors page. The member pointer names the setting without tying the row to an
// object, so the same table serves creating, loading and storing. The tops are in dialog units.
struct SColorRow {
    const char* label;
    int labelTop;
    int swatchTop;
    std::int32_t CSettings::*setting;
};

// The index of a row is also the index of its swatch, so m_swatches needs an element for each row.
// QT_TRANSLATE_NOOP only marks the text for translation; its context must stay the class name,
// because CreateControls looks the label up with that class's tr.
constexpr std::array<SColorRow, 8> kColorRows{{
    {QT_TRANSLATE_NOOP("CColorsPage", "Background color:"), 8, 5, &CSettings::BackgroundColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Foreground color:"), 23, 20, &CSettings::ForegroundColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Action color:"), 42, 40, &CSettings::ActionColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Join color:"), 56, 55, &CSettings::JoinColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Mode color:"), 72, 70, &CSettings::ModeColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Part color:"), 88, 85, &CSettings::PartColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Notice color:"), 105, 100, &CSettings::NoticeColor},
    {QT_TRANSLATE_NOOP("CColorsPage", "Highlight color:"), 120, 115, &CSettings::HighlightColor},
}};

} // namespace

CColorsPage::CColorsPage(QWidget* parent) : COptionsPage(tr("Colors"), QSize(131, 152), parent) {}

void CColorsPage::CreateControls()
{
    for (std::size_t i = 0; i < kColorRows.size(); ++i) {
        const QString label = tr(kColorRows[i].label);
        AddLabel(label, QRect(5, kColorRows[i].labelTop, 75, 10));
        // Created without a parent; AddControl hands it to the page. The label is a separate
        // widget, so its text is also given to the swatch as the accessible name.
        m_swatches[i] = new CColorButton;
        m_swatches[i]->setAccessibleName(label);
        AddControl(m_swatches[i], QRect(85, kColorRows[i].swatchTop, 30, 15));
    }
    AddLabel(tr("Theme:"), QRect(5, 137, 45, 10));
    // The item index is the EThemeChoice value.
    m_theme = AddList(QRect(55, 134, 60, 60), {tr("System"), tr("Light"), tr("Dark")});
}

void CColorsPage::LoadSettings()
{
    // The subscript and the dot bind tighter than the member pointer operator, so this reads the
    // setting named by row i from theSettings.
    for (std::size_t i = 0; i < kColorRows.size(); ++i)
        m_swatches[i]->SetColor(theSettings.*kColorRows[i].setting);
    m_theme->setCurrentIndex(static_cast<int>(ThemeChoiceOf(theSettings)));
}

void CColorsPage::StoreSettings()
{
    for (std::size_t i = 0; i < kColorRows.size(); ++i)
        theSettings.*kColorRows[i].setting = m_swatches[i]->GetColor();
    // A value Tarvo does not know stays in the file until another is chosen.
    const auto chosen = static_cast<EThemeChoice>(std::max(0, m_theme->currentIndex()));
    // The name is written if the choice differs from the one the present text stands for, or if
    // that text is a known one. Take a text that ParseThemeChoice does not recognize: with the
    // list untouched both tests fail and it stays, while picking another item makes the first test
    // true and replaces it. For a known text and the same choice, the name is simply written
    // again.
    if (chosen != ThemeChoiceOf(theSettings) || ParseThemeChoice(theSettings.Theme))
        theSettings.Theme = ThemeChoiceName(chosen);
}
