/*
 * Turns dialog-template units into pixels and gives a page its controls, its scrolling and the
 * conversions between settings and controls. The first show event has the derived page create its
 * controls, measures them, has it load the settings and then sets up the scroll bar. AddControl
 * records each widget with its unscrolled rectangle in m_controls, and the content height, the
 * focus search and the scrolling work from that list. The bar, the wheel and a focus change all
 * scroll by changing the value of m_scrollBar, whose signal runs ScrollTo.
 */
#include "COptionsPage.h"

#include "CSettings.h"
#include "SettingKeyTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// a × b / c, rounded half away from zero, as dialog templates are mapped.
int MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow before the division. Half of c is
    // added away from zero: 5 * 7 / 4 is 37 / 4 = 9, and -5 gives -9.
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

struct SDialogBase {
    int x;
    int y;
};

SDialogBase DialogBase(const QFontMetrics& metrics)
{
    // Averages over the 52 letters, rounded: a width of 338 gives 338 / 26 = 13, then 14 / 2 = 7
    // for an average of 6.5. The lower bound of 1 keeps a degenerate font from collapsing every
    // rectangle.
    const int alphabet =
        metrics.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_s);
    return {std::max(1, (alphabet / 26 + 1) / 2), std::max(1, metrics.height())};
}

} // namespace

QRect MapDialogRect(const QFontMetrics& metrics, const QRect& dialogUnits)
{
    const SDialogBase base = DialogBase(metrics);
    // The edges are mapped, not the size, so controls that adjoin in the template still adjoin in
    // pixels. With base.x 7, x 2 and width 1 give edges 4 and 5, a width of 1, though one unit
    // alone would round to 2.
    const int left = MulDiv(dialogUnits.x(), base.x, 4);
    const int top = MulDiv(dialogUnits.y(), base.y, 8);
    const int right = MulDiv(dialogUnits.x() + dialogUnits.width(), base.x, 4);
    const int bottom = MulDiv(dialogUnits.y() + dialogUnits.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

COptionsPage::COptionsPage(const QString& caption, const QSize& templateSize, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_templateSize(templateSize)
{
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->hide();
    m_scrollBar->installEventFilter(this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &COptionsPage::ScrollTo);
}

QSize COptionsPage::sizeHint() const
{
    return MapUnits(QRect(QPoint(0, 0), m_templateSize)).size();
}

QRect COptionsPage::MapUnits(const QRect& units) const
{
    const QRect pixels = MapDialogRect(fontMetrics(), units);
    // Only the horizontal edges are scaled. At a scale of 1.5, left 9 and width 79 become edges 14
    // and 132, so a width of 118.
    const int left = static_cast<int>(std::lround(pixels.left() * m_widthScale));
    const int right =
        static_cast<int>(std::lround((pixels.left() + pixels.width()) * m_widthScale));
    return QRect(left, pixels.top(), right - left, pixels.height());
}

QSize COptionsPage::minimumSizeHint() const
{
    // Smaller than the template is allowed: the page then scrolls.
    return QSize(0, 0);
}

QRect COptionsPage::HomeGeometry(const QWidget* control) const
{
    for (const SControl& placed : m_controls) {
        if (placed.widget == control)
            return placed.home;
    }
    return QRect();
}

QWidget* COptionsPage::FirstControl() const
{
    // isVisibleTo(this) looks only at visibility below the page, so a control counts even while
    // the page itself is hidden. Before the first show the list is empty and the result is null.
    for (const SControl& placed : m_controls) {
        if (placed.widget->isVisibleTo(this) && placed.widget->isEnabled() &&
            (placed.widget->focusPolicy() & Qt::TabFocus))
            return placed.widget;
    }
    return nullptr;
}

void COptionsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page reappears; creating only once keeps what was typed
    // meanwhile. It cannot be done in the constructor, where the derived class's virtual methods
    // are not yet reachable.
    if (!m_created)
        Create();
}

void COptionsPage::Create()
{
    m_created = true;
    CreateControls();
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const SControl& placed : m_controls) {
        top = std::min(top, placed.home.top());
        bottom = std::max(bottom, placed.home.bottom() + 1);
    }
    // Measured from the topmost control, not from the page's edge: controls from 5 to 200 give
    // 205. ResetScrolling needs this height, so it comes last.
    m_contentHeight = m_controls.empty() ? 0 : bottom - top + 10;
    LoadSettings();
    ResetScrolling();
}

void COptionsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResetScrolling();
}

void COptionsPage::ResetScrolling()
{
    if (m_contentHeight == 0)
        return;
    // The bar spans 0 to the content height with the visible height as its
    // page, so its greatest position is content height - page + 1.
    const int pageSize = height();
    // Content of 300 in a height of 200 gives a limit of 101. At equal heights the limit is still
    // 1, so the bar goes only when the page is at least one pixel taller than the content.
    const int limit = m_contentHeight - pageSize + 1;
    // Blocked signals keep half-set ranges from moving the controls; ScrollTo(0) at the end
    // therefore has to be called directly.
    const QSignalBlocker quiet(m_scrollBar);
    m_scrollBar->setPageStep(pageSize);
    m_scrollBar->setRange(0, std::max(0, limit));
    m_scrollBar->setValue(0);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBar);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setVisible(limit > 0);
    // The controls were parented after the bar and would otherwise be stacked above it.
    m_scrollBar->raise();
    ScrollTo(0);
}

