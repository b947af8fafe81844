/*
 * Draws one equally wide button per window and turns presses into window switches. The bar keeps
 * no list of its own: painting, pressing and colouring each ask the sessions anew, and
 * ButtonWindowIndex translates a button number into a window index, which differ by one while the
 * debug button is hidden. Painting also changes state, since it clears the activity of the shown
 * window and of a debug window that has a button. A right click or a finished hold opens the same
 * close menu.
 */
#include "CChannelBar.h"

#include "AccessibleChat.h"
#include "CPaintBuffer.h"
#include "CSessionList.h"
#include "CSettings.h"
#include "PopupMenu.h"
#include "TextRender.h"
#include "Theme.h"

#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTapAndHoldGesture>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Label colours by activity level: nothing new, event lines, message lines;
// a mention (level 3) takes HighlightColor.
constexpr std::int32_t kActivityColours[] = {MakeColor(0, 0, 0), MakeColor(0, 0, 255),
                                             MakeColor(255, 0, 0)};

} // namespace

CChannelBar::CChannelBar(CSessionList& sessions, QWidget* parent)
    : QWidget(parent), m_sessions(sessions)
{
    // Without this grab no tap-and-hold gesture would reach event().
    grabGesture(Qt::TapAndHoldGesture);
    InstallAccessibleChat();
}

int CChannelBar::StripHeight(int containerHeight)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. A
    // setting of 30 in a container 20 high gives 20.
    return std::clamp(theSettings.ChannelBarHeight, 0, std::max(0, containerHeight));
}

int CChannelBar::ButtonCount() const
{
    // The window at index 0 has no button while the debug button is hidden; the max covers an
    // empty list, which would give -1.
    return std::max(0, m_sessions.Windows().GetCount() - (theSettings.DebugButtonVisible ? 0 : 1));
}

int CChannelBar::ButtonWidth() const
{
    const int count = ButtonCount();
    // Whole pixels only: 100 pixels for 3 buttons give 33 each and leave one unused at the right.
    // More buttons than pixels give 0, which painting and pressing both check before going on.
    return count > 0 ? width() / count : 0;
}

int CChannelBar::ButtonWindowIndex(int button) const
{
    return button + (theSettings.DebugButtonVisible ? 0 : 1);
}

std::int32_t CChannelBar::ButtonLabelColour(int button) const
{
    const CChatWindow* window = m_sessions.Windows().GetAt(ButtonWindowIndex(button));
    if (!window || window == m_sessions.ShownWindow() || window == m_sessions.DebugWindow())
        return kActivityColours[0];
    if (window->Activity() >= CChatWindow::kMentionActivity)
        return theSettings.HighlightColor;
    // Mentions have returned above, so the clamp keeps other levels within the three table
    // entries.
    return kActivityColours[std::clamp(window->Activity(), 0, 2)];
}

void CChannelBar::paintEvent(QPaintEvent*)
{
    CPaintBuffer buffer(this, QRect(), false);
    QPainter& painter = buffer.Surface();
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const int count = ButtonCount();
    const int buttonWidth = ButtonWidth();
    if (count <= 0 || buttonWidth <= 0)
        return;

    painter.setFont(MakeSettingFont(theSettings.ButtonFont, theSettings.ButtonFontSize));
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const int bottom = height() - 1;
    // Fetched once per paint and indexed by window, not by button, hence the ButtonWindowIndex in
    // the lookup below.
    const QStringList labels = m_sessions.ButtonLabels();
    for (int i = 0; i < count; ++i) {
        const int x = i * buttonWidth;
        const int right = x + buttonWidth - 1;
        CChatWindow* window = m_sessions.Windows().GetAt(ButtonWindowIndex(i));
        if (!window)
            break;
        const bool shown = window == m_sessions.ShownWindow();

        // Sunken for the shown window, raised for the others.
        painter.setPen(shown ? shadow : highlight);
        painter.drawLine(x, 0, right, 0);
        painter.drawLine(x, 0, x, bottom);
        painter.setPen(shown ? highlight : shadow);
        painter.drawLine(x, bottom, right, bottom);
        painter.drawLine(right, 0, right, bottom);

        const std::int32_t colour = ButtonLabelColour(i);
        // What is on screen counts as read, so the label starts plain when another window is shown
        // later. This stands before the narrow-label check so that such buttons are cleared too.
        if (shown || window == m_sessions.DebugWindow())
            window->ClearActivity();

        // Both corners are inclusive, so the label is 4 pixels narrower than its button: 33 leaves
        // 29.
        const QRect label(QPoint(x + 2, 2), QPoint(x + buttonWidth - 3, height() - 3));
        // A button too narrow for a letter shows its colour by its frame alone.
        if (label.width() <= 0)
            continue;
        const QString& name = labels.at(ButtonWindowIndex(i));
        // A name that does not fit is aligned left, so the clip cuts its end; centred, it would
        // lose its beginning as well.
        const bool fits = painter.fontMetrics().horizontalAdvance(name) < label.width();
        painter.save();
        painter.setClipRect(label);
        painter.setPen(ChatTextColour(colour, palette().color(QPalette::Button)));
        painter.drawText(
            label, Qt::AlignTop | Qt::TextSingleLine | (fits ? Qt::AlignHCenter : Qt::AlignLeft),
            name);
        painter.restore();
    }
}

void CChannelBar::mousePressEvent(QMouseEvent* event)
{
    const int buttonWidth = ButtonWidth();
    if (buttonWidth <= 0)
        return;
    // Any mouse button counts, so a right click over a button also switches to its window. With 3
    // buttons of 33 pixels, x = 99 gives button 3, which PressButton ignores.
    PressButton(static_cast<int>(event->position().x()) / buttonWidth);
}

void CChannelBar::PressButton(int button)
{
    // The strip right of the last button stands for no window.
    if (button < 0 || button >= ButtonCount())
        return;
    m_sessions.ActivateWindow(ButtonWindowIndex(button));
}

void CChannelBar::contextMenuEvent(QContextMenuEvent* event)
{
    ShowCloseMenu(event->globalPos());
}

bool CChannelBar::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        // Other states of the hold fall through to QWidget, so one hold opens the menu once, when
        // it finishes.
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            ShowCloseMenu(hold->position().toPoint());
            return true;
        }
    }
    return QWidget::event(event);
}

QMenu* CChannelBar::BuildCloseMenu()
{
    auto* menu = new QMenu(this);
    QAction* close = menu->addAction(tr("&Close"));
    // Read once as the menu is built, so each showing needs a new menu. The state depends on the
    // shown window, not on the button under the pointer; the position just places the menu.
    close->setEnabled(m_sessions.CanCloseShown());
    connect(close, &QAction::triggered, &m_sessions, &CSessionList::OnCloseCommand);
    return menu;
}

void CChannelBar::ShowCloseMenu(const QPoint& globalPos)
{
    ExecPopupMenu(BuildCloseMenu(), globalPos);
}
