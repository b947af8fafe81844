/*
 * Checks what a screen reader gets from the running main window, in two ways: by querying
 * accessible interfaces as the reader would, and by recording the events sent to it. The fixture
 * installs RecordEvent as the event sink before it builds the window. RecordEvent copies what it
 * hears into g_told, which tests clear just before the step they look at and then filter by event
 * type, role and object. New lines are told only when their window next draws, so tests wait for
 * that with WaitForRefresh before reading g_told. The keyboard tests send real key presses and
 * check the shown window, the focus and the scroll position.
 */
#include "AccessibleChat.h"
#include "CAnnouncer.h"
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CInputLine.h"
#include "CMainFrame.h"
#include "CNickList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "PopupMenuChoice.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What the bridge to a screen reader was told, as it was when it was told.
struct STold {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    // Both object pointers are only compared with known addresses, never dereferenced, so a record
    // may outlive what it points to.
    QObject* object;
    // For a line, its window.
    QObject* parent;
};
// RecordEvent gets nothing but the event, so the record lives at namespace scope and carries over
// from test to test unless cleared. SetUp empties it.
std::vector<STold> g_told;

void RecordEvent(QAccessibleEvent* event)
{
    // An event without an interface is still recorded, with NoRole and an empty name, so that it
    // can't pass for a line. Role, name and parent are read now because the item may be gone or
    // read differently later.
    QAccessibleInterface* iface = event->accessibleInterface();
    QAccessibleInterface* parent = iface ? iface->parent() : nullptr;
    g_told.push_back({event->type(), iface ? iface->role() : QAccessible::NoRole,
                      iface ? iface->text(QAccessible::Name) : QString(), event->object(),
                      parent ? parent->object() : nullptr});
}

// The lines of window a screen reader was told of by that event.
std::vector<QString> ToldLines(QAccessible::Event type, const CTextWindow* window)
{
    // Names stay in the order they were told and repeats are kept, so comparing with an exact list
    // also catches a line told twice.
    std::vector<QString> names;
    for (const STold& told : g_told) {
        if (told.type == type && told.role == QAccessible::ListItem && told.parent == window)
            names.push_back(told.name);
    }
    return names;
}

// Gives the names of the direct children with that role, in child order. Children of another role,
// such as a scroll bar, and null children are left out.
QStringList ChildNames(QAccessibleInterface* iface, QAccessible::Role role)
{
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i); child && child->role() == role)
            names << child->text(QAccessible::Name);
    }
    return names;
}

