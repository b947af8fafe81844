#pragma once

#include "CChatWindow.h"
#include "CLineBuffer.h"
#include "CLineLayoutCache.h"
#include "WebAddress.h"

#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QPoint>

#include <deque>
#include <functional>
#include <memory>

class CAccessibleLines;
class QScrollBar;
class QUrl;

// The new scroll position for one scroll bar action: position P, minimum m,
// limit L (the highest reachable position), one page, and for the thumb
// actions the thumb position.
int ScrollTarget(int action, int position, int minimum, int limit, int page, int thumb);

// A scrolling view of coloured lines: Status, Debug, a query, and the text
// area of a channel window. The newest line is drawn at the bottom; a tap
// marks a line and lifting the pen copies its stored text. Its menu (right
// click or tap and hold) copies the line or opens an address in it; Ctrl+click
// on an address opens it. From the keyboard it scrolls with the arrows, the
// page keys, Home and End, and the Menu key opens the bottom line's menu. It
// has no focus policy: F6 gives it the focus, but neither a tap nor a focus
// moving on from a hidden window does, so typing stays in the input line.
class CTextWindow : public CChatWindow
{
    Q_OBJECT

public:
    // ScrollbackLines is kept within these, so that a damaged value neither
    // empties every window nor lets one grow past reason.
    static constexpr int kMinScrollbackLines = 1000;
    static constexpr int kMaxScrollbackLines = 10000000;
    // Whatever the line count, one window keeps no more text than this.
    static constexpr std::size_t kMaxStoredBytes = std::size_t(256) << 20;
    // Debug holds a copy of every line received: it keeps far less.
    static constexpr int kDebugLines = 20000;
    static constexpr std::size_t kDebugBytes = std::size_t(32) << 20;
    // BacklogLines is kept within this: a window opens at once.
    static constexpr int kMaxBacklogLines = 10000;

    // A further network's windows log into their own folder of the log folder.
    CTextWindow(ChatWindowKind kind, const QString& name, QWidget* parent,
                const QString& logFolder = QString());
    ~CTextWindow() override;

    void AddLine(const QString& text, std::int32_t colour) override;
    void ReadElsewhere(qint64 instant) override;
    // Moves the first new line past every line stamped until instant; true
    // when no line that came while the window was hidden is left unread.
    bool ReadUpTo(qint64 instant);
    // The last BacklogLines lines of the window's own log, shown dimmed with
    // their logged times above any new line; they are already logged, so
    // they are not written again.
    void ShowBacklog();
    std::pair<QDateTime, QDateTime> LoggedSpan() const override { return m_loggedSpan; }
    void PrependLines(const std::vector<SLineRecord>& lines) override;
    void SetName(const QString& name) override;

    // "_" for System windows, then the name, then ".log".
    QString GetLogFileName() const;
    void LogSession(const QString& word);

    const CLineBuffer& Lines() const { return m_lines; }
    int ScrollPosition() const { return m_scrollPosition; }
    int TappedLine() const { return m_tappedLine; }
    // Marks a found line as a tap does, without copying it, and scrolls it
    // into view when it is not shown; -1 takes the mark away.
    void ShowFoundLine(int index);
    // The first line that arrived while the window was left, marked when the
    // user comes back; -1 for none. Only drawn: never stored or logged.
    int FirstNewLine() const { return m_firstNewLine; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    // The area lines are laid out in: the window less its scroll bar.
    QRect TextRect() const;
    // The part of a line in view; empty when it is not.
    QRect LineRect(int index) const;
    // The lines that came while the window was left, less those read elsewhere.
    int NewLineCount() const { return static_cast<int>(m_unread.size()); }
    // The lines' items for a screen reader, made when first asked for.
    CAccessibleLines& AccessibleLines();

    // How an address is opened; tests record it instead of starting a browser.
    void SetAddressOpener(std::function<bool(const QUrl&)> opener)
    {
        m_openAddress = std::move(opener);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Lays out the visible lines from the scroll position upward, newest at
    // the bottom, and calls visit(index, rect, displayText) for each.
    void
    ForEachVisibleLine(const QFont& font, const QFontMetrics& metrics,
                       const std::function<void(int, const QRect&, const QString&)>& visit) const;
    QString DisplayText(int index) const;
    // The line under point, or -1.
    int LineAt(const QPoint& point) const;
    bool IsLineShown(int index) const;
    // The address drawn under point, or an empty one.
    QUrl AddressAt(const QPoint& point) const;
    void ShowLineMenu(const QPoint& point, const QPoint& globalPos);
    void OnScrollAction(int action);
    // The lines wholly in view less one, at least one: what the page keys move.
    int KeyboardPage() const;
    void ShowKeyboardMenu();
    void SetScrollPosition(int position);
    // Whether the oldest line is in view; moving up to it asks for older ones.
    void NoteTop(bool movingUp);
    // ScrollbackLines is read at every line: a change holds from the next.
    void ApplyLineLimits();
    // Stores a line and shows it; only AddLine logs it.
    void StoreLine(const QTime& time, const QString& text, std::int32_t colour);
    // Moves every index into m_lines down by that many dropped lines.
    void FollowDrop(std::uint64_t dropped);
    void UpdateLogFileName();
    void ScheduleRefresh();
    void Refresh();

    CLineBuffer m_lines;
    // Laying out a line with a huge word is costly: done once per width and font.
    mutable CLineLayoutCache m_layouts;
    // The drops the layout cache has followed.
    mutable std::uint64_t m_layoutsDropped = 0;
    bool m_isDebug = false;
    int m_lineLimit = 0;
    int m_scrollPosition = 0;
    bool m_refreshPending = false;
    // Ten redraws a second keep a flood readable and cheap.
    static constexpr qint64 kFrameMs = 100;
    QElapsedTimer m_lastRefresh;
    QString m_logFileName;
    QString m_logFolder;
    bool m_logged = false;
    QPoint m_tapPoint{-1, -1};
    int m_tappedLine = -1;
    int m_foundLine = -1;
    // Left by the user: the next line starts the new ones.
    bool m_away = false;
    int m_firstNewLine = -1;
    // The lines added while the window was hidden, by their number since
    // the window opened, with their instants: what another device's read
    // mark leaves unread. The oldest go past kMaxUnread.
    struct SUnread {
        std::uint64_t serial;
        qint64 instant;
    };
    static constexpr std::size_t kMaxUnread = std::size_t(1) << 20;
    std::deque<SUnread> m_unread;
    // The oldest and newest backlog line with its own time.
    std::pair<QDateTime, QDateTime> m_loggedSpan;
    // Counts presses, releases and moves: a hold's timer opens the menu only
    // when none came after its press.
    int m_hold = 0;
    // The oldest line is in view since the last scroll: asked for once.
    bool m_atTop = false;
    // Wheel turns not yet scrolled, in eighths of a degree.
    int m_wheelRemainder = 0;
    QScrollBar* m_scrollBar = nullptr;
    std::function<bool(const QUrl&)> m_openAddress = OpenWebAddress;
    std::unique_ptr<CAccessibleLines> m_accessibleLines;
    // Serial after the newest line a screen reader was told of.
    std::uint64_t m_toldEnd = 0;
};
