/*
 * Collects a nick and a server, keeps OK disabled until both pass their checks, then stores them
 * in theSettings and connects. The free functions hold the rules and know no widgets; the dialog
 * feeds its fields to them through Nick() and Server(). A change to a field, the network or the
 * TLS box ends in UpdateControls, which brings rows, texts and the OK button in line again. On
 * accept the settings are stored before the connect callback runs, because that callback reads the
 * nick back from them.
 */
#include "CFirstStartDlg.h"

#include "CSessionList.h"
#include "CClientContainer.h"
#include "CMainFrame.h"
#include "CSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxNickLength = 30;

// A network whose address is built in. EFirstStartNetwork::Other has no entry, so ServerFor falls
// back to the typed host and port for it.
struct SKnownNetwork {
    EFirstStartNetwork network;
    QStringView name;
    QStringView host;
};

// The order must follow EFirstStartNetwork: NetworkChoices lists the entries in this order, and
// the dialog casts the list's index straight to the enum. A new network needs its enum value
// before Other, whose item comes last.
constexpr SKnownNetwork kKnownNetworks[] = {
    {EFirstStartNetwork::LiberaChat, u"Libera.Chat", u"irc.libera.chat"},
    {EFirstStartNetwork::Oftc, u"OFTC", u"irc.oftc.net"},
};

} // namespace

bool IsValidNick(const QString& nick)
{
    // The empty check also guards front() below, which needs at least one character.
    if (nick.isEmpty() || nick.size() > kMaxNickLength)
        return false;
    const QChar first = nick.front();
    if (first == u':' || first == u'-' || first.isDigit())
        return false;
    // Letters, digits and the few marks servers take; "!" and "@" would
    // split the nick when the server names its sender.
    return std::all_of(nick.begin(), nick.end(), [](QChar c) {
        return c.isLetterOrNumber() || u"[]\\`_^{|}-"_s.contains(c);
    });
}

int UsualPort(bool secure)
{
    return secure ? 6697 : 6667;
}

QStringList NetworkChoices()
{
    QStringList choices;
    for (const SKnownNetwork& known : kKnownNetworks)
        choices << known.name.toString();
    choices << QCoreApplication::translate("CFirstStartDlg", "Other server");
    return choices;
}

QString SecureChoiceText(EFirstStartNetwork network, int port)
{
    return network == EFirstStartNetwork::Other
               ? QCoreApplication::translate("CFirstStartDlg", "Secure connection (TLS)")
               : QCoreApplication::translate("CFirstStartDlg", "Secure connection (TLS), port %1")
                     .arg(port);
}

SServerChoice ServerFor(EFirstStartNetwork network, bool secure, const QString& host, int port)
{
    // A known network ignores the host and port passed in: Oftc with secure false gives
    // irc.oftc.net and 6667, whatever the hidden fields hold.
    for (const SKnownNetwork& known : kKnownNetworks) {
        if (known.network == network)
            return {known.host.toString(), UsualPort(secure), secure};
    }
    // Blanks around a pasted host are dropped here; one inside it stays and makes IsUsableServer
    // refuse the host.
    return {host.trimmed(), port, secure};
}