// The main window shown, with Status, two channels and a query, and a
// recorder of what a screen reader would be told.
class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings and the program folder are global, so both are set before the frame is
        // built and can read them. A test thus starts from defaults and an empty record, whatever
        // ran before.
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        g_told.clear();
        SetAccessibleEventSink(RecordEvent);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->IsCreated());
        m_frame->resize(480, 320);
        m_frame->show();
        // Focus and key presses need an active window. A failed ASSERT here makes googletest skip
        // the test body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        // The order of creation gives the order of the buttons, Status, #a, #b, bob, which the
        // tests rely on for child indexes and Alt+digit.
        S().CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
        S().CreateChatWindow(ChatWindowKind::Channel, u"#b"_s);
        S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
        // Tests start with Status shown, so lines for the other windows count as new there.
        L().ShowWindow(S().StatusWindow());
    }

    void TearDown() override
    {
        // The frame goes first, while the sink is still set and the settings are still those of
        // the test.
        m_frame.reset();
        SetAccessibleEventSink(nullptr);
        theSettings.ResetToDefaults();
    }

    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CSession& S() { return L().First(); }
    CChannelBar& Bar() { return m_frame->ClientContainer()->ChannelBar(); }
    // Gives null for a name that is unknown or belongs to a window that is not a channel. Callers
    // use the result unchecked, so they must pass a channel that exists.
    CChannelWindow* Channel(const QString& name)
    {
        return qobject_cast<CChannelWindow*>(S().FindChatWindow(name));
    }
    CTextWindow* StatusText() { return static_cast<CTextWindow*>(S().StatusWindow()); }
    QString Shown() { return L().ShownWindow()->Name(); }
    // Waits for the window's next burst to be drawn.
    static void WaitForRefresh(CTextWindow* window)
    {
        // The spy counts only signals sent after it is made, so call this straight after adding
        // lines, without running the event loop in between. On a timeout the ASSERT leaves only
        // this function and the test carries on.
        QSignalSpy shown(window, &CChatWindow::LinesShown);
        ASSERT_TRUE(shown.wait(2000));
    }

    // Declared before the frame, so it is destroyed after it.
    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(AccessibilityTest, LinesAreItemsWithTheirShownTextAndTime)
{
    struct SCase {
        int timestamps;
        int stripCodes;
    };
    for (const SCase c : {SCase{1, 0}, SCase{0, 0}, SCase{0, 1}}) {
        // The trace shows both settings as one number: 10 for time stamps on, 0 for both off, 1
        // for codes stripped.
        SCOPED_TRACE(c.timestamps * 10 + c.stripCodes);
        theSettings.Timestamps = c.timestamps;
        theSettings.StripColorCodes = c.stripCodes;
        CTextWindow* text = Channel(u"#a"_s)->TextView();
        text->AddLine(u"<bob> \u0002bold\u0002 \u000304,01red\u0003 \u001dtilted\u000f end"_s,
                      theSettings.ForegroundColor);
        const int last = text->Lines().Count() - 1;
        // The time comes from the stored line and not from the clock, so a second passing during
        // the test can't change the expected text.
        const QTime time = text->Lines().Time(last);

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(text);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_EQ(list->text(QAccessible::Name), u"Messages in #a"_s);
        EXPECT_TRUE(list->state().focusable);
        // The lines, then the scroll bar.
        ASSERT_EQ(list->childCount(), text->Lines().Count() + 1);
        EXPECT_EQ(list->child(last + 1)->object(), text->ScrollBar());

        QAccessibleInterface* item = list->child(last);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        const QString stamp = u'[' + time.toString(u"HH:mm:ss"_s) + u"] "_s;
        EXPECT_EQ(item->text(QAccessible::Name),
                  (c.timestamps ? stamp : QString()) + u"<bob> bold red tilted end"_s);
        // The description holds the time even when the name has no stamp.
        EXPECT_EQ(item->text(QAccessible::Description), time.toString(u"HH:mm:ss"_s));
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), last);
        // The same line gives the same item.
        EXPECT_EQ(list->child(last), item);
        // With five lines, last is 4: children 0 to 4 are the lines, child 5 is the scroll bar,
        // and child 6 is past the end and must be null.
        EXPECT_EQ(list->child(last + 2), nullptr);
    }
}

TEST_F(AccessibilityTest, ItemsAreFewAndGoWithTheirLinesAndTheirWindow)
{
    // The smallest scrollback, filled exactly to its limit below, so that one more line drops
    // exactly one. The loop starts at the present count because the window may already hold lines.
    theSettings.ScrollbackLines = CTextWindow::kMinScrollbackLines;
    L().ShowWindow(S().FindChatWindow(u"bob"_s));
    auto* query = static_cast<CTextWindow*>(S().FindChatWindow(u"bob"_s));
    for (int i = query->Lines().Count(); i < CTextWindow::kMinScrollbackLines; ++i)
        query->AddLine(u"line "_s + QString::number(i), theSettings.ForegroundColor);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(query);
    const QString fifth = query->Lines().Text(5);
    // Ids are kept instead of pointers: looking up the id of a deleted item gives null, where a
    // pointer would dangle.
    const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
    const QAccessible::Id kept = QAccessible::uniqueId(list->child(5));

    // The oldest line goes: its item with it; the others stay with their lines.
    query->AddLine(u"newest"_s, theSettings.ForegroundColor);
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
    QAccessibleInterface* item = QAccessible::accessibleInterface(kept);
    ASSERT_NE(item, nullptr);
    // The line at index 5 is now at 4, and its item has moved with it. The name is compared by its
    // end, which leaves room for a time stamp in front.
    EXPECT_EQ(list->indexOfChild(item), 4);
    EXPECT_TRUE(item->text(QAccessible::Name).endsWith(fifth));
    EXPECT_EQ(list->childCount(), CTextWindow::kMinScrollbackLines + 1);

    // Reading every line keeps only the last few hundred items.
    for (int i = 0; i < query->Lines().Count(); ++i)
        ASSERT_NE(list->child(i), nullptr);
    // This line was read near the start of the loop, so the items made after it have pushed it
    // out.
    EXPECT_EQ(QAccessible::accessibleInterface(kept), nullptr);
    const QAccessible::Id newest = QAccessible::uniqueId(list->child(query->Lines().Count() - 1));

    // From here on only the id is used, as the window takes its items with it.
    S().CloseChatWindow(u"bob"_s);
    EXPECT_EQ(QAccessible::accessibleInterface(newest), nullptr);
}

