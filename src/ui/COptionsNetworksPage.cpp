/*
 * Lets the user add, edit and remove networks in a list kept in memory, and touches their files
 * only in StoreSettings. LoadSettings fills m_networks; the dialogs' accepted handlers change it
 * and mark entries as changed, while Remove drops entries and notes in m_removed the names that
 * have a file. StoreSettings then removes and writes files, and keeps whatever failed marked as
 * pending. TakeNetworksWritten and HasUnwrittenChanges report the outcome to the caller.
 */
#include "COptionsNetworksPage.h"

#include "CAddNetworkDlg.h"
#include "CMessageBoxPrompt.h"
#include "CNetworkEditDlg.h"
#include "NetworkFiles.h"
#include "TextCompare.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only for messages to the user; the load, save and remove functions work with the bare name.
QString ShownFile(const QString& name)
{
    return u"networks/"_s + name + u".ini"_s;
}

} // namespace

COptionsNetworksPage::COptionsNetworksPage(QWidget* parent)
    : COptionsPage(tr("Networks"), QSize(126, 130), parent),
      m_ownPrompt(std::make_unique<CMessageBoxPrompt>(this)), m_prompt(m_ownPrompt.get())
{
}

COptionsNetworksPage::~COptionsNetworksPage() = default;

CAddNetworkDlg* COptionsNetworksPage::AddDialog() const
{
    return m_addDialog;
}

CNetworkEditDlg* COptionsNetworksPage::EditDialog() const
{
    return m_editDialog;
}

void COptionsNetworksPage::CreateControls()
{
    AddLabel(tr("Other networks:"), QRect(5, 5, 110, 10));
    m_list = new QListWidget;
    AddControl(m_list, QRect(5, 16, 110, 68));
    m_add = new QPushButton(tr("&Add..."));
    AddControl(m_add, QRect(5, 88, 34, 15));
    m_edit = new QPushButton(tr("&Edit..."));
    AddControl(m_edit, QRect(42, 88, 34, 15));
    m_remove = new QPushButton(tr("&Remove"));
    AddControl(m_remove, QRect(79, 88, 36, 15));
    m_message = AddLabel(QString(), QRect(5, 107, 110, 20));
    m_message->setWordWrap(true);
    // Enter in the sheet must not press them.
    for (QPushButton* button : {m_add, m_edit, m_remove})
        button->setAutoDefault(false);

    connect(m_add, &QPushButton::clicked, this, &COptionsNetworksPage::OpenAdd);
    connect(m_edit, &QPushButton::clicked, this, &COptionsNetworksPage::OpenEdit);
    connect(m_remove, &QPushButton::clicked, this, &COptionsNetworksPage::Remove);
    connect(m_list, &QListWidget::itemActivated, this, &COptionsNetworksPage::OpenEdit);
    connect(m_list, &QListWidget::currentRowChanged, this, &COptionsNetworksPage::UpdateButtons);
}

void COptionsNetworksPage::LoadSettings()
{
    // What a file holds wrongly is named in its network's Status window.
    for (SNetworkFile& file : LoadNetworkFiles(theSettings))
        m_networks.push_back({file.name, std::move(file.settings), false, true});
    // Row -1 means no selection, which leaves Edit and Remove disabled.
    ShowList(m_networks.empty() ? -1 : 0);
}

void COptionsNetworksPage::ShowList(int selected)
{
    // Clearing and refilling would otherwise emit currentRowChanged while the rows are half built.
    // With the signals blocked, the buttons must be updated by hand at the end.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    // Rows tall enough for a finger.
    const int rowHeight = fontMetrics().height() * 2;
    for (const SNetwork& network : m_networks) {
        const CSettings& s = network.settings;
        const QString text =
            (s.ServerSecure > 0 ? tr("%1 (%2, port %3, TLS)") : tr("%1 (%2, port %3)"))
                .arg(network.name, s.Server, QString::number(s.ServerPort));
        // Giving the list as parent appends the item, so row i of the list is m_networks[i].
        // SelectedRow and its callers rely on this match.
        auto* item = new QListWidgetItem(text, m_list);
        item->setSizeHint(QSize(fontMetrics().horizontalAdvance(text) + rowHeight, rowHeight));
    }
    m_list->setCurrentRow(selected);
    UpdateButtons();
}

void COptionsNetworksPage::UpdateButtons()
{
    const bool selected = SelectedRow() >= 0;
    m_edit->setEnabled(selected);
    m_remove->setEnabled(selected);
}

// The row is checked against m_networks as well as the list, so callers may use a result of 0 or
// more as an index without a further check.
int COptionsNetworksPage::SelectedRow() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_networks.size()) ? row : -1;
}

