#pragma once

#include "CFirstStartDlg.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a further network's name and its server: Libera.Chat, OFTC or a
// host and port of one's own, TLS preselected as on the first start.
class CAddNetworkDlg : public QDialog
{
    Q_OBJECT

public:
    // taken: the names in use, which a new one may not repeat in any case.
    explicit CAddNetworkDlg(const QStringList& taken, QWidget* parent = nullptr);

    QString Name() const;
    SServerChoice Server() const;
    // Why OK is off, for the user; empty while it is on.
    QString Problem() const;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* NetworkList() const { return m_network; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QCheckBox* SecureCheck() const { return m_secure; }
    QLabel* ProblemLabel() const { return m_problem; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnNetworkChosen();
    void OnSecureToggled(bool secure);
    void UpdateControls();

    QStringList m_taken;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_network = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_secure = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
    // What the user typed is never replaced by a choice.
    bool m_nameEdited = false;
    bool m_portEdited = false;
};
