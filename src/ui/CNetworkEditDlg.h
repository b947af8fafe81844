#pragma once

#include "CSettings.h"

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The connection keys of one further network, in one scrolling column that
// fits a handheld's screen. A stored password is never shown: its field
// stays empty until typed in, and what is typed (nothing included) replaces it.
class CNetworkEditDlg : public QDialog
{
    Q_OBJECT

public:
    CNetworkEditDlg(const QString& name, const CSettings& settings, QWidget* parent = nullptr);

    // The settings given, with the fields laid over them.
    CSettings Settings() const;
    // Why OK is off, for the user; empty while it is on.
    QString Problem() const;

    QLineEdit* ServerEdit() const { return m_server; }
    QLineEdit* PortEdit() const { return m_port; }
    QCheckBox* SecureCheck() const { return m_secure; }
    QComboBox* CertificateList() const { return m_behaviour; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* NickEdit(int number) const { return m_nicks.at(number - 1); }
    QLineEdit* IdentEdit() const { return m_ident; }
    QLineEdit* RealnameEdit() const { return m_realname; }
    QLineEdit* SaslUserEdit() const { return m_saslUser; }
    QLineEdit* SaslPasswordEdit() const { return m_saslPassword; }
    QLineEdit* CertificateEdit() const { return m_certificate; }
    QCheckBox* AutoConnectCheck() const { return m_autoConnect; }
    QCheckBox* ReconnectCheck() const { return m_reconnect; }
    QCheckBox* FloodProtectionCheck() const { return m_floodProtection; }
    QComboBox* CodepageList() const { return m_codepage; }
    QLineEdit* QuitMessageEdit() const { return m_quitMessage; }
    QLabel* PasswordServerLabel() const { return m_passwordServer; }
    QLabel* ProblemLabel() const { return m_problem; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QLineEdit* AddSecret(const QString& stored);
    void UpdateControls();

    CSettings m_settings;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_secure = nullptr;
    QComboBox* m_behaviour = nullptr;
    QLineEdit* m_password = nullptr;
    std::array<QLineEdit*, 3> m_nicks{};
    QLineEdit* m_ident = nullptr;
    QLineEdit* m_realname = nullptr;
    QLineEdit* m_saslUser = nullptr;
    QLineEdit* m_saslPassword = nullptr;
    QLineEdit* m_certificate = nullptr;
    QCheckBox* m_autoConnect = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QCheckBox* m_floodProtection = nullptr;
    QComboBox* m_codepage = nullptr;
    QLineEdit* m_quitMessage = nullptr;
    QLabel* m_passwordServer = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
};
