#include "COptionsSheet.h"

#include "COptionsNetworksPage.h"
#include "COptionsPage.h"
#include "COptionsPages.h"
#include "CSettings.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

COptionsSheet::COptionsSheet(QWidget* parent, const QRect& screenArea) : QDialog(parent)
{
    setWindowTitle(u"nyeeee"_s);

    // The pages make their controls when their tab is first shown.
    m_tabs = new QTabWidget(this);
    m_connection = new CConnectionPage;
    m_network = new CNetworkPage;
    m_nicks = new CNicksPage;
    m_appearance = new CAppearancePage;
    m_behaviour = new CBehaviourPage;
    m_logging = new CLoggingPage;
    m_fonts = new CFontsPage;
    m_colors = new CColorsPage;
    m_networks = new COptionsNetworksPage;
    m_pages = {m_connection, m_network, m_nicks,  m_appearance, m_behaviour,
               m_logging,    m_fonts,   m_colors, m_networks};
    for (COptionsPage* page : m_pages)
        m_tabs->addTab(page, page->Caption());
    m_tabs->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(CreateMenuBar());

    if (screenArea.isValid()) {
        FitTo(screenArea);
    } else {
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen)
            FitTo(screen->availableGeometry());
    }

    // Every key of every control of the sheet passes here first.
    qApp->installEventFilter(this);
}

void COptionsSheet::FitTo(const QRect& screenArea)
{
    if (!IsDesktopArea(screenArea))
        return;
    // The template's text fields are 60 units wide; the longest text they
    // are made for is the real name or the quit message, by default or as set.
    const QFontMetrics metrics = fontMetrics();
    const int fieldWidth = MapDialogRect(metrics, QRect(0, 0, 60, 12)).width();
    // A line edit's frame and margins: its size hint less the 17 x's it holds.
    const QLineEdit probe;
    const int chrome = probe.sizeHint().width() - 17 * probe.fontMetrics().horizontalAdvance(u'x');
    const CSettings defaults;
    int textWidth = 0;
    for (const QString& text :
         {defaults.Realname, defaults.QuitMessage, theSettings.Realname, theSettings.QuitMessage})
        textWidth = std::max(textWidth, metrics.horizontalAdvance(text) + chrome);
    int pageWidth = 0;
    for (const COptionsPage* page : m_pages)
        pageWidth = std::max(pageWidth, page->sizeHint().width());

    const double scale = OptionsWidthScale(screenArea, pageWidth, fieldWidth, textWidth);
    for (COptionsPage* page : m_pages)
        page->SetWidthScale(scale);
    QTabBar* tabBar = m_tabs->tabBar();
    tabBar->setUsesScrollButtons(false);
    tabBar->setElideMode(Qt::ElideNone);
    tabBar->setExpanding(true);
    // Opened at its whole size, which a top-level window would otherwise
    // keep within two thirds of the screen.
    const QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    resize(wanted.boundedTo(screenArea.size()));
}

COptionsSheet::~COptionsSheet()
{
    qApp->removeEventFilter(this);
}

QWidget* COptionsSheet::CreateMenuBar()
{
    m_menu = new QMenu(this);
    m_ok = m_menu->addAction(tr("&OK"));
    m_apply = m_menu->addAction(tr("&Apply"));
    m_cancel = m_menu->addAction(tr("&Cancel"));
    connect(m_ok, &QAction::triggered, this, [this] {
        ApplySettings();
        // A network that could not be written stays in view with the reason.
        if (m_networks->HasUnwrittenChanges()) {
            m_tabs->setCurrentWidget(m_networks);
            return;
        }
        accept();
    });
    connect(m_apply, &QAction::triggered, this, &COptionsSheet::ApplySettings);
    connect(m_cancel, &QAction::triggered, this, &COptionsSheet::reject);

    m_menuButton = new QPushButton(tr("&Options menu"), this);
    m_menuButton->setMenu(m_menu);
    // Enter in a field must not open the menu.
    m_menuButton->setAutoDefault(false);
    return m_menuButton;
}

COptionsPage* COptionsSheet::CurrentPage() const
{
    return static_cast<COptionsPage*>(m_tabs->currentWidget());
}

void COptionsSheet::ApplySettings()
{
    for (COptionsPage* page : m_pages) {
        if (page->IsCreated())
            page->StoreSettings();
    }
    theSettings.Save();
    Q_EMIT SettingsApplied();
    if (m_networks->TakeNetworksWritten())
        Q_EMIT NetworksChanged();
}

void COptionsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        QGuiApplication::inputMethod()->hide();
}

bool COptionsSheet::IsTypedSpace(QEvent* event) const
{
    if (event->type() == QEvent::KeyPress)
        return static_cast<QKeyEvent*>(event)->text() == u" "_s;
    // A soft keyboard hands its characters over as committed text.
    if (event->type() == QEvent::InputMethod) {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        return input->commitString() == u" "_s && input->preeditString().isEmpty();
    }
    return false;
}

bool COptionsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsTypedSpace(event) || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget))
        return QDialog::eventFilter(watched, event);
    // A space is never typed into the sheet: it goes to the page's first field.
    if (QWidget* first = CurrentPage()->FirstControl())
        first->setFocus(Qt::OtherFocusReason);
    return true;
}
