/*
 * Shows a log as wrapped rows without laying out the whole file. A position is the byte offset
 * where a line starts plus a row within that line, and scrolling walks from one such place to the
 * next, counting rows only for lines it meets. Keys, wheel, drag and scroll bar all end in
 * SetTop(), which holds the view within the log, updates the bar and asks for a repaint. Row
 * counts are cached by line offset and hold for one width, so a resize drops them.
 */
#include "CLogViewer.h"

#include "CSettings.h"
#include "FormatRuns.h"
#include "TextRender.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMargin = 4;
// The scroll bar's steps over the whole file: finer than any drag.
constexpr int kScrollRange = 1 << 20;
// The row cache forgets everything past this many lines; the screen's
// lines are laid out again at the next paint.
constexpr qsizetype kRowCountsKept = 4096;

} // namespace

CLogViewer::CLogViewer(const QString& file, const QString& network, const QString& window,
                       qint64 markOffset, QWidget* parent)
    : QAbstractScrollArea(parent), m_lines(file), m_file(file)
{
    setWindowTitle(u"%1 - %2 - %3"_s.arg(network, window, QFileInfo(file).fileName()));
    setFont(MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize));
    setFocusPolicy(Qt::StrongFocus);
    if (m_lines.Size() > 0) {
        // An offset past the end falls back to the line holding the last byte. Without a mark the
        // top starts at the last line, and the first resize pulls it up until the view is full.
        const qint64 at =
            markOffset >= 0 ? std::min(markOffset, m_lines.Size() - 1) : m_lines.Size() - 1;
        m_top.line = m_lines.LineAt(at).start;
        if (markOffset >= 0)
            m_mark = m_top.line;
    }
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Steps move by rows: over a big file one step of the bar's own
        // would jump past thousands of lines.
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            ScrollRows(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            ScrollRows(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            ScrollRows(std::max(1, VisibleRows() - 1));
            break;
        case QAbstractSlider::SliderPageStepSub:
            ScrollRows(-std::max(1, VisibleRows() - 1));
            break;
        default:
            return;
        }
        // The bar applies its slider position after this signal. Setting that back to the current
        // value drops the bar's own step and keeps what ScrollRows() set.
        verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
    });
}

CLogViewer::~CLogViewer() = default;

QString CLogViewer::DisplayText(qint64 line)
{
    // Formatting codes are read before control characters are replaced; the other way round they
    // would already be question marks.
    QString text = FormatRuns(QString::fromUtf8(m_lines.Text(m_lines.LineAt(line)))).text;
    for (QChar& c : text) {
        if (c.unicode() < 0x20 && c != u'\t')
            c = u'?';
    }
    return text;
}

// Wraps the line to the view's width and stores its row count, so painting a line also fills the
// cache for scrolling.
int CLogViewer::LayOut(QTextLayout& layout, qint64 line)
{
    layout.setText(DisplayText(line));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int height = RowHeight();
    int rows = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(TextWidth());
        row.setPosition(QPointF(0, rows * height));
        ++rows;
    }
    layout.endLayout();
    // A line takes at least one row, which keeps "count - 1" a valid row index for the callers.
    rows = std::max(rows, 1);
    if (m_rowCounts.size() >= kRowCountsKept)
        m_rowCounts.clear();
    m_rowCounts.insert(line, rows);
    return rows;
}

int CLogViewer::RowCount(qint64 line)
{
    const auto known = m_rowCounts.constFind(line);
    if (known != m_rowCounts.constEnd())
        return *known;
    QTextLayout layout;
    return LayOut(layout, line);
}

int CLogViewer::RowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int CLogViewer::VisibleRows() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

int CLogViewer::TextWidth() const
{
    // The floor keeps the wrapping width positive in a view narrower than its margins.
    return std::max(RowHeight(), viewport()->width() - 2 * kMargin);
}

