/*
 * Builds a scrolling form from one network's settings and turns the edited fields back into a
 * settings object. The constructor keeps a copy of the settings given, fills the fields from it
 * and lets the server, port and first nick fields drive the check that enables OK. Closing the
 * dialog stores nothing by itself: the caller reads Settings(), which lays the fields over the
 * kept copy. Stored passwords take a separate path, since their fields start empty and count only
 * once edited.
 */
#include "CNetworkEditDlg.h"

#include "CFirstStartDlg.h"
#include "SettingKeyTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

CNetworkEditDlg::CNetworkEditDlg(const QString& name, const CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(tr("Network %1").arg(name));

    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // Adds the row itself, unlike AddSecret, whose callers add theirs. The maximum length limits
    // typing, and BoundSettingText is applied both here and again when Settings() reads the field.
    const auto addEdit = [&form](const QString& label, const QString& text) {
        auto* edit = new QLineEdit(BoundSettingText(text));
        edit->setMaxLength(CSettings::kMaxSettingLength);
        form->addRow(label, edit);
        return edit;
    };
    const auto addCheck = [&form](const QString& label, std::int32_t value) {
        auto* box = new QCheckBox(label);
        box->setChecked(value != 0);
        form->addRow(box);
        return box;
    };

    m_server = addEdit(tr("&Server:"), settings.Server);
    m_port = addEdit(tr("&Port:"), QString::number(settings.ServerPort));
    // The validator still lets the field be empty while typing; Problem() then reads the port as 0
    // and keeps OK off.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_secure = addCheck(tr("Secure connection (TLS)"), settings.ServerSecure);
    // The item index is the ServerSecureBehaviour value, as on the Connection page.
    m_behaviour = new QComboBox;
    m_behaviour->addItems({tr("Prompt user for action"), tr("Always accept"), tr("Never accept")});
    // A stored value outside 0 to 2 selects no item and leaves the index at -1, which Settings()
    // takes as a reason to keep the stored value.
    m_behaviour->setCurrentIndex(settings.ServerSecureBehaviour);
    form->addRow(tr("Unknown certificate:"), m_behaviour);
    m_password = AddSecret(settings.ServerPass);
    form->addRow(tr("Server password:"), m_password);
    // Nick() counts from 1 and the array from 0, so m_nicks[0] holds Nick(1).
    for (std::size_t i = 0; i < m_nicks.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        m_nicks[i] = addEdit(tr("Nick %1:").arg(number), settings.Nick(number));
    }
    m_ident = addEdit(tr("&Ident:"), settings.Ident);
    m_realname = addEdit(tr("&Real name:"), settings.Realname);
    m_saslUser = addEdit(tr("SASL user:"), settings.SaslUser);
    // A hint, not a value: an untouched empty field is returned empty, and the hint does not
    // follow later edits of the first nick.
    m_saslUser->setPlaceholderText(settings.Nick1);
    m_saslPassword = AddSecret(settings.SaslPassword);
    form->addRow(tr("SASL password:"), m_saslPassword);
    m_passwordServer = new QLabel;
    m_passwordServer->setTextFormat(Qt::PlainText);
    m_passwordServer->setWordWrap(true);
    if (!settings.PasswordServer.isEmpty())
        m_passwordServer->setText(
            settings.PasswordNeedsTls()
                ? tr("Passwords are for %1 (TLS only)").arg(settings.PasswordHost())
                : tr("Passwords are for %1").arg(settings.PasswordHost()));
    form->addRow(m_passwordServer);
    m_certificate = addEdit(tr("Client certificate:"), settings.ClientCertificate);
    m_certificate->setPlaceholderText(tr("none"));
    m_autoConnect = addCheck(tr("Connect at start"), settings.AutoConnect);
    m_reconnect = addCheck(tr("Reconnect when the connection is lost"), settings.AutoReconnect);
    m_floodProtection =
        addCheck(tr("Flood protection (pace lines sent)"), settings.FloodProtection);
    m_codepage = new QComboBox;
    // A code page without a name shows the first one, "acp".
    int selected = 0;
    // Items are added in table order because Settings() uses the item index to look up
    // CodepageNames.
    for (std::size_t i = 0; i < CodepageNames.size(); ++i) {
        m_codepage->addItem(CodepageNames[i].name.toString());
        if (CodepageNames[i].codepage == settings.Codepage)
            selected = static_cast<int>(i);
    }
    m_codepage->setCurrentIndex(selected);
    form->addRow(tr("Code page:"), m_codepage);
    m_quitMessage = addEdit(tr("&Quit message:"), settings.QuitMessage);

    // Rows tall enough for a finger.
    const int rowHeight = fontMetrics().height() * 2;
    // Runs after the last row is added, as it reaches just the widgets already in the form. Direct
    // children leave out the inner parts of combo boxes.
    for (QWidget* control : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != m_passwordServer && !qobject_cast<QLabel*>(control))
            control->setMinimumHeight(rowHeight);
    }

    auto* area = new QScrollArea(this);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    for (QAbstractButton* button : buttons->buttons())
        button->setMinimumHeight(rowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area, 1);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // These are the fields Problem() reads. They are connected after being filled, and once
    // m_problem and m_ok exist, so the first check has to be called by hand.
    for (QLineEdit* edit : {m_server, m_port, m_nicks[0]})
        connect(edit, &QLineEdit::textChanged, this, &CNetworkEditDlg::UpdateControls);
    UpdateControls();

    // As wide as the fields want and as tall as the screen allows; the rest scrolls.
    const QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize available = shown ? shown->availableGeometry().size() : QSize(480, 800);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize wanted = content->sizeHint() + QSize(bar, 0);
    // The scroll bar's width is added so that it does not cover the fields. With a bar of 16 on a
    // screen 480 wide, the minimum width is held to 448.
    area->setMinimumWidth(std::min(wanted.width(), available.width() - 2 * bar));
    // Chrome is the height of everything but the scroll area: margins, spacing, buttons and the
    // problem line if shown. With 900 wanted and 100 of chrome, a screen 800 high gives a dialog
    // of 800.
    const int chrome = layout->sizeHint().height() - area->sizeHint().height();
    resize(sizeHint().width(), std::min(wanted.height() + chrome, available.height()));
}