TEST_F(AccessibilityTest, NewLinesAreToldOnceABurstAndOnlyToAListener)
{
    // Without stamps the names told equal the text added.
    theSettings.Timestamps = 0;
    CTextWindow* status = StatusText();
    // Nobody listens: nothing is made, and nothing is told later either.
    SetAccessibleEventSink(nullptr);
    status->AddLine(u"unheard"_s, theSettings.ForegroundColor);
    // Lets the unheard burst finish before anyone listens. Otherwise its line would fall into the
    // burst checked next.
    WaitForRefresh(status);

    SetAccessibleEventSink(RecordEvent);
    g_told.clear();
    for (const QString& line : {u"one"_s, u"two"_s})
        status->AddLine(line, theSettings.ForegroundColor);
    WaitForRefresh(status);
    EXPECT_EQ(ToldLines(QAccessible::ObjectCreated, status),
              (std::vector<QString>{u"one"_s, u"two"_s}));

    // A flood: only its newest lines, in one go.
    g_told.clear();
    const int flood = 1000;
    for (int i = 0; i < flood; ++i)
        status->AddLine(QString::number(i), theSettings.ForegroundColor);
    WaitForRefresh(status);
    std::vector<QString> newest;
    // For a limit of n lines the names expected run from 1000 - n to 999, oldest first.
    for (int i = flood - int(CAccessibleLines::kMaxAddedPerBurst); i < flood; ++i)
        newest.push_back(QString::number(i));
    EXPECT_EQ(ToldLines(QAccessible::ObjectCreated, status), newest);
}

TEST_F(AccessibilityTest, BarButtonsTellTheirWindowWhatIsNewAndShowIt)
{
    // Only what came since each was left: not "* Now talking in".
    Channel(u"#a"_s)->AddLine(u"<bob> hi"_s, theSettings.ForegroundColor);
    Channel(u"#a"_s)->AddLine(u"<bob> there"_s, theSettings.ForegroundColor);
    // The text holds the client's own nick, which makes the line a mention as well as a new one.
    S().HandleServerLine(u":bob!b@h PRIVMSG #b :tarvouser: look"_s);

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&Bar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);
    // A name is the label, then the number of new lines, then whether one of them is a mention.
    // Windows with nothing new have the bare label.
    EXPECT_EQ(ChildNames(bar, QAccessible::PageTab),
              (QStringList{u"Status"_s, u"#a, 2 new"_s, u"#b, 1 new, mention"_s, u"bob"_s}));
    EXPECT_TRUE(bar->child(0)->state().selected);
    EXPECT_FALSE(bar->child(2)->state().selected);
    EXPECT_EQ(bar->indexOfChild(bar->child(2)), 2);
    EXPECT_EQ(bar->child(2)->parent(), bar);
    EXPECT_EQ(bar->child(4), nullptr);

    // Presses the button through its accessible action, as a screen reader does, with no mouse
    // event involved.
    QAccessibleActionInterface* press = bar->child(2)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Shown(), u"#b"_s);
    EXPECT_TRUE(bar->child(2)->state().selected);
    // Shown, it has nothing new; once left, what comes is new again.
    EXPECT_EQ(bar->child(2)->text(QAccessible::Name), u"#b"_s);
    L().ShowWindow(S().StatusWindow());
    Channel(u"#b"_s)->AddLine(u"<bob> later"_s, theSettings.ForegroundColor);
    EXPECT_EQ(bar->child(2)->text(QAccessible::Name), u"#b, 1 new"_s);
}

