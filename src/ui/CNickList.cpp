#include "CNickList.h"

#include "FormatRuns.h"
#include "PopupMenu.h"

#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTapAndHoldGesture>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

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
    const QString nick = GetSelectedNick();
    const SMemberState* state = m_stateOf && !nick.isEmpty() ? m_stateOf(nick) : nullptr;
    if (state && state->account) {
        QAction* account = menu->addAction(
            state->account->isEmpty() ? u"Not logged in"_s : u"Account: "_s + *state->account);
        account->setEnabled(false);
        menu->addSeparator();
    }
    connect(menu->addAction(u"&Query"_s), &QAction::triggered, this, &CNickList::OpenQuery);
    connect(menu->addAction(u"&Whois"_s), &QAction::triggered, this, [this] { Whois(false); });
    connect(menu->addAction(u"&Whois (extended)"_s), &QAction::triggered, this,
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
