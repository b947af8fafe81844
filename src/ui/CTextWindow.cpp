#include "CTextWindow.h"

#include "AccessibleChat.h"
#include "CPaintBuffer.h"
#include "CSettings.h"
#include "FormatRuns.h"
#include "FormattedText.h"
#include "LocalClock.h"
#include "Log.h"
#include "LogBacklog.h"
#include "PopupMenu.h"
#include "TextRender.h"
#include "Theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPen>
#include <QScrollBar>
#include <QTapAndHoldGesture>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

int ScrollTarget(int action, int position, int minimum, int limit, int page, int thumb)
{
    int target = position;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: // line up
        target = position > minimum ? position - 1 : position;
        break;
    case QAbstractSlider::SliderSingleStepAdd: // line down
        target = position < limit ? position + 1 : limit;
        break;
    case QAbstractSlider::SliderPageStepSub:
        target = position > minimum ? std::max(minimum, position - page) : position;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        target = position < limit ? std::min(limit, position + page) : position;
        break;
    case QAbstractSlider::SliderMove:
        target = thumb;
        break;
    case QAbstractSlider::SliderToMinimum:
        target = minimum;
        break;
    case QAbstractSlider::SliderToMaximum:
        target = limit;
        break;
    default:
        break;
    }
    return std::max(std::min(target, limit), minimum);
}

CTextWindow::CTextWindow(ChatWindowKind kind, const QString& name, QWidget* parent,
                         const QString& logFolder)
    : CChatWindow(kind, name, parent), m_logFolder(logFolder),
      m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    InstallAccessibleChat();
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setPageStep(3);
    m_scrollBar->setValue(0);
    m_scrollBar->setEnabled(false);
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, &CTextWindow::OnScrollAction);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &CTextWindow::SetScrollPosition);
    m_isDebug = kind == ChatWindowKind::System && name == u"Debug"_s;
    ApplyLineLimits();
    UpdateLogFileName();
    LogSession(u"Start"_s);
}

CTextWindow::~CTextWindow()
{
    LogSession(u"Close"_s);
}

QString CTextWindow::GetLogFileName() const
{
    return m_logFileName;
}

void CTextWindow::UpdateLogFileName()
{
    // Formed once per name, not once per line.
    m_logFileName = (m_kind == ChatWindowKind::System ? u"_"_s : QString()) + m_name + u".log"_s;
    m_logged = m_logFileName != u"_Debug.log"_s;
}

void CTextWindow::LogSession(const QString& word)
{
    if (m_logged)
        AppendToLog(m_logFileName, SessionRecord(word, QDateTime::currentDateTime()), m_logFolder);
}

void CTextWindow::SetName(const QString& name)
{
    LogSession(u"Close"_s);
    CChatWindow::SetName(name);
    UpdateLogFileName();
    LogSession(u"Start"_s);
}

void CTextWindow::AddLine(const QString& text, std::int32_t colour)
{
    const QTime now = LineTime();
    StoreLine(now, text, colour);
    if (m_logged)
        WriteLogLine(now, text, m_logFileName, m_logFolder);
    if (!isVisible()) {
        if (m_unread.size() >= kMaxUnread)
            m_unread.pop_front();
        m_unread.push_back(
            {m_lines.Dropped() + static_cast<std::uint64_t>(m_lines.Count() - 1), LineInstant()});
    }

    SetActivity(colour == theSettings.ForegroundColor ? 2 : 1);
}

void CTextWindow::ReadElsewhere(qint64 instant)
{
    if (ReadUpTo(instant))
        ClearActivity();
}

bool CTextWindow::ReadUpTo(qint64 instant)
{
    while (!m_unread.empty() && m_unread.front().instant <= instant)
        m_unread.pop_front();
    if (m_unread.empty()) {
        // All read: no rule, and the next line to come takes the mark.
        m_firstNewLine = -1;
    } else if (m_firstNewLine >= 0) {
        const std::uint64_t serial = m_unread.front().serial;
        m_firstNewLine =
            serial < m_lines.Dropped() ? 0 : static_cast<int>(serial - m_lines.Dropped());
    }
    update();
    return m_unread.empty();
}

