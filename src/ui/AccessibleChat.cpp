/*
 * Presents text windows to assistive tools as lists of lines, and the channel bar as a list of
 * tabs, through Qt's accessibility interfaces. ChatAccessibleFactory gives Qt the interface of
 * each widget, and the line and button items below it are made when first asked for. Items are
 * registered with Qt and remembered by id, so they have to be deleted through that id. A line is
 * known by its serial, its index plus the number of lines dropped before it, which stays the same
 * while indexes shift. Events about lines pass through TellAccessible, first to the sink, if one
 * is set, and then to Qt.
 */
#include "AccessibleChat.h"

#include "CChannelBar.h"
#include "CChannelWindow.h"
#include "CSessionList.h"
#include "CTextWindow.h"
#include "ControlCharacters.h"
#include "FormatRuns.h"
#include "TextRender.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

AccessibleEventSink g_sink = nullptr;

// An empty rectangle stays a null one instead of gaining a screen position, so callers can still
// tell that there is nothing to point at.
QRect ToScreen(const QWidget& widget, const QRect& rect)
{
    return rect.isEmpty() ? QRect() : QRect(widget.mapToGlobal(rect.topLeft()), rect.size());
}

// One line of a text window, found by its serial so that it stays the same
// line while older ones go; invalid once it went itself.
class CLineItem final : public QAccessibleInterface
{
public:
    CLineItem(CTextWindow& window, std::uint64_t serial) : m_window(window), m_serial(serial) {}

    const CTextWindow* TextWindow() const { return &m_window; }
    std::uint64_t Serial() const { return m_serial; }

    bool isValid() const override
    {
        const CLineBuffer& lines = m_window.Lines();
        // With 100 lines dropped and 50 held, serials 100 to 149 are valid.
        return m_serial >= lines.Dropped() &&
               m_serial < lines.Dropped() + static_cast<std::uint64_t>(lines.Count());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_window.window()->windowHandle(); }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(&m_window);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        const int index = Index();
        if (t == QAccessible::Name)
            return AccessibleLineText(m_window.Lines().Time(index), m_window.Lines().Text(index));
        if (t == QAccessible::Description)
            return AccessibleLineTime(m_window.Lines().Time(index));
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return isValid() ? ToScreen(m_window, m_window.LineRect(Index())) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.focusable = true;
        if (!m_window.isVisible())
            state.invisible = true;
        // The states below need Index(), which has no meaning once the line is gone.
        if (!isValid())
            return state;
        if (m_window.LineRect(Index()).isEmpty())
            state.offscreen = true;
        // The focused line is the one just before ScrollPosition(): at position 50 it is index 49.
        // focusChild and TellFocus use the same rule, and the three must agree, or a reader is
        // told of one focus and finds another.
        if (m_window.hasFocus() && Index() == m_window.ScrollPosition() - 1)
            state.focused = true;
        return state;
    }

private:
    // Call only while isValid() holds. For a serial below Dropped() the unsigned subtraction would
    // wrap round.
    int Index() const { return static_cast<int>(m_serial - m_window.Lines().Dropped()); }

    // A plain reference, so the item must be deleted before the window goes.
    CTextWindow& m_window;
    std::uint64_t m_serial;
};

// A text window: a list of its lines, oldest first, then its scroll bar.
class CTextWindowAccessible final : public QAccessibleWidget
{
public:
    explicit CTextWindowAccessible(CTextWindow* window)
        : QAccessibleWidget(window, QAccessible::List)
    {
    }

    // The one extra child is the scroll bar. With three lines, children 0 to 2 are lines and child
    // 3 is the bar, so the bar's index moves as lines come and go.
    int childCount() const override { return Window()->Lines().Count() + 1; }
    QAccessibleInterface* child(int index) const override
    {
        const int lines = Window()->Lines().Count();
        if (index >= 0 && index < lines)
            return Window()->AccessibleLines().Item(index);
        if (index == lines)
            return QAccessible::queryAccessibleInterface(Window()->ScrollBar());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // Line items return no object, so comparing objects picks out the scroll bar, whichever
        // interface stands for it.
        if (child->object() == Window()->ScrollBar())
            return Window()->Lines().Count();
        return Window()->AccessibleLines().IndexOf(child);
    }
    QAccessible::State state() const override
    {
        // By F6, though its focus policy keeps it out of Qt's own moves.
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        return state;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!Window()->hasFocus())
            return nullptr;
        // At scroll position 0 this asks for index -1, for which Item gives null.
        return Window()->AccessibleLines().Item(Window()->ScrollPosition() - 1);
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // A name set on the widget itself wins; this is only the fallback.
        if (t == QAccessible::Name && text.isEmpty())
            text = QCoreApplication::translate("AccessibleChat", "Messages in %1")
                       .arg(Window()->Name());
        return text;
    }

private:
    CTextWindow* Window() const { return static_cast<CTextWindow*>(widget()); }
};