void COptionsPage::ScrollTo(int position)
{
    // Each move starts from the home position, so repeated scrolling adds up no error.
    for (const SControl& placed : m_controls)
        placed.widget->move(placed.home.x(), placed.home.y() - position);
    m_scrollOffset = position;
    update();
}

void COptionsPage::ScrollIntoView(const QWidget* control)
{
    if (!m_scrollBar->isVisible())
        return;
    const QRect home = HomeGeometry(control);
    if (home.isNull())
        return;
    // Scrolls just far enough: in a height of 200, a control ending at 250 sets the value to 50.
    // One already in view changes nothing.
    if (home.top() < m_scrollOffset)
        m_scrollBar->setValue(home.top());
    else if (home.bottom() + 1 > m_scrollOffset + height())
        m_scrollBar->setValue(home.bottom() + 1 - height());
}

void COptionsPage::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollBar->isVisible()) {
        QWidget::wheelEvent(event);
        return;
    }
    // A wheel notch moves by text lines; the bar's own line is one pixel.
    const int lines = QApplication::wheelScrollLines() * fontMetrics().lineSpacing();
    // A notch is an angle of 120. Multiplying before dividing keeps finer steps: with 48 pixels a
    // notch, an angle of 15 still moves 6. The bar clamps the result to its range.
    m_scrollBar->setValue(m_scrollBar->value() - event->angleDelta().y() * lines / 120);
    event->accept();
}

bool COptionsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel over the bar takes the page's own step; returning true keeps the bar from moving a
    // second time.
    if (watched == m_scrollBar && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::FocusIn && watched != m_scrollBar)
        ScrollIntoView(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void COptionsPage::AddControl(QWidget* control, const QRect& units)
{
    // The page becomes the parent and so deletes the control. The explicit show is needed because
    // a child added to a page already being shown stays hidden otherwise.
    QRect home = MapUnits(units);
    control->setParent(this);
    control->setGeometry(home);
    control->installEventFilter(this);
    control->show();
    m_controls.push_back({control, home});
}

QLabel* COptionsPage::AddLabel(const QString& text, const QRect& units, bool centred)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    AddControl(label, units);
    return label;
}

QLineEdit* COptionsPage::AddEdit(const QRect& units)
{
    auto* edit = new QLineEdit;
    edit->setMaxLength(CSettings::kMaxSettingLength);
    AddControl(edit, units);
    return edit;
}

QLineEdit* COptionsPage::AddDigits(const QRect& units)
{
    QLineEdit* edit = AddEdit(units);
    // The validator restrains typing, and lets the field be empty; it does not alter what
    // SetNumber puts in.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    return edit;
}

QCheckBox* COptionsPage::AddCheck(const QString& text, const QRect& units)
{
    auto* box = new QCheckBox;
    AddControl(box, units);
    // Wrapping needs the box's final width, so the text is set only after AddControl. The
    // accessible name keeps the text without line breaks.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    box->setText(WrapText(text, box->width() - indicator));
    box->setAccessibleName(text);
    return box;
}

QComboBox* COptionsPage::AddList(const QRect& units, const QStringList& items)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setMaxVisibleItems(static_cast<int>(items.size()));
    // The template's height is the open list's; closed, it is one row.
    AddControl(list, units);
    list->resize(list->width(), list->sizeHint().height());
    // Corrects the entry AddControl has just appended; otherwise Create would count the height of
    // the open list as content.
    m_controls.back().home.setHeight(list->height());
    return list;
}

QString COptionsPage::WrapText(const QString& text, int width) const
{
    // Word wrap at spaces, as a check box of several lines shows its label.
    const QFontMetrics metrics = fontMetrics();
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        // A word that is too wide by itself gets its own line and is not split, since a break is
        // made only when the line already holds something.
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines.join(u'\n');
}

void COptionsPage::SetText(QLineEdit* edit, const QString& text)
{
    edit->setText(BoundSettingText(text));
}

QString COptionsPage::Text(const QLineEdit* edit)
{
    return BoundSettingText(edit->text());
}

void COptionsPage::SetNumber(QLineEdit* edit, std::int32_t value)
{
    edit->setText(QString::number(value));
}

std::int32_t COptionsPage::Number(const QLineEdit* edit)
{
    bool isNumber = false;
    // The whole text must be a number that fits an int: "12pt" and "99999999999" both give 0.
    const int value = edit->text().toInt(&isNumber);
    return isNumber ? value : 0;
}

void COptionsPage::SetChecked(QCheckBox* box, std::int32_t value)
{
    // Any value other than 0 shows as checked, and Checked gives it back as 1.
    box->setChecked(value != 0);
}

std::int32_t COptionsPage::Checked(const QCheckBox* box)
{
    return box->isChecked() ? 1 : 0;
}