void CTextWindow::ShowBacklog()
{
    const int count = std::clamp(theSettings.BacklogLines, 0, kMaxBacklogLines);
    if (!m_logged || count == 0)
        return;
    // From the colours as set, not as the theme shows them: the theme maps
    // the dimmed light default to its dark counterpart when it paints.
    const QColor dim =
        DimmedOn(ToQColor(theSettings.ForegroundColor), ToQColor(theSettings.BackgroundColor));
    const std::int32_t colour = MakeColor(dim.red(), dim.green(), dim.blue());
    // Records of this burst may still wait to be written: a window closed
    // and opened again in one burst shows its last lines too.
    FlushLogs();
    // A line is stored with a time; one the log gave none shows midnight.
    for (const SBacklogLine& line : ReadBacklog(m_logFileName, m_logFolder, count)) {
        StoreLine(line.time.isValid() ? line.time : QTime(0, 0), line.text, colour);
        if (line.stamped && line.date.isValid()) {
            const QDateTime at(line.date, line.time);
            if (!m_loggedSpan.first.isValid())
                m_loggedSpan.first = at;
            m_loggedSpan.second = at;
        }
    }
}

void CTextWindow::StoreLine(const QTime& time, const QString& text, std::int32_t colour)
{
    ApplyLineLimits();
    const std::uint64_t dropped = m_lines.Dropped();
    m_lines.Append(time, text, colour);
    FollowDrop(m_lines.Dropped() - dropped);
    if (m_away && m_firstNewLine < 0)
        m_firstNewLine = m_lines.Count() - 1;

    // Every new line brings the view back to the newest line, except while
    // a line found by a search is being shown.
    if (m_foundLine < 0)
        m_scrollPosition = m_lines.Count();
    ScheduleRefresh();
}

void CTextWindow::PrependLines(const std::vector<SLineRecord>& lines)
{
    ApplyLineLimits();
    const std::uint64_t dropped = m_lines.Dropped();
    const int added = m_lines.Prepend(lines);
    if (added > 0) {
        const auto follow = [added](int& index) {
            if (index >= 0)
                index += added;
        };
        follow(m_foundLine);
        follow(m_tappedLine);
        follow(m_firstNewLine);
        // So do the lines still unread, numbered from the first line held.
        for (SUnread& unread : m_unread)
            unread.serial += static_cast<std::uint64_t>(added);
        // The bottom line stays the same line: the one being read.
        m_scrollPosition += added;
        // Reaching the top again asks for what is older still.
        m_atTop = false;
        // Older lines are no news, and every line's serial moved.
        m_toldEnd += static_cast<std::uint64_t>(added);
        if (m_accessibleLines)
            m_accessibleLines->Clear();
    }
    FollowDrop(m_lines.Dropped() - dropped);
    ScheduleRefresh();
}

void CTextWindow::ApplyLineLimits()
{
    const int lines = m_isDebug ? kDebugLines
                                : std::clamp(theSettings.ScrollbackLines, kMinScrollbackLines,
                                             kMaxScrollbackLines);
    if (lines == m_lineLimit)
        return;
    m_lineLimit = lines;
    const std::uint64_t dropped = m_lines.Dropped();
    m_lines.SetLimits(lines, m_isDebug ? kDebugBytes : kMaxStoredBytes);
    FollowDrop(m_lines.Dropped() - dropped);
}

void CTextWindow::FollowDrop(std::uint64_t dropped)
{
    if (dropped == 0)
        return;
    if (m_accessibleLines)
        m_accessibleLines->FollowDrop(m_lines.Dropped());
    // A marked line that went is marked no more.
    const auto follow = [dropped](int index) {
        return index < 0 || static_cast<std::uint64_t>(index) < dropped
                   ? -1
                   : index - static_cast<int>(dropped);
    };
    m_foundLine = follow(m_foundLine);
    m_tappedLine = follow(m_tappedLine);
    // When the first new line went, every line kept is new: no rule, and
    // the next line must not take the mark.
    if (m_firstNewLine >= 0)
        m_firstNewLine = std::max(0, follow(m_firstNewLine));
    const std::int64_t position =
        static_cast<std::int64_t>(m_scrollPosition) - static_cast<std::int64_t>(dropped);
    m_scrollPosition =
        static_cast<int>(std::max<std::int64_t>(position, std::min(1, m_lines.Count())));
    ScheduleRefresh();
}

