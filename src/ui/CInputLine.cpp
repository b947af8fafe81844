/*
 * Edits one line of text, hands it to the session list on Enter and keeps a short history of
 * entered lines. Keys reach event() first, which takes Tab for completion, and then keyPressEvent,
 * which handles Enter, the history keys and paste before QLineEdit sees the rest. Selection()
 * gives completion and the clipboard actions one range to replace, empty at the caret when nothing
 * is selected. The cursor's blinking is an application-wide style hint, so the timer that rests it
 * and the destructor that restores it affect other text fields too.
 */
#include "CInputLine.h"

#include "CSessionList.h"
#include "CChannelWindow.h"
#include "PopupMenu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTapAndHoldGesture>

using namespace Qt::Literals::StringLiterals;

namespace {

// The desktop's blink period, as it was before any input line rested it.
int DesktopFlashTime()
{
    // Read once, on the first call, which the constructor makes through WakeCursor before its
    // timer can set the hint to 0. A later reading could take that 0 for the desktop's own value.
    static const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    return flashTime;
}

} // namespace

CInputLine::CInputLine(QWidget* parent) : QLineEdit(parent)
{
    grabGesture(Qt::TapAndHoldGesture);
    // As desktop text fields do, the cursor stops blinking, and stays shown,
    // a while after the last key: an idle client wakes for nothing.
    m_blinkRest.setSingleShot(true);
    m_blinkRest.setInterval(kBlinkRestMs);
    // A flash time of 0 means a steady cursor, so no more blink timer wakes the program.
    connect(&m_blinkRest, &QTimer::timeout, this,
            [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
    WakeCursor();
}

CInputLine::~CInputLine()
{
    // The hint outlives this widget; without this, other fields could be left with a cursor that
    // no longer blinks.
    if (DesktopFlashTime() > 0)
        QGuiApplication::styleHints()->setCursorFlashTime(DesktopFlashTime());
}

void CInputLine::SetCursorRest(int ms)
{
    m_blinkRest.setInterval(ms);
}

void CInputLine::WakeCursor()
{
    // The desktop's cursor does not blink, so there is nothing to rest and the timer never starts.
    if (DesktopFlashTime() <= 0)
        return;
    if (QGuiApplication::styleHints()->cursorFlashTime() != DesktopFlashTime())
        QGuiApplication::styleHints()->setCursorFlashTime(DesktopFlashTime());
    // Starting a running timer begins its interval anew, so the rest counts from the latest key,
    // press or focus.
    m_blinkRest.start();
}

bool CInputLine::event(QEvent* event)
{
    // Tab completes here instead of moving the focus on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Has to be caught here, as QWidget::event() uses Tab to move the focus before
        // keyPressEvent is called. Tab with Ctrl, Alt or Shift goes on to QLineEdit.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & ~Qt::KeypadModifier)) {
            CompleteWord();
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
            hold && hold->state() == Qt::GestureFinished) {
            // The press that began the hold has already moved the caret and dropped the selection.
            // Both are put back so that the menu acts on what was selected; the selection comes
            // second because setCursorPosition() clears it.
            setCursorPosition(m_cursorBeforePress);
            if (m_selectionBeforePress.end > m_selectionBeforePress.start)
                setSelection(m_selectionBeforePress.start,
                             m_selectionBeforePress.end - m_selectionBeforePress.start);
            ShowContextMenu(hold->position().toPoint());
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInputLine::keyPressEvent(QKeyEvent* event)
{
    WakeCursor();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl sends a line that begins with "/" as a message.
        EnterLine(event->modifiers().testFlag(Qt::ControlModifier));
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // HistoryUp reads an entry without checking that there is one, so an empty history must
        // stop here.
        if (m_history.isEmpty()) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Up)
            HistoryUp();
        else
            HistoryDown();
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    case Qt::Key_Back:
        // A handheld's Back key edits here instead of leaving the program.
        backspace();
        event->accept();
        return;
    default:
        break;
    }
    // QLineEdit's own paste would put several lines into the field as one; OnPaste runs them one
    // by one.
    if (event->matches(QKeySequence::Paste)) {
        OnPaste();
        event->accept();
        return;
    }
    // A carriage return never becomes part of the line.
    if (event->text().contains(u'\r')) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CInputLine::mousePressEvent(QMouseEvent* event)
{
    WakeCursor();
    // Taken before QLineEdit handles the press, which moves the caret and clears the selection.
    m_selectionBeforePress = Selection();
    m_cursorBeforePress = cursorPosition();
    QLineEdit::mousePressEvent(event);
}

void CInputLine::focusInEvent(QFocusEvent* event)
{
    WakeCursor();
    QLineEdit::focusInEvent(event);
    QGuiApplication::inputMethod()->show();
}

void CInputLine::contextMenuEvent(QContextMenuEvent* event)
{
    ShowContextMenu(event->globalPos());
    event->accept();
}

CInputLine::SSelection CInputLine::Selection() const
{
    // selectionStart() is -1 without a selection, so the caret stands in as an empty range.
    // Callers can then join the text before start and after end in either case.
    if (!hasSelectedText())
        return {cursorPosition(), cursorPosition()};
    return {selectionStart(), selectionEnd()};
}

void CInputLine::EnterLine(bool asPlainText)
{
    const QString line = text().trimmed();
    if (!line.isEmpty()) {
        if (m_sessions)
            m_sessions->ExecuteCommand(line, asPlainText);
        // Kept even when no session list is set and the line went nowhere.
        AddToHistory(line);
    }
    clear();
}

void CInputLine::AddToHistory(const QString& line)
{
    // At 21 entries the oldest makes room for the new one. The index then points just past the
    // newest, so the next Up shows the line just entered.
    if (m_history.size() >= kMaxHistory)
        m_history.removeFirst();
    m_history.append(line);
    m_historyIndex = static_cast<int>(m_history.size());
}

void CInputLine::HistoryUp()
{
    // With three entries the index starts at 3; Up shows entries 2, 1 and 0, then stays at 0.
    m_historyIndex = std::max(0, m_historyIndex - 1);
    setText(m_history.at(m_historyIndex));
}

void CInputLine::HistoryDown()
{
    if (m_historyIndex >= m_history.size()) {
        // A line typed anew is kept for later, even an empty one.
        AddToHistory(text().trimmed());
        clear();
        return;
    }
    // Stepping down from the newest entry only moves the index past the end; its text stays in the
    // field.
    ++m_historyIndex;
    if (m_historyIndex < m_history.size())
        setText(m_history.at(m_historyIndex));
}

void CInputLine::CompleteWord()
{
    // Splits at the last space before the selection: for "hi #ta" before becomes "hi " and word
    // "#ta". Selected text is replaced along with the word.
    const SSelection selection = Selection();
    const QString all = text();
    QString before = all.left(selection.start);
    QString word;
    const qsizetype space = before.lastIndexOf(u' ');
    if (space >= 0) {
        word = before.mid(space + 1).trimmed();
        before.truncate(space + 1);
    } else {
        word = before.trimmed();
        before.clear();
    }
    if (!word.isEmpty())
        word = CompletionOf(word);
    // Nothing goes after the word, neither a space nor a colon.
    setText(before + word + all.mid(selection.end));
    // setText() leaves the caret at the end of the line, so it is moved back to just after the
    // word.
    setCursorPosition(static_cast<int>(before.size() + word.size()));
}

// Returns the word unchanged when nothing matches. The word must not be empty, since its first
// character is read; CompleteWord checks that.
QString CInputLine::CompletionOf(const QString& word) const
{
    const CSession* session = m_sessions ? m_sessions->CurrentSession() : nullptr;
    if (!session)
        return word;
    const CChatWindow* shown = m_sessions->ShownWindow();
    if (session->ChannelTypes().contains(word.at(0))) {
        // A channel type alone stands for the window that is shown.
        if (word.size() == 1)
            return shown ? shown->Name() : word;
        for (const auto& window : session->Windows()) {
            if (window->Name().startsWith(word, Qt::CaseInsensitive))
                return window->Name();
        }
        return word;
    }
    // Members exist only in a channel window, and the cast below relies on this check.
    if (!shown || shown->Kind() != ChatWindowKind::Channel)
        return word;
    for (const QString& nick : static_cast<const CChannelWindow*>(shown)->MemberNicks()) {
        if (nick.startsWith(word, Qt::CaseInsensitive))
            return nick;
    }
    return word;
}

void CInputLine::OnCopy()
{
    const SSelection selection = Selection();
    QGuiApplication::clipboard()->setText(
        text().mid(selection.start, selection.end - selection.start));
}

void CInputLine::OnCut()
{
    // Read before setText(), which drops the selection.
    const SSelection selection = Selection();
    OnCopy();
    const QString all = text();
    setText(all.left(selection.start) + all.mid(selection.end));
    setCursorPosition(0);
}

void CInputLine::OnPaste()
{
    const QString pasted = QGuiApplication::clipboard()->text().trimmed();
    if (pasted.isEmpty())
        return;
    const SSelection selection = Selection();
    const QString all = text();
    const QString combined = all.left(selection.start) + pasted + all.mid(selection.end);
    if (!pasted.contains(u'\n')) {
        setText(combined);
        // The pasted text stays selected, so typing replaces it.
        setSelection(selection.start, static_cast<int>(pasted.size()));
        return;
    }
    // Each line runs as if typed; none goes into the history.
    for (const QString& piece : combined.split(u'\n', Qt::SkipEmptyParts)) {
        // Text around the caret joins the outer pieces: pasting "a" and "b" on two lines after
        // "say " runs "say a", then "b". Trimming also drops the "\r" of Windows line ends.
        const QString line = piece.trimmed();
        if (!line.isEmpty() && m_sessions)
            m_sessions->ExecuteCommand(line, false);
    }
    clear();
}

QMenu* CInputLine::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    connect(menu->addAction(tr("&Cut")), &QAction::triggered, this, &CInputLine::OnCut);
    connect(menu->addAction(tr("C&opy")), &QAction::triggered, this, &CInputLine::OnCopy);
    connect(menu->addAction(tr("&Paste")), &QAction::triggered, this, &CInputLine::OnPaste);
    return menu;
}

void CInputLine::ShowContextMenu(const QPoint& globalPos)
{
    ExecPopupMenu(BuildContextMenu(), globalPos);
}