bool IsUsableServer(const SServerChoice& server)
{
    // An empty port field reads as 0 through toInt(), so it is refused here as well.
    if (server.host.isEmpty() || server.port < 1 || server.port > 65535)
        return false;
    return std::none_of(server.host.begin(), server.host.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

void StoreFirstStart(const QString& nick, const SServerChoice& server)
{
    theSettings.Nick1 = nick;
    theSettings.Server = server.host;
    theSettings.ServerPort = server.port;
    // As the Connection page's check box stores it.
    theSettings.ServerSecure = server.secure ? 1 : 0;
    theSettings.Save();
}

CFirstStartDlg::CFirstStartDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Welcome to Tarvo"));

    auto* title = new QLabel(tr("Welcome to Tarvo"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // A font sized in pixels reports a point size of -1, and setPointSizeF() takes only sizes
    // above 0; such a title is just bold.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    auto* hint = new QLabel(tr("Choose a nickname and a network to chat on."), this);
    hint->setWordWrap(true);

    m_nick = new QLineEdit(this);
    m_nick->setPlaceholderText(tr("Your nickname"));
    m_nick->setMaxLength(kMaxNickLength);
    m_network = new QComboBox(this);
    m_network->addItems(NetworkChoices());
    m_host = new QLineEdit(this);
    m_host->setPlaceholderText(u"irc.example.net"_s);
    // The secure port, to agree with the TLS box that starts out checked below.
    m_port = new QLineEdit(QString::number(UsualPort(true)), this);
    // The validator still lets the field be empty while the user types, so IsUsableServer has to
    // check the port too.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_secure = new QCheckBox(tr("Secure connection (TLS)"), this);
    m_secure->setChecked(true);

    // Rows tall enough for a finger.
    const int rowHeight = fontMetrics().height() * 2;
    const QList<QWidget*> controls{m_nick, m_network, m_host, m_port, m_secure};
    for (QWidget* control : controls)
        control->setMinimumHeight(rowHeight);

    // Has no parent yet; addLayout() below hands it to the dialog's layout, which then owns it.
    m_form = new QFormLayout;
    m_form->addRow(tr("&Nickname:"), m_nick);
    m_form->addRow(tr("N&etwork:"), m_network);
    m_form->addRow(tr("&Host:"), m_host);
    m_form->addRow(tr("&Port:"), m_port);
    m_form->addRow(m_secure);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    for (QAbstractButton* button : buttons->buttons())
        button->setMinimumHeight(rowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addLayout(m_form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only now that all the controls exist, since UpdateControls uses m_form, m_secure
    // and m_ok.
    connect(m_nick, &QLineEdit::textChanged, this, &CFirstStartDlg::UpdateControls);
    connect(m_host, &QLineEdit::textChanged, this, &CFirstStartDlg::UpdateControls);
    connect(m_port, &QLineEdit::textChanged, this, &CFirstStartDlg::UpdateControls);
    connect(m_network, &QComboBox::currentIndexChanged, this, &CFirstStartDlg::UpdateControls);
    // textEdited comes from the user's typing only, not from setText(), so the port that
    // OnSecureToggled fills in does not count as typed.
    connect(m_port, &QLineEdit::textEdited, this, [this] { m_portEdited = true; });
    connect(m_secure, &QCheckBox::toggled, this, &CFirstStartDlg::OnSecureToggled);
    // No signal has fired yet, so this sets the first state: the first network is known, which
    // hides the host and port rows, and the empty nick disables OK.
    UpdateControls();
}

QString CFirstStartDlg::Nick() const
{
    return m_nick->text();
}

SServerChoice CFirstStartDlg::Server() const
{
    return ServerFor(static_cast<EFirstStartNetwork>(m_network->currentIndex()),
                     m_secure->isChecked(), m_host->text(), m_port->text().toInt());
}

void CFirstStartDlg::UpdateControls()
{
    const bool other =
        static_cast<EFirstStartNetwork>(m_network->currentIndex()) == EFirstStartNetwork::Other;
    // Resized only when the rows really change. Otherwise each key typed into a field would undo a
    // size the user gave the dialog.
    if (m_form->isRowVisible(m_host) != other) {
        m_form->setRowVisible(m_host, other);
        m_form->setRowVisible(m_port, other);
        adjustSize();
    }
    m_secure->setText(SecureChoiceText(static_cast<EFirstStartNetwork>(m_network->currentIndex()),
                                       Server().port));
    m_ok->setEnabled(IsValidNick(Nick()) && IsUsableServer(Server()));
}

void CFirstStartDlg::OnSecureToggled(bool secure)
{
    // With an untouched port, clearing the box turns 6697 into 6667; a typed 7000 stays.
    if (!m_portEdited)
        m_port->setText(QString::number(UsualPort(secure)));
    // Needed even though setText() can trigger the same update: after a typed port the field does
    // not change, yet the box's text must still name the new port of a known network.
    UpdateControls();
}

CFirstStartDlg* OpenFirstStartDlg(QWidget* owner, std::function<void()> connect)
{
    auto* dialog = new CFirstStartDlg(owner);
    // The dialog deletes itself once closed, so a caller must not keep the returned pointer beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, connect = std::move(connect)] {
        StoreFirstStart(dialog->Nick(), dialog->Server());
        connect();
    });
    dialog->open();
    return dialog;
}

CFirstStartDlg* OpenFirstStartDlg(CMainFrame& frame)
{
    // The frame may be captured by reference because it is the dialog's parent and so outlives it.
    return OpenFirstStartDlg(&frame, [&frame] {
        CClientContainer* container = frame.ClientContainer();
        // Without a container the choice is still stored; only the connecting is left out.
        if (!container)
            return;
        // The session took its nick from the settings before they were asked for.
        CSession& session = container->Sessions().First();
        session.SetOwnNick(theSettings.Nick1);
        session.Connect();
    });
}