void CTextWindow::ScheduleRefresh()
{
    // A burst of lines costs one scroll bar update and one repaint. A line
    // after a quiet spell is shown at once; in a flood the view is redrawn
    // at most ten times a second, not once a burst.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    const qint64 sinceLast = m_lastRefresh.isValid() ? m_lastRefresh.elapsed() : kFrameMs;
    if (sinceLast >= kFrameMs)
        QMetaObject::invokeMethod(this, &CTextWindow::Refresh, Qt::QueuedConnection);
    else
        QTimer::singleShot(static_cast<int>(kFrameMs - sinceLast), Qt::PreciseTimer, this,
                           &CTextWindow::Refresh);
}

void CTextWindow::Refresh()
{
    if (!m_refreshPending)
        return;
    m_refreshPending = false;
    m_lastRefresh.start();
    const int count = m_lines.Count();
    {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setRange(1, count);
        m_scrollBar->setPageStep(1);
        m_scrollBar->setValue(m_scrollPosition);
    }
    m_scrollBar->setEnabled(count > 1);
    update();
    // Once a burst, and only while a screen reader listens: a flood costs nothing more.
    if (AccessibleEventsWanted())
        AccessibleLines().TellAdded(m_toldEnd);
    m_toldEnd = m_lines.Dropped() + static_cast<std::uint64_t>(count);
    Q_EMIT LinesShown();
}

CAccessibleLines& CTextWindow::AccessibleLines()
{
    if (!m_accessibleLines)
        m_accessibleLines = std::make_unique<CAccessibleLines>(*this);
    return *m_accessibleLines;
}

QRect CTextWindow::TextRect() const
{
    QRect area = rect();
    area.setRight(area.right() - m_scrollBar->width());
    return area;
}

namespace {

// Stripping the codes leaves nothing to style.
bool DrawsStyles()
{
    return theSettings.ShowFormatting != 0 && theSettings.StripColorCodes == 0;
}

} // namespace

void CTextWindow::ForEachVisibleLine(
    const QFont& font, const QFontMetrics& metrics,
    const std::function<void(int, const QRect&, const QString&)>& visit) const
{
    if (const std::uint64_t dropped = m_lines.Dropped(); dropped != m_layoutsDropped) {
        m_layouts.DropOldest(dropped - m_layoutsDropped);
        m_layoutsDropped = dropped;
    }
    const QRect client = TextRect();
    const bool styled = DrawsStyles();
    SLineLook look;
    if (styled) {
        look = {font, ChatBackground(), const_cast<CTextWindow*>(this)};
        // Styled layouts hold the colours they are drawn in.
        m_layouts.BeginPass(client, font.key() + u" styled on "_s + look.background.name() +
                                        (DarkColoursInUse() ? u" dark"_s : QString()));
    } else {
        m_layouts.BeginPass(client, font.key());
    }
    int y = client.bottom() + 1;
    for (int i = m_scrollPosition - 1; i >= 0; --i) {
        const CLineLayoutCache::SLaidOut line =
            styled ? m_layouts.LayOutStyled(i, DisplayText(i),
                                            ChatTextColour(m_lines.Colour(i), look.background),
                                            metrics, look)
                   : m_layouts.LayOut(i, DisplayText(i), metrics);
        y -= line.height;
        visit(i, QRect(client.left(), y, client.width(), line.height), line.text);
        if (y < 0)
            break;
    }
    m_layouts.EndPass();
}

QString CTextWindow::DisplayText(int index) const
{
    QString text = GetDisplayText(m_lines.Time(index), m_lines.Text(index));
    if (theSettings.StripColorCodes)
        StripControlCodes(text);
    return text;
}

int CTextWindow::LineAt(const QPoint& point) const
{
    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    int index = -1;
    ForEachVisibleLine(font, QFontMetrics(font), [&](int i, const QRect& line, const QString&) {
        if (line.contains(point))
            index = i;
    });
    return index;
}

