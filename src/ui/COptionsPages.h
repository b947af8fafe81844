/*
 * Declares eight of the Options sheet's nine pages as widgets over a shared base class, which lets
 * the sheet treat them alike. COptionsSheet makes one of each, adds it as a tab, and on OK or
 * Apply calls StoreSettings() on the pages whose controls exist, then saves theSettings once for
 * all of them. Control pointers start null and are filled when a tab is first shown, so a page
 * that was never opened has nothing to store.
 */
#pragma once

#include "COptionsPage.h"

#include <array>

class CColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The pages of the Options sheet, in tab order. Each edits the
// settings named by its controls.

class CConnectionPage : public COptionsPage
{
    Q_OBJECT

public:
    // The sheet passes no parent: adding the page to its tab widget gives it one, and with it an
    // owner.
    explicit CConnectionPage(QWidget* parent = nullptr);
    // Public because the sheet calls it through a COptionsPage pointer. It asks IsCreated() first,
    // since before that the control pointers are null.
    void StoreSettings() override;

    // These accessors return null until the page's tab has been shown; check before using the
    // result.
    QLineEdit* ServerEdit() const { return m_server; }
    QLineEdit* PortEdit() const { return m_port; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QComboBox* CertificateList() const { return m_behaviour; }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_secure = nullptr;
    // CertificateList() hands out this box; it is unrelated to the controls of CBehaviourPage.
    QComboBox* m_behaviour = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_ident = nullptr;
    QLineEdit* m_realname = nullptr;
};

// How Tarvo logs in to today's networks and keeps its connection.
class CNetworkPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CNetworkPage(QWidget* parent = nullptr);
    void StoreSettings() override;

    QCheckBox* ReconnectCheck() const { return m_reconnect; }
    QLineEdit* SaslUserEdit() const { return m_saslUser; }
    QLineEdit* SaslPasswordEdit() const { return m_saslPassword; }
    QLineEdit* CertificateEdit() const { return m_certificate; }
    QCheckBox* FloodProtectionCheck() const { return m_floodProtection; }
    // Which server the passwords go to, for the user to see.
    QLabel* PasswordServerLabel() const { return m_passwordServer; }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    void ShowPasswordServer();

    QLabel* m_passwordServer = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QLineEdit* m_saslUser = nullptr;
    QLineEdit* m_saslPassword = nullptr;
    QLineEdit* m_certificate = nullptr;
    QCheckBox* m_floodProtection = nullptr;
};

class CNicksPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CNicksPage(QWidget* parent = nullptr);
    void StoreSettings() override;

    // Counts from 1: number 1 gives m_nicks[0] and 9 gives m_nicks[8]. With 0 or 10, at() throws
    // std::out_of_range.
    QLineEdit* NickEdit(int number) const { return m_nicks.at(number - 1); }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    std::array<QLineEdit*, 9> m_nicks{};
};

class CAppearancePage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CAppearancePage(QWidget* parent = nullptr);
    void StoreSettings() override;

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    QCheckBox* m_timestamps = nullptr;
    QLineEdit* m_channelBarHeight = nullptr;
    QLineEdit* m_nicklistWidth = nullptr;
    QCheckBox* m_sortButtons = nullptr;
    QCheckBox* m_offscreenBuffering = nullptr;
    // CTextWindow draws styles only when ShowFormatting is on and StripColorCodes is off, so
    // stripping overrides this choice.
    QCheckBox* m_showFormatting = nullptr;
};

class CBehaviourPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CBehaviourPage(QWidget* parent = nullptr);
    void StoreSettings() override;

    QComboBox* CodepageList() const { return m_codepage; }
    QLineEdit* ScrollbackLinesEdit() const { return m_scrollbackLines; }
    QCheckBox* TrayIconCheck() const { return m_trayIcon; }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    // FitTo() in the sheet measures the default and current quit message, along with the real
    // name, to decide how wide the pages become.
    QLineEdit* m_quitMessage = nullptr;
    QCheckBox* m_autoConnect = nullptr;
    QCheckBox* m_rejoin = nullptr;
    QCheckBox* m_passRaw = nullptr;
    QCheckBox* m_stripColors = nullptr;
    QCheckBox* m_checkForUpdates = nullptr;
    QCheckBox* m_notifications = nullptr;
    QComboBox* m_codepage = nullptr;
    // CTextWindow clamps ScrollbackLines to its own limits and checks it again as each line is
    // stored, so a new value reaches open windows with their next line. The Debug window keeps a
    // fixed limit.
    QLineEdit* m_scrollbackLines = nullptr;
    QCheckBox* m_trayIcon = nullptr;
};

class CLoggingPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CLoggingPage(QWidget* parent = nullptr);
    void StoreSettings() override;

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    QCheckBox* m_logging = nullptr;
    QLineEdit* m_directory = nullptr;
    QCheckBox* m_timestamps = nullptr;
    // CTextWindow clamps BacklogLines from 0 up to its maximum; 0 shows no backlog.
    QLineEdit* m_backlogLines = nullptr;
};

class CFontsPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CFontsPage(QWidget* parent = nullptr);
    void StoreSettings() override;

    QLineEdit* ConversationSizeEdit() const { return m_conversationSize; }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    QLineEdit* m_conversationFace = nullptr;
    QLineEdit* m_conversationSize = nullptr;
    QLineEdit* m_buttonFace = nullptr;
    QLineEdit* m_buttonSize = nullptr;
    QLineEdit* m_nicklistFace = nullptr;
    QLineEdit* m_nicklistSize = nullptr;
};

class CColorsPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit CColorsPage(QWidget* parent = nullptr);
    void StoreSettings() override;

    // In the order of the page: background, foreground, action, join,
    // mode, part, notice, highlight.
    CColorButton* Swatch(int row) const { return m_swatches.at(row); }
    // System, Light, Dark.
    QComboBox* ThemeList() const { return m_theme; }

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    // Swatch() indexes this by row, 0 for background to 7 for highlight, so a change of order here
    // changes what its callers get.
    std::array<CColorButton*, 8> m_swatches{};
    QComboBox* m_theme = nullptr;
};