// A screen reader reads every tab: each label is worked out once for all of
// them, not once for each, and still follows what changes the labels.
TEST_F(AccessibilityTest, ReadingTheBarWorksOutEachLabelOnce)
{
    theSettings.Server = u"irc.one"_s;
    // Enough tabs to make repeated work show: working out all labels again for each of over 60
    // tabs would take thousands, far above the limit checked below.
    for (int n = 0; n < 60; ++n)
        S().CreateChatWindow(ChatWindowKind::Channel, u"#c"_s + QString::number(n));
    // The second network gets its own copy of the settings, so changing theSettings.Server later
    // renames only the first one.
    CSession* other = L().AddNetwork(u"two"_s, std::make_unique<CSettings>(theSettings));
    ASSERT_NE(other, nullptr);
    other->CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
    other->CreateChatWindow(ChatWindowKind::Query, u"carol"_s);
    L().ShowWindow(S().StatusWindow());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&Bar());
    ASSERT_NE(bar, nullptr);
    // The label, without what is new there.
    const auto name = [&](const QString& window, const CSession& session) {
        return bar->child(L().Windows().IndexOf(session.FindChatWindow(window)) - 1)
            ->text(QAccessible::Name)
            .section(u", "_s, 0, 0);
    };

    // The counter only runs up, so the difference is the work done by this one reading. Labels
    // already worked out may make it smaller, hence at most one for each window.
    const std::uint64_t before = L().LabelsWorkedOut();
    const QStringList names = ChildNames(bar, QAccessible::PageTab);
    EXPECT_EQ(names.size(), bar->childCount());
    EXPECT_LE(L().LabelsWorkedOut() - before, std::uint64_t(L().Windows().GetCount()));
    // A name found in both networks gets its network added; #b exists once and stays plain.
    EXPECT_EQ(name(u"#a"_s, S()), u"#a (irc.one)"_s);
    EXPECT_EQ(name(u"#a"_s, *other), u"#a (two)"_s);
    EXPECT_EQ(name(u"#b"_s, S()), u"#b"_s);

    // A renamed window, a closed one, another server name.
    S().HandleServerLine(u":bob!b@h NICK carol"_s);
    // The query with bob now bears the same name as the other network's query, so both need their
    // network.
    EXPECT_EQ(name(u"carol"_s, S()), u"carol (irc.one)"_s);
    other->CloseChatWindow(u"#a"_s);
    // With its namesake closed, #a is unique again and loses the network.
    EXPECT_EQ(name(u"#a"_s, S()), u"#a"_s);
    theSettings.Server = u"irc.uno"_s;
    EXPECT_EQ(name(u"carol"_s, S()), u"carol (irc.uno)"_s);
}

TEST_F(AccessibilityTest, MembersAndInputLineAreNamed)
{
    Channel(u"#a"_s)->AddMember(u"@alice"_s);
    Channel(u"#a"_s)->AddMember(u"bob"_s);
    Channel(u"#a"_s)->RebuildMemberList();
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(m_frame->InputLine());
    EXPECT_EQ(input->role(), QAccessible::EditableText);
    EXPECT_EQ(input->text(QAccessible::Name), u"Message"_s);

    L().ShowWindow(Channel(u"#a"_s));
    // The same interface is asked again: the name follows the shown window. With Status shown it
    // had no target.
    EXPECT_EQ(input->text(QAccessible::Name), u"Message to #a"_s);
    QAccessibleInterface* members =
        QAccessible::queryAccessibleInterface(Channel(u"#a"_s)->NickList());
    EXPECT_EQ(members->role(), QAccessible::List);
    EXPECT_EQ(members->text(QAccessible::Name), u"Members"_s);
    EXPECT_EQ(ChildNames(members, QAccessible::ListItem), (QStringList{u"@alice"_s, u"bob"_s}));
}

