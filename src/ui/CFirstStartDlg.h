#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class CMainFrame;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

// The item index in the dialog's network list.
enum class EFirstStartNetwork { LiberaChat = 0, Oftc = 1, Other = 2 };

struct SServerChoice {
    QString host;
    int port = 0;
    bool secure = false;
};

// A nick servers accept: 1 to 30 letters, digits and []\`_^{|}-, not
// starting with a digit or "-".
bool IsValidNick(const QString& nick);
// The port IRC servers listen on with and without TLS.
int UsualPort(bool secure);
// Where a choice leads; host and port count only for EFirstStartNetwork::Other.
SServerChoice ServerFor(EFirstStartNetwork network, bool secure, const QString& host, int port);
// The network list's items, in the order of EFirstStartNetwork.
QStringList NetworkChoices();
// The TLS box's text: a known network's port is not shown in a field, so
// the box names it.
QString SecureChoiceText(EFirstStartNetwork network, int port);
// A host without spaces and a port a socket can reach.
bool IsUsableServer(const SServerChoice& server);
// Sets the settings as the Options dialog's Connection page would and
// writes Tarvo.ini.
void StoreFirstStart(const QString& nick, const SServerChoice& server);

// Asked on the very first start: a nick and a network to connect to.
class CFirstStartDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CFirstStartDlg(QWidget* parent = nullptr);

    QString Nick() const;
    SServerChoice Server() const;

    QLineEdit* NickEdit() const { return m_nick; }
    QComboBox* NetworkList() const { return m_network; }
    QLineEdit* HostEdit() const { return m_host; }
    QLineEdit* PortEdit() const { return m_port; }
    QCheckBox* SecureCheck() const { return m_secure; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void UpdateControls();
    void OnSecureToggled(bool secure);

    QFormLayout* m_form = nullptr;
    QLineEdit* m_nick = nullptr;
    QComboBox* m_network = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_secure = nullptr;
    QPushButton* m_ok = nullptr;
    // A port the user typed is never replaced by the TLS box.
    bool m_portEdited = false;
};

// Opens the dialog window-modal over owner and returns at once, so the
// frame's Exit still ends the program; OK stores the choice, then connect
// runs. Cancel leaves everything as it was.
CFirstStartDlg* OpenFirstStartDlg(QWidget* owner, std::function<void()> connect);
// The same over the main window, connecting its session.
CFirstStartDlg* OpenFirstStartDlg(CMainFrame& frame);