// One button of the bar; pressing it shows its window.
class CBarButtonItem final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Bound to a position in the bar, not to a window: the same item describes whichever window
    // its button stands for at the moment of asking.
    CBarButtonItem(CChannelBar* bar, int button) : m_bar(bar), m_button(button) {}

    const CChannelBar* Bar() const { return m_bar; }
    int Button() const { return m_button; }

    // Turns false when the bar shrinks below this button and true again when it grows back, so the
    // item can stay registered in between.
    bool isValid() const override { return m_bar && m_button < m_bar->ButtonCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const CChatWindow* window = Window();
        // Window() is null when the bar or the button is gone, so past this test m_bar can be
        // used.
        if (t != QAccessible::Name || !window)
            return QString();
        const CSessionList& sessions = m_bar->Sessions();
        return AccessibleButtonName(
            sessions, sessions.ButtonLabelAt(m_bar->ButtonWindowIndex(m_button)), *window);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const int width = m_bar->ButtonWidth();
        // The buttons lie side by side at one width: with a width of 80, button 3 starts at x =
        // 240.
        return ToScreen(*m_bar, QRect(m_button * width, 0, width, m_bar->height()));
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        if (!m_bar || !m_bar->isVisible())
            state.invisible = true;
        if (const CChatWindow* window = Window())
            state.selected = window == m_bar->Sessions().ShownWindow();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the class has two bases. The result travels as void* and is
        // read back as the action interface, so it must point at that base and not at the start of
        // the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_bar->PressButton(m_button);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        // Buttons 0 to 8 have the keys Alt+1 to Alt+9, so button 2 gives Alt+3. From button 9 on,
        // Key_1 + m_button would no longer be a digit key.
        if (name != pressAction() || m_button >= 9)
            return {};
        return {QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + m_button))
                    .toString(QKeySequence::NativeText)};
    }

private:
    const CChatWindow* Window() const
    {
        return isValid() ? m_bar->Sessions().Windows().GetAt(m_bar->ButtonWindowIndex(m_button))
                         : nullptr;
    }

    // Becomes null by itself when the bar is destroyed, which the methods here check before they
    // use it.
    QPointer<CChannelBar> m_bar;
    int m_button;
};

// The bar: a list of tabs, one a button, made as they are asked for.
class CChannelBarAccessible final : public QAccessibleWidget
{
public:
    explicit CChannelBarAccessible(CChannelBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }
    // The registered items do not go with this object by themselves; they have to be deleted by
    // id.
    ~CChannelBarAccessible() override
    {
        for (QAccessible::Id id : m_items)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Bar()->ButtonCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= Bar()->ButtonCount())
            return nullptr;
        // Fills the gap up to the index, so that an item's place in m_items equals its button
        // number. Asking an empty list for child 4 makes items 0 to 4.
        while (m_items.size() <= static_cast<std::size_t>(index)) {
            m_items.push_back(QAccessible::registerAccessibleInterface(
                new CBarButtonItem(Bar(), static_cast<int>(m_items.size()))));
        }
        return QAccessible::accessibleInterface(m_items[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const CBarButtonItem*>(child);
        // The cast gives null for a null or foreign interface. Another bar's item and one whose
        // button has gone are turned away too, since their numbers would name a wrong child here.
        return item && item->Bar() == Bar() && item->isValid() ? item->Button() : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = QCoreApplication::translate("AccessibleChat", "Windows");
        return text;
    }

private:
    CChannelBar* Bar() const { return static_cast<CChannelBar*>(widget()); }

    // Button i's item; they stay while the bar does, as few as its most buttons.
    mutable std::vector<QAccessible::Id> m_items;
};

// Qt passes the class name of the object, and those of its base classes in turn, until a factory
// answers. Null means that the class is not handled here and Qt goes on looking. The casts rely on
// the name having matched.
QAccessibleInterface* ChatAccessibleFactory(const QString& className, QObject* object)
{
    if (className == u"CTextWindow"_s)
        return new CTextWindowAccessible(static_cast<CTextWindow*>(object));
    if (className == u"CChannelBar"_s)
        return new CChannelBarAccessible(static_cast<CChannelBar*>(object));
    return nullptr;
}

// A channel window keeps its lines in an inner text view, so the count is taken from there; a
// window that is neither kind counts as having nothing new.
int NewLineCount(const CChatWindow& window)
{
    if (const auto* channel = qobject_cast<const CChannelWindow*>(&window))
        return channel->TextView()->NewLineCount();
    if (const auto* text = qobject_cast<const CTextWindow*>(&window))
        return text->NewLineCount();
    return 0;
}

} // namespace

