#pragma once

#include <QAccessible>
#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>

class CChatWindow;
class CSessionList;
class CTextWindow;
class QAccessibleInterface;

// What a screen reader sees of the painted parts of the window: a text
// window is a list whose items are its lines, the channel bar a list of
// tabs. Installed once, by the first widget that needs it.
void InstallAccessibleChat();

// Whether events for a screen reader are worth making: one listens on the
// accessibility bus, or a test listens through a sink.
bool AccessibleEventsWanted();
// Qt passes events on only while its bridge is active; a test sees them
// through a sink. None: the bridge alone.
using AccessibleEventSink = void (*)(QAccessibleEvent* event);
void SetAccessibleEventSink(AccessibleEventSink sink);
// Every event of the chat's own items goes through here.
void TellAccessible(QAccessibleEvent* event);

// A line as its item reads: the text as the window shows it with every
// formatting code gone; and its time, which the text holds only while
// timestamps are shown.
QString AccessibleLineText(const QTime& time, const QString& text);
QString AccessibleLineTime(const QTime& time);

// What a button of the bar says: "#tarvo, 3 new, mention", or just
// "#tarvo" when nothing new waits there.
QString AccessibleButtonName(const CSessionList& sessions, const QString& label,
                             const CChatWindow& window);

// The items of one text window's lines, made only when a screen reader
// asks for them: a window may hold millions of lines, so only the last
// few hundred asked for are kept, and each goes with its line.
class CAccessibleLines
{
public:
    static constexpr std::size_t kMaxItems = 256;
    // A flood tells of no more of a burst's lines than this, the newest.
    static constexpr std::uint64_t kMaxAddedPerBurst = 16;

    explicit CAccessibleLines(CTextWindow& window) : m_window(window) {}
    ~CAccessibleLines();
    CAccessibleLines(const CAccessibleLines&) = delete;
    CAccessibleLines& operator=(const CAccessibleLines&) = delete;

    // Null out of range.
    QAccessibleInterface* Item(int index);
    // The line of an item of this window, or -1.
    int IndexOf(const QAccessibleInterface* item) const;
    // The lines before serial dropped went with their items.
    void FollowDrop(std::uint64_t dropped);
    // Every serial changed (older lines went in before them).
    void Clear();
    // Tells the bridge of the lines from serial from up to the newest.
    void TellAdded(std::uint64_t from);
    // The line at the bottom of the view has the focus now.
    void TellFocus();

private:
    struct SItem {
        std::uint64_t serial;
        QAccessible::Id id;
    };

    CTextWindow& m_window;
    // Oldest made first: the first to go when there are too many.
    std::deque<SItem> m_items;
};