void COptionsNetworksPage::OpenAdd()
{
    // One at a time; a closed one may not be deleted yet.
    if (m_addDialog && m_addDialog->isVisible())
        return;
    // Names of the networks now in the list. One that was removed but not yet applied is not among
    // them.
    QStringList taken;
    for (const SNetwork& network : m_networks)
        taken << network.name;
    m_addDialog = new CAddNetworkDlg(taken, this);
    m_addDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_addDialog->setWindowModality(Qt::WindowModal);
    // The handler runs while the dialog is closing, before WA_DeleteOnClose deletes it, so the
    // plain pointer is still good for reading the fields.
    connect(m_addDialog, &QDialog::accepted, this, [this, dialog = m_addDialog.data()] {
        // Tarvo.ini's values for the rest, but never its passwords.
        SNetwork network{dialog->Name(), theSettings, true, false};
        CSettings& s = network.settings;
        s.ServerPass.clear();
        s.SaslPassword.clear();
        s.PasswordServer.clear();
        const SServerChoice server = dialog->Server();
        s.Server = server.host;
        s.ServerPort = server.port;
        s.ServerSecure = server.secure ? 1 : 0;
        // The new network goes before the first name that sorts after it, ignoring case: Beta
        // added to Alpha and Gamma lands in row 1. With no such name it goes to the end.
        const auto at = std::find_if(m_networks.begin(), m_networks.end(), [&](const SNetwork& n) {
            return CompareNoCase(n.name, network.name) > 0;
        });
        // Taken before the insertion, which makes the iterator invalid.
        const int row = static_cast<int>(at - m_networks.begin());
        m_networks.insert(at, std::move(network));
        ShowList(row);
    });
    m_addDialog->open();
}

void COptionsNetworksPage::OpenEdit()
{
    const int row = SelectedRow();
    if (row < 0 || (m_editDialog && m_editDialog->isVisible()))
        return;
    const SNetwork& network = m_networks[static_cast<std::size_t>(row)];
    m_editDialog = new CNetworkEditDlg(network.name, network.settings, this);
    m_editDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_editDialog->setWindowModality(Qt::WindowModal);
    // The name is captured by value and looked up again on acceptance, because a reference or a
    // row number would go stale if m_networks changed in the meantime.
    connect(m_editDialog, &QDialog::accepted, this,
            [this, dialog = m_editDialog.data(), name = network.name] {
                for (std::size_t i = 0; i < m_networks.size(); ++i) {
                    if (m_networks[i].name != name)
                        continue;
                    m_networks[i].settings = dialog->Settings();
                    m_networks[i].changed = true;
                    ShowList(static_cast<int>(i));
                }
            });
    m_editDialog->open();
}

// Takes the network out of the list once the user says yes. Its file stays until StoreSettings
// runs; any other answer changes nothing.
void COptionsNetworksPage::Remove()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Copies, since both are needed after the entry is erased.
    const QString name = m_networks[static_cast<std::size_t>(row)].name;
    const bool onDisk = m_networks[static_cast<std::size_t>(row)].onDisk;
    const QString question = tr("Remove the network %1? Its file %2 goes when the options are "
                                "applied; its events script and logs stay.")
                                 .arg(name, ShownFile(name));
    if (m_prompt->Ask(question, tr("Remove network"), PromptButtons::YesNo, PromptIcon::Question) !=
        PromptAnswer::Yes)
        return;
    m_networks.erase(m_networks.begin() + row);
    // A network never saved has no file to remove. The name can already be here: a saved network
    // that is removed, added again, written and removed once more must be listed only once.
    if (onDisk && !m_removed.contains(name))
        m_removed << name;
    // Selects the row that moved up into the gap, or the new last one. Removing row 2 of three
    // selects row 1; removing the only row gives -1, no selection.
    ShowList(std::min(row, static_cast<int>(m_networks.size()) - 1));
}

void COptionsNetworksPage::StoreSettings()
{
    // Removed first, so that a network removed and added again is the new one.
    QStringList notRemoved;
    for (const QString& name : std::as_const(m_removed)) {
        if (RemoveNetworkFile(name))
            m_written = true;
        else
            notRemoved << name;
    }
    // Names whose file could not be removed stay, so the next StoreSettings tries them again.
    m_removed = notRemoved;
    QStringList notWritten;
    for (SNetwork& network : m_networks) {
        if (!network.changed)
            continue;
        // The changed mark goes only after a successful write, so a failed network is tried again
        // next time and still counts in HasUnwrittenChanges. Setting onDisk makes a later Remove
        // schedule the file's removal.
        if (SaveNetworkFile(network.name, network.settings)) {
            network.changed = false;
            network.onDisk = true;
            m_written = true;
        } else {
            notWritten << ShownFile(network.name);
        }
    }
    QStringList message;
    if (!notWritten.isEmpty())
        message << tr("Could not write %1.").arg(notWritten.join(u", "_s));
    if (!notRemoved.isEmpty()) {
        QStringList files;
        for (const QString& name : std::as_const(notRemoved))
            files << ShownFile(name);
        message << tr("Could not remove %1.").arg(files.join(u", "_s));
    }
    // With no failures the text is empty, which wipes the message of an earlier attempt.
    m_message->setText(message.join(u' '));
}

bool COptionsNetworksPage::TakeNetworksWritten()
{
    // Reading resets the flag, so each batch of written or removed files is reported once.
    return std::exchange(m_written, false);
}

// Stays true after a StoreSettings that partly failed, as failed removals and writes keep their
// marks.
bool COptionsNetworksPage::HasUnwrittenChanges() const
{
    return !m_removed.isEmpty() || std::any_of(m_networks.begin(), m_networks.end(),
                                               [](const SNetwork& n) { return n.changed; });
}