QRect CTextWindow::LineRect(int index) const
{
    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    QRect found;
    ForEachVisibleLine(font, QFontMetrics(font), [&](int i, const QRect& line, const QString&) {
        if (i == index)
            found = line.intersected(TextRect());
    });
    return found;
}

bool CTextWindow::IsLineShown(int index) const
{
    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    bool shown = false;
    ForEachVisibleLine(font, QFontMetrics(font), [&](int i, const QRect& line, const QString&) {
        // Cut off at the top is not shown; a line taller than the window is.
        if (i == index)
            shown = line.top() >= 0 || i == m_scrollPosition - 1;
    });
    return shown;
}

void CTextWindow::ShowFoundLine(int index)
{
    if (index < 0 || index >= m_lines.Count()) {
        if (m_tappedLine == m_foundLine)
            m_tappedLine = -1;
        m_foundLine = -1;
        update();
        return;
    }
    m_foundLine = index;
    m_tappedLine = index;
    if (!IsLineShown(index)) {
        // At the bottom of the view, as the newest line would be.
        m_scrollPosition = index + 1;
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setValue(m_scrollPosition);
    }
    update();
}

QUrl CTextWindow::AddressAt(const QPoint& point) const
{
    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    int index = -1;
    QRect rect;
    QString drawn;
    ForEachVisibleLine(font, QFontMetrics(font),
                       [&](int i, const QRect& line, const QString& text) {
                           if (line.contains(point)) {
                               index = i;
                               rect = line;
                               drawn = text;
                           }
                       });
    if (index == -1)
        return {};

    if (const QTextLayout* styled = DrawsStyles() ? m_layouts.Styled(index) : nullptr) {
        // Its text is the visible text: codes gone, no spaces put in.
        const qsizetype hit = StyledCharacterAt(*styled, point - rect.topLeft());
        for (const SWebAddressSpan& span : FindWebAddresses(drawn)) {
            if (hit >= span.start && hit < span.start + span.length)
                return span.url;
        }
        return {};
    }

    // The character under the pointer, laid out as drawText wraps the line.
    QTextLayout layout(drawn, font, const_cast<CTextWindow*>(this));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font, const_cast<CTextWindow*>(this)).leading();
    const QPointF at = point - rect.topLeft();
    qsizetype hit = -1;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        if (line.lineNumber() > 0)
            y += leading;
        line.setPosition(QPointF(0, y));
        if (hit == -1 && at.y() >= y && at.y() < y + line.height() &&
            at.x() < line.naturalTextWidth())
            hit = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        y += line.height();
    }
    layout.endLayout();
    if (hit == -1)
        return {};

    // The drawn text is the display text with spaces that break words too
    // wide for the view; those spaces are skipped to find the character.
    QString source = DisplayText(index);
    // A line whose codes style nothing is drawn plain, without them.
    if (DrawsStyles())
        source = FormatRuns(source).text;
    qsizetype position = 0;
    for (qsizetype k = 0; k < hit && position < source.size(); ++k) {
        if (drawn.at(k) == source.at(position))
            ++position;
    }
    for (const SWebAddressSpan& span : FindWebAddresses(source)) {
        if (position >= span.start && position < span.start + span.length)
            return span.url;
    }
    return {};
}

