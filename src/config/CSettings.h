#pragma once

#include <QString>

#include <cstdint>

// Colours are 0x00BBGGRR: red in the lowest byte.
constexpr std::int32_t MakeColor(int red, int green, int blue)
{
    return static_cast<std::int32_t>((blue << 16) | (green << 8) | red);
}

// Every option of the program, named by its key in Tarvo.ini and read
// directly where it is used. Strings hold at most kMaxSettingLength units.
class CSettings
{
public:
    static constexpr int kMaxSettingLength = 1023;

    CSettings();
    virtual ~CSettings() = default;

    // Tarvo.ini in the program folder; silent on every failure.
    void Load();
    void Save();
    void LoadFrom(const QString& path);
    bool SaveTo(const QString& path);

    // Whether ServerPass and SaslPassword may go to a connection: only to the
    // server they were entered for (the name compared ignoring case), and
    // only encrypted when that server was a TLS one.
    enum class EPasswordUse { Send, OtherServer, NotEncrypted };
    EPasswordUse PasswordUse(const QString& server, bool secure) const;
    // The password when PasswordUse says Send, else empty.
    QString PasswordFor(const QString& server, bool secure) const;
    QString SaslPasswordFor(const QString& server, bool secure) const;
    // The passwords are for Server as it is now (ServerSecure included).
    void BindPasswordsToServer();
    // The server of PasswordServer and whether it asks for TLS.
    QString PasswordHost() const;
    bool PasswordNeedsTls() const;

    // Nick1 .. Nick9 by number (1-based); empty outside that range.
    QString Nick(int number) const;

    std::int32_t ChannelBarHeight;
    std::int32_t NicklistWidth;
    std::int32_t ServerSecureBehaviour;
    QString ButtonFont;
    std::int32_t ButtonFontSize;
    QString ConversationFont;
    std::int32_t ConversationFontSize;
    QString NicklistFont;
    std::int32_t NicklistFontSize;
    std::int32_t BackgroundColor;
    std::int32_t ForegroundColor;
    std::int32_t Timestamps;
    std::int32_t LogTimestamps;
    std::int32_t Logging;
    std::int32_t DebugButtonVisible; // no key: never saved
    std::int32_t PassCommandsRaw;
    std::int32_t StripColorCodes;
    std::int32_t Codepage;
    std::int32_t OffscreenBuffering;
    std::int32_t SortButtons;
    std::int32_t CheckForUpdates;
    QString Server;
    std::int32_t ServerPort;
    QString ServerPass;
    // The server ServerPass and SaslPassword were entered for:
    // "ircs://host" (sent over TLS only) or "irc://host"; empty while no
    // password is set. A bare host counts as a TLS one.
    QString PasswordServer;
    std::int32_t ServerSecure;
    QString LogDirectory;
    QString Nick1;
    QString Nick2;
    QString Nick3;
    QString Nick4;
    QString Nick5;
    QString Nick6;
    QString Nick7;
    QString Nick8;
    QString Nick9;
    QString Ident;
    QString Realname;
    QString QuitMessage;
    QString NotifyList;
    std::int32_t JoinColor;
    std::int32_t PartColor;
    std::int32_t ModeColor;
    std::int32_t ActionColor;
    std::int32_t NoticeColor;
    std::int32_t AutoConnect;
    std::int32_t RejoinOnConnect;
    // Empty: Nick1.
    QString SaslUser;
    // Empty: no SASL PLAIN.
    QString SaslPassword;
    // A PEM file with the certificate and its key, relative to the program
    // folder; empty: none.
    QString ClientCertificate;
    std::int32_t AutoReconnect;
    // Lines to the server paced, so it never drops us for flooding; off for
    // a bouncer or one's own server.
    std::int32_t FloodProtection;
    // The button of a window whose lines mention the user.
    std::int32_t HighlightColor;
    // A desktop notification for a mention while Tarvo is not active.
    std::int32_t Notifications;
    // Draw mIRC colours and styles instead of one colour per line.
    std::int32_t ShowFormatting;
    // Lines each window keeps; the oldest go first.
    std::int32_t ScrollbackLines;
    // Lines of its log a channel or query window shows when it opens; 0: none.
    std::int32_t BacklogLines;
    // Where the main window was when Tarvo last ended; width 0: never kept.
    std::int32_t WindowLeft;
    std::int32_t WindowTop;
    std::int32_t WindowWidth;
    std::int32_t WindowHeight;
    // "system" (light or dark as the desktop is), "light" or "dark"; any
    // other value reads as "system".
    QString Theme;
    // An icon in the system tray; closing the window then keeps Tarvo running.
    std::int32_t TrayIcon;

    void ResetToDefaults();
};

extern CSettings theSettings;

// The settings file and its backup inside the program folder.
QString SettingsFilePath();
QString SettingsBackupPath(const QString& settingsPath);
