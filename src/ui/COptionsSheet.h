#pragma once

#include <QDialog>
#include <QRect>

#include <array>

class CAppearancePage;
class CBehaviourPage;
class CColorsPage;
class CConnectionPage;
class CFontsPage;
class CLoggingPage;
class CNetworkPage;
class CNicksPage;
class COptionsNetworksPage;
class COptionsPage;
class QAction;
class QMenu;
class QPushButton;
class QTabWidget;

// The Options sheet "nyeeee": nine tabbed pages over theSettings and the
// further networks' files, and one soft button, "Options menu", with OK,
// Apply and Cancel. Only pages shown since the sheet opened are stored; the
// others keep their settings.
class COptionsSheet : public QDialog
{
    Q_OBJECT

public:
    // screenArea: the available area of the screen it opens on; empty for
    // that of parent's screen (or the primary one).
    explicit COptionsSheet(QWidget* parent = nullptr, const QRect& screenArea = QRect());
    ~COptionsSheet() override;

    // Stores every page shown so far, then saves Tarvo.ini; NetworksChanged
    // follows when a network's file was written or removed.
    virtual void ApplySettings();

    QTabWidget* Tabs() const { return m_tabs; }
    COptionsPage* Page(int index) const { return m_pages.at(index); }
    COptionsPage* CurrentPage() const;
    QPushButton* MenuButton() const { return m_menuButton; }
    QAction* OkAction() const { return m_ok; }
    QAction* ApplyAction() const { return m_apply; }
    QAction* CancelAction() const { return m_cancel; }

    CConnectionPage* ConnectionPage() const { return m_connection; }
    CNetworkPage* NetworkPage() const { return m_network; }
    CNicksPage* NicksPage() const { return m_nicks; }
    CAppearancePage* AppearancePage() const { return m_appearance; }
    CBehaviourPage* BehaviourPage() const { return m_behaviour; }
    CLoggingPage* LoggingPage() const { return m_logging; }
    CFontsPage* FontsPage() const { return m_fonts; }
    CColorsPage* ColorsPage() const { return m_colors; }
    COptionsNetworksPage* NetworksPage() const { return m_networks; }

Q_SIGNALS:
    void NetworksChanged();
    // The settings were stored: what is drawn from them may change.
    void SettingsApplied();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateMenuBar();
    // The handheld form on a small screen; on a desktop, pages wide enough
    // for the fields' texts and every tab's label whole.
    void FitTo(const QRect& screenArea);
    bool IsTypedSpace(QEvent* event) const;

    QTabWidget* m_tabs = nullptr;
    CConnectionPage* m_connection = nullptr;
    CNetworkPage* m_network = nullptr;
    CNicksPage* m_nicks = nullptr;
    CAppearancePage* m_appearance = nullptr;
    CBehaviourPage* m_behaviour = nullptr;
    CLoggingPage* m_logging = nullptr;
    CFontsPage* m_fonts = nullptr;
    CColorsPage* m_colors = nullptr;
    COptionsNetworksPage* m_networks = nullptr;
    std::array<COptionsPage*, 9> m_pages{};
    QPushButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_ok = nullptr;
    QAction* m_apply = nullptr;
    QAction* m_cancel = nullptr;
};
