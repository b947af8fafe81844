#include "CNickList.h"

#include "FormatRuns.h"
#include "PopupMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGestureEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the style's item drawing keeps free on each side of a row's text.
int RowTextMargin(const QStyle* style, const QWidget* widget)
{
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

} // namespace

CNickList::CNickList(QWidget* parent, CNickRows* rows)
    : QListView(parent), m_ownRows(rows ? nullptr : std::make_unique<CNickRows>()),
      m_rows(rows ? rows : m_ownRows.get())
{
    setModel(&m_rows->Model());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows of one height let the view place any row without measuring the others.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->grabGesture(Qt::TapAndHoldGesture);
    setAccessibleName(tr("Members"));
    // The window's network gives the actions; until then they do nothing.
    m_openQuery = [](const QString&) {};
    m_sendLine = [](const QString&) {};
}

QString CNickList::GetSelectedNick() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty() || selected.first().row() >= m_rows->RowCount())
        return QString();
    return NickOfRow(m_rows->RowText(selected.first().row()), PrefixSymbols());
}

QString CNickList::NickOfRow(const QString& text, const QString& symbols)
{
    qsizetype start = 0;
    while (start < text.size() && symbols.contains(text.at(start)))
        ++start;
    return text.mid(start);
}

bool CNickList::IsRowCut(int row) const
{
    if (row < 0 || row >= m_rows->RowCount())
        return false;
    // As the rows are painted: a row's rect, the first row's width under
    // uniform sizes, held to the list's.
    const int painted =
        std::min(visualRect(m_rows->Model().index(row)).width(),
                 std::max(viewport()->width(), contentsSize().width()) - 2 * spacing());
    const int room = painted - 2 * RowTextMargin(style(), this);
    return QFontMetricsF(font()).horizontalAdvance(m_rows->RowText(row)) > room;
}

int CNickList::WidthToShow(qreal textWidth)
{
    const QStyle* style = QApplication::style();
    return static_cast<int>(std::ceil(textWidth)) + 2 * RowTextMargin(style, nullptr) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) +
           style->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void CNickList::SetMemberStates(StateOf stateOf)
{
    m_stateOf = std::move(stateOf);
    if (!m_stateOf) {
        m_rows->Model().SetDimmed({}, QColor());
        return;
    }
    // The rows keep the test and outlive this view, so it holds nothing of the view.
    CNickRows* rows = m_rows;
    m_rows->Model().SetDimmed(
        [rows, stateOf = m_stateOf](const QString& text) {
            const SMemberState* state = stateOf(NickOfRow(text, rows->PrefixSymbols()));
            return state && state->away;
        },
        DimmedColour());
    viewport()->update();
}

QColor CNickList::DimmedColour() const
{
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    const QColor between((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                         (text.blue() + base.blue()) / 2);
    return ReadableOn(between, base);
}

void CNickList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // The away members' colour lies between the palette's text and base.
    if (event->type() == QEvent::PaletteChange && m_stateOf)
        SetMemberStates(m_stateOf);
}

void CNickList::SelectRow(int index)
{
    if (index < 0 || index >= m_rows->RowCount())
        clearSelection();
    else
        setCurrentIndex(m_rows->Model().index(index));
}

QMenu* CNickList::BuildMenu()
{
    auto* menu = new QMenu(this);
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (!selected.isEmpty() && IsRowCut(selected.first().row())) {
        // The list cuts the row: the menu names it whole.
        QString whole = m_rows->RowText(selected.first().row());
        whole.replace(u'&', u"&&"_s);
        menu->addAction(whole)->setEnabled(false);
        menu->addSeparator();
    }
    const QString nick = GetSelectedNick();
    const SMemberState* state = m_stateOf && !nick.isEmpty() ? m_stateOf(nick) : nullptr;
    if (state && state->account) {
        QAction* account =
            menu->addAction(state->account->isEmpty() ? tr("Not logged in")
                                                      : tr("Account: %1").arg(*state->account));
        account->setEnabled(false);
        menu->addSeparator();
    }
    connect(menu->addAction(tr("&Query")), &QAction::triggered, this, &CNickList::OpenQuery);
    connect(menu->addAction(tr("&Whois")), &QAction::triggered, this, [this] { Whois(false); });
    connect(menu->addAction(tr("&Whois (extended)")), &QAction::triggered, this,
            [this] { Whois(true); });
    return menu;
}

void CNickList::SetActions(std::function<void(const QString&)> openQuery,
                           std::function<void(const QString&)> sendLine)
{
    m_openQuery = std::move(openQuery);
    m_sendLine = std::move(sendLine);
}

void CNickList::OpenQuery()
{
    const QString nick = GetSelectedNick();
    if (!nick.isEmpty() && m_openQuery)
        m_openQuery(nick);
}

void CNickList::Whois(bool extended)
{
    const QString nick = GetSelectedNick();
    if (nick.isEmpty() || !m_sendLine)
        return;
    m_sendLine(u"WHOIS "_s + nick + (extended ? u' ' + nick : QString()));
}

void CNickList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OpenQuery();
    QListView::mouseDoubleClickEvent(event);
}

void CNickList::contextMenuEvent(QContextMenuEvent* event)
{
    ExecPopupMenu(BuildMenu(), event->globalPos());
}

bool CNickList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && IsRowCut(index.row())) {
            // Always as escaped rich text: a nick such as "<b>x" stays what it is.
            const QString whole = u"<p style='white-space:pre'>"_s +
                                  m_rows->RowText(index.row()).toHtmlEscaped() + u"</p>"_s;
            QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(index));
        } else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            // Opened once the gesture is delivered: a line handled inside the
            // menu's loop may destroy this list, and Qt reads the gesture after
            // this handler returns.
            const QPoint at = hold->position().toPoint();
            QTimer::singleShot(0, this, [this, at] { ExecPopupMenu(BuildMenu(), at); });
            return true;
        }
    }
    return QListView::viewportEvent(event);
}