TEST_F(AccessibilityTest, MentionsElsewhereAreAnnouncedAtMostOnceInFiveSeconds)
{
    // Time moves only where the test adds to it, so five seconds pass without waiting. The
    // announcer's clock reads this variable by reference, so it must be declared before the
    // announcer.
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    CAnnouncer announcer(L(), m_frame.get(), [&now] { return now; });
    const auto said = [&announcer] {
        std::vector<QString> names;
        for (const STold& told : g_told) {
            // Filtering by object leaves out events from anything but this announcer.
            if (told.object == &announcer && told.type == QAccessible::ObjectShow) {
                EXPECT_EQ(told.role, QAccessible::Notification);
                names.push_back(told.name);
            }
        }
        return names;
    };
    // A window opened by a private message stays behind while a line is typed.
    QTest::keyClicks(m_frame->InputLine(), u"half"_s);

    struct SStep {
        std::chrono::seconds after;
        QString line;
        std::vector<QString> said;
    };
    // The times add up to 0, 4 and 5 seconds. The line at 4 is too soon and stays silent; the one
    // at 5 is announced, so the silent one did not restart the interval. Nor was it saved up: only
    // dave is named, not carol.
    const SStep steps[] = {
        {0s, u":bob!b@h PRIVMSG #b :tarvouser: look"_s, {u"Mention in #b from bob"_s}},
        {4s, u":carol!c@h PRIVMSG tarvouser :psst"_s, {}},
        {1s, u":dave!d@h PRIVMSG tarvouser :psst"_s, {u"Private message from dave"_s}},
    };
    L().ShowWindow(S().StatusWindow());
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.line.toStdString());
        g_told.clear();
        now += step.after;
        S().HandleServerLine(step.line);
        // Read without running the event loop, so the announcement must be made while the line is
        // handled.
        EXPECT_EQ(said(), step.said);
    }
    // The shown window is read already.
    L().ShowWindow(Channel(u"#a"_s));
    g_told.clear();
    // Well past the interval, so the silence can only come from the window being shown. The
    // mention in #b follows at the same time and is still announced: the silent one did not use up
    // the interval.
    now += 10s;
    S().HandleServerLine(u":bob!b@h PRIVMSG #a :tarvouser: here"_s);
    EXPECT_TRUE(said().empty());
    S().HandleServerLine(u":bob!b@h PRIVMSG #b :tarvouser: there"_s);
    EXPECT_EQ(said(), std::vector<QString>{u"Mention in #b from bob"_s});
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&announcer);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Mention in #b from bob"_s);
    EXPECT_EQ(iface->parent(), QAccessible::queryAccessibleInterface(m_frame.get()));
}

TEST_F(AccessibilityTest, KeysSwitchWindowsAndMoveTheFocus)
{
    CInputLine* input = m_frame->InputLine();
    input->setFocus();
    const auto press = [this](QKeyCombination keys) {
        // Keys go to whatever has the focus, as they would from a keyboard, so the lambda also
        // works once the focus has left the input line.
        QTest::keyClick(m_frame->focusWidget(), keys.key(), keys.keyboardModifiers());
    };
    // Each step starts where the one before ended. Alt+9 has no button and leaves bob shown;
    // Alt+Right from bob, the last, wraps to Status, and Alt+Left wraps back to bob and then goes
    // on to #b.
    struct SSwitch {
        QKeyCombination keys;
        const char16_t* shown;
    };
    // Buttons: Status, #a, #b, bob.
    for (const SSwitch& c :
         {SSwitch{Qt::ALT | Qt::Key_2, u"#a"}, SSwitch{Qt::ALT | Qt::Key_4, u"bob"},
          SSwitch{Qt::ALT | Qt::Key_9, u"bob"}, SSwitch{Qt::ALT | Qt::Key_Right, u"Status"},
          SSwitch{Qt::ALT | Qt::Key_Left, u"bob"}, SSwitch{Qt::ALT | Qt::Key_Left, u"#b"}}) {
        press(c.keys);
        EXPECT_EQ(Shown(), QString::fromUtf16(c.shown));
        EXPECT_EQ(m_frame->focusWidget(), input);
    }

    L().ShowWindow(Channel(u"#a"_s));
    QWidget* text = Channel(u"#a"_s)->TextView();
    QWidget* members = Channel(u"#a"_s)->NickList();
    // F6 goes round from input line to text to members and back to the input line; Shift+F6 goes
    // the other way. The steps depend on their order and end in the text, which the check after
    // the loop needs.
    struct SFocus {
        QKeyCombination keys;
        QWidget* focused;
    };
    for (const SFocus& c :
         {SFocus{QKeyCombination(Qt::Key_F6), text}, SFocus{QKeyCombination(Qt::Key_F6), members},
          SFocus{QKeyCombination(Qt::Key_F6), input}, SFocus{Qt::SHIFT | Qt::Key_F6, members},
          SFocus{Qt::SHIFT | Qt::Key_F6, text}}) {
        press(c.keys);
        EXPECT_EQ(m_frame->focusWidget(), c.focused);
    }
    // Reading on in the text of the next window; Status has no members.
    press(Qt::ALT | Qt::Key_1);
    EXPECT_EQ(m_frame->focusWidget(), StatusText());
    press(QKeyCombination(Qt::Key_F6));
    EXPECT_EQ(m_frame->focusWidget(), input);
}