void CTextWindow::paintEvent(QPaintEvent*)
{
    // A line is shown only once it is in its log, even when a dialog's event
    // loop paints in the middle of a burst.
    FlushLogs();
    CPaintBuffer buffer(this, QRect(), false);
    QPainter& painter = buffer.Surface();
    const QRect client = TextRect();
    const QColor background = ChatBackground();
    painter.fillRect(client, background);
    if (hasFocus()) {
        // Where the keys go, for those who cannot see the arrows' effect.
        painter.setPen(QPen(ToQColor(theSettings.ForegroundColor), 1, Qt::DotLine));
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
    if (m_lines.Count() == 0)
        return;

    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    painter.setFont(font);
    const QColor foreground = ChatTextColour(theSettings.ForegroundColor, background);
    const bool styled = DrawsStyles();
    QColor foundTint = foreground;
    foundTint.setAlphaF(0.2f);
    ForEachVisibleLine(font, painter.fontMetrics(),
                       [&](int i, const QRect& line, const QString& text) {
                           if (i == m_foundLine) {
                               // Stays while the user reads it: a tint, not the
                               // tap's solid bar, so its text shows through.
                               painter.fillRect(line, foundTint);
                               painter.setPen(foreground);
                               painter.drawRect(line.adjusted(0, 0, -1, -1));
                               m_tappedLine = i;
                           } else if (line.contains(m_tapPoint)) {
                               painter.fillRect(line, foreground);
                               m_tappedLine = i;
                           }
                           if (const QTextLayout* layout = styled ? m_layouts.Styled(i) : nullptr) {
                               layout->draw(&painter, line.topLeft());
                           } else {
                               painter.setPen(ChatTextColour(m_lines.Colour(i), background));
                               painter.drawText(line, Qt::TextWordWrap, text);
                           }
                           // Above the first new line, unless all lines are new.
                           if (i == m_firstNewLine && i > 0) {
                               painter.setPen(QPen(foreground, 1, Qt::DashLine));
                               painter.drawLine(line.left(), line.top(), line.right(), line.top());
                           }
                       });
}

void CTextWindow::resizeEvent(QResizeEvent*)
{
    const int width = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(rect().right() - width + 1, 0, width, height());
}

void CTextWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        if (const QUrl address = AddressAt(event->position().toPoint()); !address.isEmpty()) {
            // Opening is all a Ctrl+click does: the line is neither marked nor copied.
            m_openAddress(address);
            return;
        }
    }
    // A tap takes the mark from a found line.
    if (m_foundLine >= 0) {
        m_tappedLine = -1;
        m_foundLine = -1;
    }
    m_tapPoint = event->position().toPoint();
    // Mark the line under the pen now, not at the next paint, so that a quick
    // tap copies even when no paint falls between pen down and pen up.
    if (const int line = LineAt(m_tapPoint); line >= 0)
        m_tappedLine = line;
    update();
    // Holding the pen still opens the line's menu. Timed here rather than by
    // a gesture: the window may go while the menu is open, and a gesture
    // being delivered then would still be read on its way out.
    const int hold = ++m_hold;
    QTimer::singleShot(QTapAndHoldGesture::timeout(), this, [this, hold] {
        if (hold != m_hold)
            return;
        ++m_hold;
        const QPoint point = m_tapPoint;
        // The menu replaces the copy that lifting the pen would make.
        m_tapPoint = QPoint(-1, -1);
        m_tappedLine = -1;
        update();
        ShowLineMenu(point, mapToGlobal(point));
    });
}

void CTextWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tapPoint != QPoint(-1, -1) &&
        (event->position().toPoint() - m_tapPoint).manhattanLength() >
            QApplication::startDragDistance())
        ++m_hold;
}

void CTextWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ++m_hold;
    if (m_tappedLine == -1)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_lines.Text(m_tappedLine));
    m_tapPoint = QPoint(-1, -1);
    m_tappedLine = -1;
    update();
}

void CTextWindow::showEvent(QShowEvent* event)
{
    CChatWindow::showEvent(event);
    m_away = false;
    m_unread.clear();
}

void CTextWindow::hideEvent(QHideEvent* event)
{
    CChatWindow::hideEvent(event);
    // Left again: the old mark goes, the next line to arrive takes it.
    m_away = true;
    m_firstNewLine = -1;
    m_unread.clear();
}

void CTextWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard)
        ShowKeyboardMenu();
    else
        ShowLineMenu(event->pos(), event->globalPos());
}

void CTextWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        ShowKeyboardMenu();
        return;
    }
    if (modifiers != Qt::NoModifier) {
        CChatWindow::keyPressEvent(event);
        return;
    }
    Refresh();
    int target = m_scrollPosition;
    switch (event->key()) {
    case Qt::Key_Up:
        --target;
        break;
    case Qt::Key_Down:
        ++target;
        break;
    case Qt::Key_PageUp:
        target -= KeyboardPage();
        break;
    case Qt::Key_PageDown:
        target += KeyboardPage();
        break;
    case Qt::Key_Home:
        target = m_scrollBar->minimum();
        break;
    case Qt::Key_End:
        target = m_scrollBar->maximum();
        break;
    default:
        CChatWindow::keyPressEvent(event);
        return;
    }
    m_scrollBar->setSliderPosition(
        std::clamp(target, m_scrollBar->minimum(), m_scrollBar->maximum()));
    // A screen reader reads the line that is now at the bottom.
    if (AccessibleEventsWanted())
        AccessibleLines().TellFocus();
}