// Moves the place by one row; only the sign of direction matters. From row 2 of a three-row line,
// down leads to row 0 of the next line; from row 0, up leads to the last row of the previous one.
// At either end of the log it returns false and leaves the place as it was.
bool CLogViewer::Step(SPlace& place, int direction)
{
    if (direction > 0) {
        if (place.row + 1 < RowCount(place.line)) {
            ++place.row;
            return true;
        }
        const qint64 next = m_lines.Next(place.line);
        if (next < 0)
            return false;
        place = {next, 0};
        return true;
    }
    if (place.row > 0) {
        --place.row;
        return true;
    }
    const qint64 previous = m_lines.Previous(place.line);
    if (previous < 0)
        return false;
    place = {previous, RowCount(previous) - 1};
    return true;
}

CLogViewer::SPlace CLogViewer::LastTop()
{
    if (m_lines.Size() == 0)
        return {};
    const qint64 last = m_lines.LineAt(m_lines.Size() - 1).start;
    SPlace place{last, RowCount(last) - 1};
    // Walks up from the last row: with 10 visible rows it takes 9 steps. A log shorter than the
    // view stops the walk at its first row.
    for (int i = 1; i < VisibleRows() && Step(place, -1); ++i) {
    }
    return place;
}

void CLogViewer::SetTop(const SPlace& top)
{
    const SPlace last = LastTop();
    // A place below the last top would leave empty space under the log, so it is pulled back.
    m_top = Before(last, top) ? last : top;
    UpdateScrollBar(last);
    viewport()->update();
}

void CLogViewer::ScrollRows(int rows)
{
    SPlace top = m_top;
    for (int i = 0; i < std::abs(rows) && Step(top, rows); ++i) {
    }
    SetTop(top);
}

int CLogViewer::ScrollValueFor(const SPlace& top, const SPlace& last) const
{
    // When the last top lies in the first line, offsets cannot tell places apart, so the bar
    // counts rows instead.
    if (last.line == 0)
        return top.row;
    if (!Before(top, last))
        return kScrollRange;
    // The end of the bar only at the end of the log.
    return std::min(kScrollRange - 1, static_cast<int>(static_cast<long double>(top.line) *
                                                       kScrollRange / last.line));
}

void CLogViewer::UpdateScrollBar(const SPlace& last)
{
    QScrollBar* bar = verticalScrollBar();
    // Changing the range or value calls scrollContentsBy(), which would move the text to the
    // rounded place of the bar; the flag makes it return at once.
    m_syncing = true;
    bar->setRange(0, last.line == 0 ? last.row : kScrollRange);
    bar->setPageStep(last.line == 0
                         ? VisibleRows()
                         : std::clamp(static_cast<int>(kScrollRange / 20), 1, kScrollRange));
    bar->setValue(ScrollValueFor(m_top, last));
    m_syncing = false;
}

void CLogViewer::scrollContentsBy(int, int)
{
    // Moved by the bar: the place in the file its value stands for.
    if (m_syncing)
        return;
    const int value = verticalScrollBar()->value();
    const SPlace last = LastTop();
    // Many rows can share one bar value. If the value already stands for the current top, the
    // exact row is kept rather than jumping to the start of a line.
    if (value == ScrollValueFor(m_top, last))
        return;
    if (last.line == 0) {
        SetTop({0, std::min(value, last.row)});
        return;
    }
    // The reverse of ScrollValueFor(): half the range with the last top at 4000000 gives offset
    // 2000000, and the view starts at the line containing it.
    const auto offset =
        static_cast<qint64>(static_cast<long double>(value) * last.line / kScrollRange);
    SetTop(value >= kScrollRange ? last : SPlace{m_lines.LineAt(offset).start, 0});
}

void CLogViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The counts were made for the old width.
    m_rowCounts.clear();
    if (viewport()->height() <= 0)
        return;
    // Placing the mark waits for a real height, as the number of visible rows is needed: with 30
    // rows the view moves up by 10. It happens once, so later resizes keep the reader's place.
    if (!m_placed) {
        m_placed = true;
        // The marked line a third down, with what led to it above.
        if (m_mark >= 0)
            ScrollRows(-VisibleRows() / 3);
    }
    // A wider view wraps a line into fewer rows: a top at row 5 of a line that now has 3 becomes
    // row 2.
    m_top.row = std::min(m_top.row, RowCount(m_top.line) - 1);
    SetTop(m_top);
}

void CLogViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (!m_lines.Error().isEmpty()) {
        painter.setPen(palette().text().color());
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::TextWordWrap, tr("Cannot open %1: %2").arg(m_file, m_lines.Error()));
        return;
    }
    if (m_lines.Size() == 0)
        return;
    const int height = RowHeight();
    // The top line is drawn whole, starting above the view when its first rows are scrolled off:
    // row 2 with 16-pixel rows starts at -32.
    int y = -m_top.row * height;
    for (qint64 line = m_top.line; line >= 0 && y < viewport()->height();
         line = m_lines.Next(line)) {
        QTextLayout layout;
        const int rows = LayOut(layout, line);
        const bool marked = line == m_mark;
        if (marked)
            painter.fillRect(0, y, viewport()->width(), rows * height, palette().highlight());
        painter.setPen(marked ? palette().highlightedText().color() : palette().text().color());
        layout.draw(&painter, QPointF(kMargin, y));
        y += rows * height;
    }
}

// Walks the lines just as paintEvent() does, so a change to either loop belongs in both.
QStringList CLogViewer::VisibleLines()
{
    QStringList lines;
    int y = -m_top.row * RowHeight();
    for (qint64 line = m_lines.Size() > 0 ? m_top.line : -1; line >= 0 && y < viewport()->height();
         line = m_lines.Next(line)) {
        lines << DisplayText(line);
        y += RowCount(line) * RowHeight();
    }
    return lines;
}

QString CLogViewer::MarkedLine()
{
    return m_mark >= 0 ? DisplayText(m_mark) : QString();
}

void CLogViewer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        ScrollRows(-1);
        break;
    case Qt::Key_Down:
        ScrollRows(1);
        break;
    case Qt::Key_PageUp:
        // One row less than a full page, so a row of the old page stays in view; a view one row
        // high still moves by one.
        ScrollRows(-std::max(1, VisibleRows() - 1));
        break;
    case Qt::Key_PageDown:
        ScrollRows(std::max(1, VisibleRows() - 1));
        break;
    case Qt::Key_Home:
        SetTop({});
        break;
    case Qt::Key_End:
        SetTop(LastTop());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Leaves without accepting, so the base class decides what becomes of other keys.
        return;
    }
    event->accept();
}

void CLogViewer::wheelEvent(QWheelEvent* event)
{
    // A notch is three rows; fine wheels send parts of one, which add up.
    m_wheelAngle += event->angleDelta().y();
    // A notch is 120 units, so 40 make a row. A turn of 50 moves one row and keeps 10 for the next
    // event; the division rounds towards zero, so turns the other way add up alike.
    const int rows = m_wheelAngle / 40;
    m_wheelAngle -= rows * 40;
    // A positive angle is a turn away from the user, which moves up the log.
    ScrollRows(-rows);
    event->accept();
}

void CLogViewer::mousePressEvent(QMouseEvent* event)
{
    m_dragY = event->position().toPoint().y();
    event->accept();
}

void CLogViewer::mouseMoveEvent(QMouseEvent* event)
{
    // A finger or a held button drags the text by whole rows.
    const int y = event->position().toPoint().y();
    const int rows = (m_dragY - y) / RowHeight();
    if (rows != 0) {
        // Only the distance used is taken off: 40 pixels upwards with 16-pixel rows scroll 2 rows,
        // and the other 8 count towards the next move.
        m_dragY -= rows * RowHeight();
        ScrollRows(rows);
    }
    event->accept();
}
