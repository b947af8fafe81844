#pragma once

#include "COptionsPage.h"
#include "CSettings.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class CAddNetworkDlg;
class CNetworkEditDlg;
class IPrompt;
class QLabel;
class QListWidget;
class QPushButton;

// The further networks, each a file networks/NAME.ini: added, edited and
// removed here, and written only when the sheet is applied. The first
// network is Tarvo.ini's, on the other pages.
class COptionsNetworksPage : public COptionsPage
{
    Q_OBJECT

public:
    explicit COptionsNetworksPage(QWidget* parent = nullptr);
    ~COptionsNetworksPage() override;

    // Writes the networks changed and removes those removed since the last store.
    void StoreSettings() override;
    // Whether a store wrote or removed a file since last asked.
    bool TakeNetworksWritten();
    // Whether a change could not be written; it is kept for the next store.
    bool HasUnwrittenChanges() const;

    // Asks before a network is removed; the page's own message box by default.
    void SetPrompt(IPrompt* prompt) { m_prompt = prompt; }

    QListWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* RemoveButton() const { return m_remove; }
    QLabel* MessageLabel() const { return m_message; }
    // The add or edit dialog while one is open.
    CAddNetworkDlg* AddDialog() const;
    CNetworkEditDlg* EditDialog() const;

protected:
    void CreateControls() override;
    void LoadSettings() override;

private:
    struct SNetwork {
        QString name;
        CSettings settings;
        bool changed = false;
        // Whether its file is there to be removed.
        bool onDisk = false;
    };

    void OpenAdd();
    void OpenEdit();
    void Remove();
    void ShowList(int selected);
    void UpdateButtons();
    int SelectedRow() const;

    std::vector<SNetwork> m_networks;
    // Removed since the last store; their files go then.
    QStringList m_removed;
    bool m_written = false;
    std::unique_ptr<IPrompt> m_ownPrompt;
    IPrompt* m_prompt = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_message = nullptr;
    QPointer<CAddNetworkDlg> m_addDialog;
    QPointer<CNetworkEditDlg> m_editDialog;
};