int CTextWindow::KeyboardPage() const
{
    // A screenful of one-row lines, not the lines in view: near the top few are.
    const QFont font =
        MakeSettingFont(theSettings.ConversationFont, theSettings.ConversationFontSize);
    const int rows = TextRect().height() / std::max(1, QFontMetrics(font).lineSpacing());
    return std::max(1, rows - 1);
}

void CTextWindow::ShowKeyboardMenu()
{
    const QRect line = LineRect(m_scrollPosition - 1);
    if (line.isEmpty())
        return;
    const QPoint at = line.center();
    ShowLineMenu(at, mapToGlobal(at));
}

void CTextWindow::focusInEvent(QFocusEvent* event)
{
    CChatWindow::focusInEvent(event);
    update();
    // After the window's own focus event, which Qt sends once this returns.
    if (AccessibleEventsWanted()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hasFocus())
                    AccessibleLines().TellFocus();
            },
            Qt::QueuedConnection);
    }
}

void CTextWindow::focusOutEvent(QFocusEvent* event)
{
    CChatWindow::focusOutEvent(event);
    update();
}

namespace {

QString AddressLabel(const QUrl& url)
{
    // An address can be a few hundred characters; the menu stays readable.
    constexpr qsizetype kLongest = 60;
    QString text = ShownWebAddress(url);
    if (text.size() > kLongest)
        text = text.first(kLongest - 16) + u'\u2026' + text.last(15);
    // "&" marks a shortcut in a menu label.
    return QCoreApplication::translate("CTextWindow", "Open %1").arg(text.replace(u'&', u"&&"_s));
}

} // namespace

void CTextWindow::ShowLineMenu(const QPoint& point, const QPoint& globalPos)
{
    const int index = LineAt(point);
    if (index == -1)
        return;
    // What the menu acts on is taken now: lines may come and go while it is open.
    const QString text = m_lines.Text(index);
    auto* menu = new QMenu(this);
    connect(menu->addAction(tr("Copy")), &QAction::triggered, this, [text] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    });
    for (const SWebAddressSpan& span : FindWebAddresses(text)) {
        connect(menu->addAction(AddressLabel(span.url)), &QAction::triggered, this,
                [this, url = span.url] { m_openAddress(url); });
    }
    ExecPopupMenu(menu, globalPos);
}

void CTextWindow::wheelEvent(QWheelEvent* event)
{
    Refresh();
    // Fine wheels and touchpads send parts of a notch: they add up, and what
    // is left over waits for the next event.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 40; // three lines per notch
    m_wheelRemainder -= steps * 40;
    const auto action =
        steps > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    for (int i = 0; i < std::abs(steps); ++i)
        m_scrollBar->triggerAction(action);
    // A window too short to scroll has its top in view: turning up asks.
    if (steps > 0)
        NoteTop(true);
    event->accept();
}

void CTextWindow::OnScrollAction(int action)
{
    Refresh();
    const int target =
        ScrollTarget(action, m_scrollPosition, m_scrollBar->minimum(), m_scrollBar->maximum(),
                     m_scrollBar->pageStep(), m_scrollBar->sliderPosition());
    m_scrollBar->setSliderPosition(target);
}

void CTextWindow::SetScrollPosition(int position)
{
    if (position == m_scrollPosition)
        return;
    const bool up = position < m_scrollPosition;
    m_scrollPosition = position;
    update();
    NoteTop(up);
}

void CTextWindow::NoteTop(bool movingUp)
{
    const bool top = m_lines.Count() > 0 && IsLineShown(0);
    if (movingUp && top && !m_atTop)
        Q_EMIT OlderLinesWanted();
    m_atTop = top;
}