void InstallAccessibleChat()
{
    // The initialiser of a static local runs once, so calling this again does not install the
    // factory a second time.
    static const bool installed = [] {
        QAccessible::installFactory(ChatAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool AccessibleEventsWanted()
{
    // A sink counts as a listener even when no assistive tool is active.
    return g_sink || QAccessible::isActive();
}

// Replaces the sink set before; null removes it.
void SetAccessibleEventSink(AccessibleEventSink sink)
{
    g_sink = sink;
}

// The sink sees the event before Qt does. TellAdded and TellFocus pass an event that lives on
// their stack, so a sink must not keep the pointer after it returns.
void TellAccessible(QAccessibleEvent* event)
{
    if (g_sink)
        g_sink(event);
    QAccessible::updateAccessibility(event);
}

QString AccessibleLineText(const QTime& time, const QString& text)
{
    return WithoutControls(FormatRuns(GetDisplayText(time, text)).text);
}

QString AccessibleLineTime(const QTime& time)
{
    // A fixed 24-hour form whatever the locale; an invalid time gives an empty string.
    return time.toString(u"HH:mm:ss"_s);
}

QString AccessibleButtonName(const CSessionList& sessions, const QString& label,
                             const CChatWindow& window)
{
    // As the button's colour: nothing new in the shown window, nor in Debug.
    if (&window == sessions.ShownWindow() || &window == sessions.DebugWindow())
        return label;
    // Parts are added only when they apply: "#a" with three new lines and a mention becomes "#a, 3
    // new, mention", and without either it stays "#a".
    QString name = label;
    if (const int count = NewLineCount(window); count > 0)
        name += u", "_s + QCoreApplication::translate("AccessibleChat", "%n new", nullptr, count);
    if (window.Activity() >= CChatWindow::kMentionActivity)
        name += u", "_s + QCoreApplication::translate("AccessibleChat", "mention");
    return name;
}

CAccessibleLines::~CAccessibleLines()
{
    Clear();
}

// Finds or makes the item of a line. The index is turned into a serial first: with 100 dropped,
// index 5 is serial 105, and after three more drops index 2 leads to the same item. Use the
// returned pointer at once, since a later call may delete the item to make room.
QAccessibleInterface* CAccessibleLines::Item(int index)
{
    const CLineBuffer& lines = m_window.Lines();
    if (index < 0 || index >= lines.Count())
        return nullptr;
    const std::uint64_t serial = lines.Dropped() + static_cast<std::uint64_t>(index);
    for (const SItem& item : m_items) {
        if (item.serial == serial)
            return QAccessible::accessibleInterface(item.id);
    }
    // Room is made before the new item goes in, so the list stays within kMaxItems. Items leave in
    // the order they were made; being asked for again does not keep one longer.
    if (m_items.size() >= kMaxItems) {
        QAccessible::deleteAccessibleInterface(m_items.front().id);
        m_items.pop_front();
    }
    auto* item = new CLineItem(m_window, serial);
    m_items.push_back({serial, QAccessible::registerAccessibleInterface(item)});
    return item;
}

int CAccessibleLines::IndexOf(const QAccessibleInterface* item) const
{
    const auto* line = dynamic_cast<const CLineItem*>(item);
    // Validity is checked before the subtraction below, which would wrap for a line already
    // dropped.
    if (!line || line->TextWindow() != &m_window || !line->isValid())
        return -1;
    return static_cast<int>(line->Serial() - m_window.Lines().Dropped());
}

void CAccessibleLines::FollowDrop(std::uint64_t dropped)
{
    // Checks the whole list, as items stand in the order they were asked for and not by serial.
    // With dropped at 103, serials up to 102 go and 103 stays.
    std::erase_if(m_items, [dropped](const SItem& item) {
        if (item.serial >= dropped)
            return false;
        QAccessible::deleteAccessibleInterface(item.id);
        return true;
    });
}

void CAccessibleLines::Clear()
{
    for (const SItem& item : m_items)
        QAccessible::deleteAccessibleInterface(item.id);
    m_items.clear();
}

// Announces the lines from that serial to the newest, but at most the last kMaxAddedPerBurst of
// them, so that a flood of lines does not make as many events.
void CAccessibleLines::TellAdded(std::uint64_t from)
{
    const CLineBuffer& lines = m_window.Lines();
    const std::uint64_t end = lines.Dropped() + static_cast<std::uint64_t>(lines.Count());
    // The comparison keeps the unsigned subtraction from wrapping while there are fewer lines than
    // the limit.
    const std::uint64_t newest = end > kMaxAddedPerBurst ? end - kMaxAddedPerBurst : 0;
    // Starting no lower than Dropped() skips lines that have already gone and keeps the index
    // below from going negative. If the limit were 10, with from at 120 and end at 150, the loop
    // would run from 140 to 149.
    for (std::uint64_t serial = std::max({from, lines.Dropped(), newest}); serial < end; ++serial) {
        QAccessibleEvent event(Item(static_cast<int>(serial - lines.Dropped())),
                               QAccessible::ObjectCreated);
        TellAccessible(&event);
    }
}

void CAccessibleLines::TellFocus()
{
    // An event needs an interface, so nothing is told when no line stands before the scroll
    // position.
    if (QAccessibleInterface* item = Item(m_window.ScrollPosition() - 1)) {
        QAccessibleEvent event(item, QAccessible::Focus);
        TellAccessible(&event);
    }
}
