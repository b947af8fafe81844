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

    // ServerPass and SaslPassword for the server they were saved with (the
    // name compared ignoring case), empty for any other server.
    QString PasswordFor(const QString& server) const;
    QString SaslPasswordFor(const QString& server) const;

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
    // No key: the Server that ServerPass was loaded or saved with, the one
    // server the password is for.
    QString ServerPassServer;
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
    // Where the main window was when Tarvo last ended; width 0: never kept.
    std::int32_t WindowLeft;
    std::int32_t WindowTop;
    std::int32_t WindowWidth;
    std::int32_t WindowHeight;

    void ResetToDefaults();
};

extern CSettings theSettings;

// The settings file and its backup inside the program folder.
QString SettingsFilePath();
QString SettingsBackupPath(const QString& settingsPath);