// The stored password decides the placeholder alone and is never put in the field, so isModified()
// stays false until the user edits it.
QLineEdit* CNetworkEditDlg::AddSecret(const QString& stored)
{
    auto* edit = new QLineEdit;
    edit->setMaxLength(CSettings::kMaxSettingLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(stored.isEmpty() ? tr("none") : tr("stored, unchanged"));
    // Once typed in, an empty field means no password.
    connect(edit, &QLineEdit::textEdited, edit, [edit] { edit->setPlaceholderText(tr("none")); });
    return edit;
}

CSettings CNetworkEditDlg::Settings() const
{
    // Starting from the copy keeps the keys that have no field here.
    CSettings settings = m_settings;
    settings.Server = BoundSettingText(m_server->text().trimmed());
    settings.ServerPort = m_port->text().toInt();
    settings.ServerSecure = m_secure->isChecked() ? 1 : 0;
    if (m_behaviour->currentIndex() >= 0)
        settings.ServerSecureBehaviour = m_behaviour->currentIndex();
    QString* const nicks[] = {&settings.Nick1, &settings.Nick2, &settings.Nick3};
    for (std::size_t i = 0; i < m_nicks.size(); ++i)
        *nicks[i] = BoundSettingText(m_nicks[i]->text());
    settings.Ident = BoundSettingText(m_ident->text());
    settings.Realname = BoundSettingText(m_realname->text());
    settings.SaslUser = BoundSettingText(m_saslUser->text());
    settings.ClientCertificate = BoundSettingText(m_certificate->text());
    settings.AutoConnect = m_autoConnect->isChecked() ? 1 : 0;
    settings.AutoReconnect = m_reconnect->isChecked() ? 1 : 0;
    settings.FloodProtection = m_floodProtection->isChecked() ? 1 : 0;
    settings.Codepage = CodepageNames.at(std::max(0, m_codepage->currentIndex())).codepage;
    settings.QuitMessage = BoundSettingText(m_quitMessage->text());
    // A password typed here is for the server above; one left alone stays
    // with the server it was entered for.
    bool typed = false;
    // Typing and then deleting the text also counts as modified, so an empty field can clear a
    // stored password.
    if (m_password->isModified()) {
        settings.ServerPass = BoundSettingText(m_password->text());
        typed = true;
    }
    if (m_saslPassword->isModified()) {
        settings.SaslPassword = BoundSettingText(m_saslPassword->text());
        typed = true;
    }
    // Comes after the server fields and passwords are assigned, so the binding works on the new
    // values.
    if (typed)
        settings.BindPasswordsToServer();
    return settings;
}

QString CNetworkEditDlg::Problem() const
{
    // Checks the same trimmed server and converted port that Settings() returns. The server comes
    // first, so one problem is reported at a time.
    if (!IsUsableServer({m_server->text().trimmed(), m_port->text().toInt(), false}))
        return tr("Enter a server without spaces and a port from 1 to 65535.");
    if (m_nicks[0]->text().isEmpty())
        return tr("Enter a first nick.");
    return QString();
}

// Keeps the message and the OK button in step: an empty problem hides the line, which frees its
// space, and enables OK.
void CNetworkEditDlg::UpdateControls()
{
    const QString problem = Problem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_ok->setEnabled(problem.isEmpty());
}
