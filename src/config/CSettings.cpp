/*
 * Holds the program's settings, their defaults and the rule for when a stored password may be
 * sent. Passwords are tied to one server through PasswordServer, a host with an optional scheme in
 * front. BindPasswordsToServer writes it, and PasswordUse checks a connection against it before
 * either password is handed out.
 */
#include "CSettings.h"

#include "ProgramFolder.h"
#include "TextCompare.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

// Starts with defaults only; the constructor reads no file, as main chooses the program folder
// later.
CSettings theSettings;

CSettings::CSettings()
{
    ResetToDefaults();
}

// May run on a used object, so texts without a default are cleared explicitly.
void CSettings::ResetToDefaults()
{
    ChannelBarHeight = 15;
    NicklistWidth = 50;
    ServerSecureBehaviour = 0;
    ButtonFont = u"Tahoma"_s;
    ButtonFontSize = 12;
    ConversationFont = u"Tahoma"_s;
    ConversationFontSize = 11;
    NicklistFont = u"Tahoma"_s;
    NicklistFontSize = 11;
    BackgroundColor = MakeColor(255, 255, 255);
    ForegroundColor = MakeColor(0, 0, 0);
    Timestamps = 0;
    LogTimestamps = 1;
    Logging = 1;
    DebugButtonVisible = 0;
    PassCommandsRaw = 0;
    StripColorCodes = 0;
    Codepage = 0;
    OffscreenBuffering = 0;
    SortButtons = 0;
    CheckForUpdates = 0;
    Server = u"irc.libera.chat"_s;
    ServerPort = 6667;
    ServerPass.clear();
    // Empty means bound to no server: no password is handed out until one is bound.
    PasswordServer.clear();
    ServerSecure = 0;
    LogDirectory = u"logs"_s;
    Nick1 = u"tarvouser"_s;
    for (QString* nick : {&Nick2, &Nick3, &Nick4, &Nick5, &Nick6, &Nick7, &Nick8, &Nick9})
        nick->clear();
    Ident = u"tarvo"_s;
    Realname = u"This person is using Tarvo now, please tolerate."_s;
    QuitMessage = u"Standard Tarvo quit-message (meh)"_s;
    NotifyList.clear();
    JoinColor = MakeColor(0, 128, 0);
    PartColor = MakeColor(0, 0, 255);
    ModeColor = MakeColor(0, 128, 0);
    ActionColor = MakeColor(128, 0, 128);
    NoticeColor = MakeColor(0, 0, 128);
    AutoConnect = 0;
    RejoinOnConnect = 1;
    SaslUser.clear();
    SaslPassword.clear();
    ClientCertificate.clear();
    AutoReconnect = 1;
    FloodProtection = 1;
    HighlightColor = MakeColor(192, 0, 192);
    Notifications = 1;
    ShowFormatting = 0;
    ScrollbackLines = 1000000;
    BacklogLines = 100;
    WindowLeft = 0;
    WindowTop = 0;
    WindowWidth = 0;
    WindowHeight = 0;
    Theme = u"system"_s;
    TrayIcon = 0;
}

// Counts from 1: Nick(3) reads index 2. Numbers outside 1 to 9 give an empty text, as does an
// unset nick.
QString CSettings::Nick(int number) const
{
    static constexpr std::array kNicks{&CSettings::Nick1, &CSettings::Nick2, &CSettings::Nick3,
                                       &CSettings::Nick4, &CSettings::Nick5, &CSettings::Nick6,
                                       &CSettings::Nick7, &CSettings::Nick8, &CSettings::Nick9};
    if (number < 1 || number > static_cast<int>(kNicks.size()))
        return QString();
    return this->*kNicks[static_cast<std::size_t>(number - 1)];
}

namespace {

constexpr QStringView kTlsScheme = u"ircs://";
constexpr QStringView kPlainScheme = u"irc://";

} // namespace

QString CSettings::PasswordHost() const
{
    for (QStringView scheme : {kTlsScheme, kPlainScheme}) {
        if (PasswordServer.startsWith(scheme, Qt::CaseInsensitive))
            return PasswordServer.mid(scheme.size());
    }
    return PasswordServer;
}

bool CSettings::PasswordNeedsTls() const
{
    return !PasswordServer.startsWith(kPlainScheme, Qt::CaseInsensitive);
}

// Both passwords share this binding. Changing Server alone does not move it.
void CSettings::BindPasswordsToServer()
{
    PasswordServer = (ServerSecure > 0 ? kTlsScheme : kPlainScheme).toString() + Server;
}

CSettings::EPasswordUse CSettings::PasswordUse(const QString& server, bool secure) const
{
    // The empty test keeps an empty server name from matching an unset binding.
    if (PasswordServer.isEmpty() || !TextEqualsNoCase(server, PasswordHost()))
        return EPasswordUse::OtherServer;
    return secure || !PasswordNeedsTls() ? EPasswordUse::Send : EPasswordUse::NotEncrypted;
}

// Empty also when the password is withheld; PasswordUse tells why.
QString CSettings::PasswordFor(const QString& server, bool secure) const
{
    return PasswordUse(server, secure) == EPasswordUse::Send ? ServerPass : QString();
}

QString CSettings::SaslPasswordFor(const QString& server, bool secure) const
{
    return PasswordUse(server, secure) == EPasswordUse::Send ? SaslPassword : QString();
}

void CSettings::Load()
{
    LoadFrom(SettingsFilePath());
}

void CSettings::Save()
{
    SaveTo(SettingsFilePath());
}

QString SettingsFilePath()
{
    return ProgramFilePath(u"Tarvo.ini"_s);
}

// The suffix is appended, giving "Tarvo.ini.bak" in the same folder.
QString SettingsBackupPath(const QString& settingsPath)
{
    return settingsPath + u".bak"_s;
}
