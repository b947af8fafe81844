/*
 * Builds the form for a new network and keeps its fields, the problem text and the OK button in
 * step. A change of network or host goes through OnNetworkChosen, which shows or hides the host
 * and port rows and proposes a name; a toggle of TLS may change the port. These paths end in
 * UpdateControls, which reads the widgets afresh through Server and Problem, so no second copy of
 * the input is kept. The two edited flags stop proposals from overwriting what was typed.
 */
#include "CAddNetworkDlg.h"

#include "NetworkFiles.h"
#include "TextCompare.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

CAddNetworkDlg::CAddNetworkDlg(const QStringList& taken, QWidget* parent)
    : QDialog(parent), m_taken(taken)
{
    setWindowTitle(tr("Add a network"));

    m_name = new QLineEdit(this);
    m_name->setMaxLength(64);
    m_network = new QComboBox(this);
    m_network->addItems(NetworkChoices());
    m_host = new QLineEdit(this);
    m_host->setPlaceholderText(u"irc.example.net"_s);
    m_port = new QLineEdit(QString::number(UsualPort(true)), this);
    // The validator still lets an empty field or 0 stand while typing, so Problem has to check the
    // server as well.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_secure = new QCheckBox(tr("Secure connection (TLS)"), this);
    m_secure->setChecked(true);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);

    // Rows tall enough for a finger.
    const int rowHeight = fontMetrics().height() * 2;
    for (QWidget* control : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_network),
                             static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_port),
                             static_cast<QWidget*>(m_secure)})
        control->setMinimumHeight(rowHeight);

    m_form = new QFormLayout;
    m_form->addRow(tr("N&etwork:"), m_network);
    m_form->addRow(tr("&Host:"), m_host);
    m_form->addRow(tr("&Port:"), m_port);
    m_form->addRow(m_secure);
    m_form->addRow(tr("&Name:"), m_name);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    for (QAbstractButton* button : buttons->buttons())
        button->setMinimumHeight(rowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // textEdited comes from typing alone, while textChanged also follows setText. With textChanged
    // here, the first proposed name or port would count as the user's and block later proposals.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_nameEdited = true; });
    connect(m_port, &QLineEdit::textEdited, this, [this] { m_portEdited = true; });
    connect(m_name, &QLineEdit::textChanged, this, &CAddNetworkDlg::UpdateControls);
    connect(m_port, &QLineEdit::textChanged, this, &CAddNetworkDlg::UpdateControls);
    // The host takes the same path as the network list because the proposed name follows it letter
    // by letter.
    connect(m_host, &QLineEdit::textChanged, this, &CAddNetworkDlg::OnNetworkChosen);
    connect(m_network, &QComboBox::currentIndexChanged, this, &CAddNetworkDlg::OnNetworkChosen);
    connect(m_secure, &QCheckBox::toggled, this, &CAddNetworkDlg::OnSecureToggled);
    // The initial state raised no signal, so this first call sets the rows, the name and the OK
    // button.
    OnNetworkChosen();
}

QString CAddNetworkDlg::Name() const
{
    return m_name->text().trimmed();
}

SServerChoice CAddNetworkDlg::Server() const
{
    // The list index is cast straight to the enum, so NetworkChoices must keep the enum's order.
    // Port text that is no number is passed on as 0.
    return ServerFor(static_cast<EFirstStartNetwork>(m_network->currentIndex()),
                     m_secure->isChecked(), m_host->text(), m_port->text().toInt());
}

QString CAddNetworkDlg::Problem() const
{
    const QString name = Name();
    // The first problem found is the one shown: the server, then the name's form, then a name
    // already in use.
    if (!IsUsableServer(Server()))
        return tr("Enter a host without spaces and a port from 1 to 65535.");
    if (const QString problem = NetworkNameProblem(name, true); !problem.isEmpty())
        return problem;
    const bool taken = std::any_of(m_taken.begin(), m_taken.end(), [&name](const QString& other) {
        return TextEqualsNoCase(other, name);
    });
    return taken ? tr("There is a network named %1.").arg(name) : QString();
}

void CAddNetworkDlg::OnNetworkChosen()
{
    const auto network = static_cast<EFirstStartNetwork>(m_network->currentIndex());
    const bool other = network == EFirstStartNetwork::Other;
    // The dialog is resized just when the rows change, not at each letter typed into the host.
    if (m_form->isRowVisible(m_host) != other) {
        m_form->setRowVisible(m_host, other);
        m_form->setRowVisible(m_port, other);
        adjustSize();
    }
    // Until one is typed, the name is the network's, or the host's.
    if (!m_nameEdited) {
        // Without the blocker, setText would run UpdateControls through textChanged, and then it
        // would run again below.
        const QSignalBlocker quiet(m_name);
        // A known network's item is its name.
        m_name->setText(other ? m_host->text().trimmed() : m_network->currentText());
    }
    UpdateControls();
}

void CAddNetworkDlg::OnSecureToggled(bool secure)
{
    // Switching TLS swaps in the usual port until one is typed; after that the typed port stays,
    // and the call below still refreshes the label.
    if (!m_portEdited)
        m_port->setText(QString::number(UsualPort(secure)));
    UpdateControls();
}

void CAddNetworkDlg::UpdateControls()
{
    m_secure->setText(SecureChoiceText(static_cast<EFirstStartNetwork>(m_network->currentIndex()),
                                       Server().port));
    const QString problem = Problem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_ok->setEnabled(problem.isEmpty());
}