TEST_F(AccessibilityTest, InputLineKeepsItsKeysAndATapLeavesTheFocusThere)
{
    CInputLine* input = m_frame->InputLine();
    input->setFocus();
    L().ShowWindow(Channel(u"#a"_s));
    Channel(u"#a"_s)->AddMember(u"alice"_s);
    Channel(u"#a"_s)->RebuildMemberList();
    QTest::keyClicks(input, u"/echo x"_s);
    QTest::keyClick(input, Qt::Key_Return);
    // Up in the input line brings back the line sent, and Tab below completes "al" from the member
    // list instead of moving the focus.
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->text(), u"/echo x"_s);
    input->clear();
    QTest::keyClicks(input, u"hi al"_s);
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->text(), u"hi alice"_s);
    EXPECT_EQ(m_frame->focusWidget(), input);

    QTest::mouseClick(Channel(u"#a"_s)->TextView(), Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(m_frame->focusWidget(), input);
}

TEST_F(AccessibilityTest, TextWindowScrollsAndOpensItsMenuFromTheKeyboard)
{
    theSettings.Timestamps = 0;
    CTextWindow* status = StatusText();
    for (int i = 0; i < 100; ++i)
        status->AddLine(u"line "_s + QString::number(i), theSettings.ForegroundColor);
    WaitForRefresh(status);
    status->setFocus();
    QCoreApplication::processEvents();
    const int count = status->Lines().Count();
    // The scroll position is one past the line at the bottom, so a position equal to the count
    // means the newest line is in view and the bottom line is at position - 1.
    ASSERT_EQ(status->ScrollPosition(), count);

    // The keys build on each other. With 105 lines, Up gives 104, Down 105 and a second Down stays
    // there; after a page up, Home gives 1 and Up stays there; a page down then leaves the top and
    // End gives 105. A position of -2 stands for one page down from the top.
    struct SKey {
        Qt::Key key;
        int position; // -1: one page up from the end
    };
    for (const SKey& c :
         {SKey{Qt::Key_Up, count - 1}, SKey{Qt::Key_Down, count}, SKey{Qt::Key_Down, count},
          SKey{Qt::Key_PageUp, -1}, SKey{Qt::Key_Home, 1}, SKey{Qt::Key_Up, 1},
          SKey{Qt::Key_PageDown, -2}, SKey{Qt::Key_End, count}}) {
        // Cleared for each key, because exactly one Focus event is expected, even from a key that
        // can't scroll any further.
        g_told.clear();
        QTest::keyClick(status, c.key);
        if (c.position == -1) {
            // A page is the lines in view less one: more than one line.
            EXPECT_LT(status->ScrollPosition(), count - 1);
            EXPECT_GT(status->ScrollPosition(), 1);
        } else if (c.position == -2) {
            // One line down from the top would give 2, so anything above that is more than a
            // single step.
            EXPECT_GT(status->ScrollPosition(), 2);
        } else {
            EXPECT_EQ(status->ScrollPosition(), c.position);
        }
        // A screen reader reads the line now at the bottom.
        EXPECT_EQ(ToldLines(QAccessible::Focus, status),
                  std::vector<QString>{status->Lines().Text(status->ScrollPosition() - 1)});
    }

    // The choice of entry 0 is set up before the key that opens the menu, and the labels are read
    // afterwards.
    QStringList labels;
    ChooseFromNextMenu(0, labels);
    QTest::keyClick(status, Qt::Key_Menu);
    EXPECT_EQ(labels.value(0), u"Copy"_s);
    // End was the last key, so the line at the bottom, and the one copied, is the newest.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), status->Lines().Text(count - 1));
    // Emptied so that the check after Shift+F10 can't pass on the labels of the first menu.
    labels.clear();
    ChooseFromNextMenu(0, labels);
    QTest::keyClick(status, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(labels.value(0), u"Copy"_s);
}

} // namespace
