/*
 * Checks which windows a session opens, how they are ordered, which one is on screen and what
 * closing or disconnecting leaves. Each test calls Start first; settings text is passed to it, and
 * network files must be in the folder before it. Windows are then made directly, by server lines
 * or by commands, and compared by name and index. Debug is at index 0 and the first Status at 1,
 * so windows made by a test begin at 2. Two parameterised suites run the same steps for sorted and
 * unsorted buttons and for an empty or half typed input line.
 */
#include "SessionFixture.h"

#include "VersionString.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST_F(SessionTest, StartUpWithoutSettingsFile)
{
    Start();
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s}));
    EXPECT_EQ(m_sessions->CurrentIndex(), 1);
    // Qt reports a child as visible only once its parent is shown, so the checks below need this.
    m_container->show();
    EXPECT_TRUE(StatusText()->isVisible());
    EXPECT_FALSE(DebugText()->isVisible());
    EXPECT_EQ(Texts(DebugText()), QStringList{u"Debug console open for business"_s});
    EXPECT_EQ(Texts(StatusText()),
              (QStringList{u"*** Welcome to Tarvo, version "_s + VersionString() + u" ***"_s,
                           u"*** Feel free to report bugs!"_s}));
    EXPECT_EQ(StatusText()->Lines().Colour(0), theSettings.ModeColor);
    EXPECT_EQ(m_session->OwnNick(), u"tarvouser"_s);
    // Starting up does not connect by itself.
    EXPECT_FALSE(m_session->IsWorkerActive());
}

// The doubled blank, the trailing one and the line end must not become entries of their own.
// Nobody is online until the server says so.
TEST_F(SessionTest, NotifyListFromSettings)
{
    Start("NotifyList = alice  bob \r\n");
    ASSERT_EQ(m_session->NotifyList().GetCount(), 2);
    EXPECT_EQ(m_session->NotifyList().GetAt(0)->nick, u"alice"_s);
    EXPECT_EQ(m_session->NotifyList().GetAt(1)->nick, u"bob"_s);
    EXPECT_FALSE(m_session->NotifyList().GetAt(0)->online);
}

TEST_F(SessionTest, EmptyNotifyList)
{
    Start();
    EXPECT_EQ(m_session->NotifyList().GetCount(), 0);
}

struct SOrderCase {
    const char* name;
    bool sorted;
    QStringList order;
};

// googletest finds this by the type's namespace, so it must stay beside the struct; a failure then
// prints the case's name.
void PrintTo(const SOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the fixture; the steps are in the TEST_P below.
class RegistryOrder : public SessionTest, public ::testing::WithParamInterface<SOrderCase>
{
};

// Each new window takes the screen as it is made, wherever the order puts it. Made as Z, #B, #A,
// they are sorted to #A, #B, Z or keep that order; Debug and Status stay in front either way.
TEST_P(RegistryOrder, NewWindowsAreShownAndOrdered)
{
    Start();
    theSettings.SortButtons = GetParam().sorted;
    for (const auto& [kind, name] :
         {std::pair{ChatWindowKind::Query, u"Z"_s}, std::pair{ChatWindowKind::Channel, u"#B"_s},
          std::pair{ChatWindowKind::Channel, u"#A"_s}}) {
        ASSERT_NE(m_session->CreateChatWindow(kind, name), nullptr);
        EXPECT_EQ(ShownName(), name);
    }
    EXPECT_EQ(Names(), GetParam().order);
}

// The last argument names each test after its case, so case names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryOrder,
    ::testing::Values(
        SOrderCase{"Sorted", true, {u"Debug"_s, u"Status"_s, u"#A"_s, u"#B"_s, u"Z"_s}},
        SOrderCase{"CreationOrder", false, {u"Debug"_s, u"Status"_s, u"Z"_s, u"#B"_s, u"#A"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that a server line opens while the user is typing must not take
// the screen, or the half-typed line would go to it.
struct SNewWindowCase {
    const char* name;
    QString typed;
    bool sorted;
    QString line; // a server line, or a command when it starts with "/"
    QString opened;
    bool shown;
    std::int32_t labelColour; // of the opened window's button when not shown
};

void PrintTo(const SNewWindowCase& c, std::ostream* os)
{
    *os << c.name;
}

// A suite of its own, as a fixture class takes one type of parameter.
class NewWindowWhileTyping : public SessionTest,
                             public ::testing::WithParamInterface<SNewWindowCase>
{
};

TEST_P(NewWindowWhileTyping, TakesTheScreenOnlyWhenTheInputLineIsEmpty)
{
    const SNewWindowCase& c = GetParam();
    Start();
    QLineEdit input(m_container.get());
    m_container->SetInputLine(&input);
    m_container->show();
    theSettings.SortButtons = c.sorted;
    // This is the window on screen that the new one may or may not replace.
    m_session->CreateChatWindow(ChatWindowKind::Query, u"zed"_s);
    // Filled in only after "zed" has the screen, so the text bears on the next window alone.
    input.setText(c.typed);

    if (c.line.startsWith(u'/'))
        m_sessions->ExecuteCommand(c.line, false);
    else
        m_session->HandleServerLine(c.line);

    CChatWindow* opened = m_session->FindChatWindow(c.opened);
    ASSERT_NE(opened, nullptr);
    // Either the new window has the screen or "zed" kept it.
    EXPECT_EQ(ShownName(), c.shown ? c.opened : u"zed"_s);
    EXPECT_EQ(opened->isVisible(), c.shown);
    // Catches an index left behind when a window is put in front of the shown one: with #new
    // sorted before it, "zed" moves from 2 to 3 and the current index must follow.
    EXPECT_TRUE(m_sessions->Windows().GetAt(m_sessions->CurrentIndex())->isVisible());
    EXPECT_EQ(input.text(), c.typed);
    if (!c.shown) {
        // With Debug, Status, zed and bob, bob is window 3 and button 2.
        const int button = m_sessions->Windows().IndexOf(opened) - 1; // Debug has no button
        EXPECT_EQ(m_bar->ButtonLabelColour(button), c.labelColour);
    }
}

// A shown window's colour is not checked, so those cases carry 0. In the last case the input line
// still holds the command, yet the window is shown, because the user asked for it.
INSTANTIATE_TEST_SUITE_P(
    Registry, NewWindowWhileTyping,
    ::testing::Values(
        SNewWindowCase{"MessageWithEmptyInputLine", QString(), false,
                       u":bob!b@h PRIVMSG tarvouser :hi"_s, u"bob"_s, true, 0},
        SNewWindowCase{"MessageWhileTyping", u"half a li"_s, false,
                       u":bob!b@h PRIVMSG tarvouser :hi"_s, u"bob"_s, false,
                       MakeColor(192, 0, 192)}, // a private message is a mention: HighlightColor
        SNewWindowCase{"OwnJoinWhileTyping", u"half a li"_s, false, u":tarvouser!u@h JOIN :#new"_s,
                       u"#new"_s, false, MakeColor(0, 0, 0)},
        SNewWindowCase{"SortedInFrontOfTheShownWindow", u"half a li"_s, true,
                       u":tarvouser!u@h JOIN :#new"_s, u"#new"_s, false, MakeColor(0, 0, 0)},
        SNewWindowCase{"TypedQueryIsShown", u"/query bob"_s, false, u"/query bob"_s, u"bob"_s, true,
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

// Names are compared without regard to case. A second window of the same name gives null and
// leaves the screen alone, and the first keeps the spelling it was made with.
TEST_F(SessionTest, SameNameInOtherCaseIsRefused)
{
    Start();
    ASSERT_NE(m_session->CreateChatWindow(ChatWindowKind::Channel, u"#Tarvo"_s), nullptr);
    m_sessions->ActivateWindow(1);
    EXPECT_EQ(m_session->CreateChatWindow(ChatWindowKind::Channel, u"#TARVO"_s), nullptr);
    EXPECT_EQ(m_sessions->CurrentIndex(), 1);
    EXPECT_EQ(m_session->FindChatWindow(u"#tarvo"_s)->Name(), u"#Tarvo"_s);
    EXPECT_EQ(m_session->FindChatWindow(u"#other"_s), nullptr);
}

TEST_F(SessionTest, LongNameIsCut)
{
    Start();
    // 60 characters in all, of which the first 49 stay.
    const QString name = u"#"_s + QString(59, u'x');
    EXPECT_EQ(m_session->CreateChatWindow(ChatWindowKind::Channel, name)->Name(), name.left(49));
}

// The window before the closed one is shown, even if another was on screen: "a" at 2 is shown, "c"
// at 4 closes, and "b" at 3 comes up. Closing a name that does not exist changes nothing.
TEST_F(SessionTest, ClosingShowsTheWindowBefore)
{
    Start();
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s})
        m_session->CreateChatWindow(ChatWindowKind::Query, name);
    m_sessions->ActivateWindow(2);
    m_session->CloseChatWindow(u"C"_s); // index 4
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(m_sessions->CurrentIndex(), 3);
    m_session->CloseChatWindow(u"nobody"_s);
    EXPECT_EQ(m_sessions->Windows().GetCount(), 4);
}

// The query is last, at 2, so the next step goes to 0; Debug takes part in the round.
TEST_F(SessionTest, NextWindowWraps)
{
    Start();
    m_session->CreateChatWindow(ChatWindowKind::Query, u"q"_s);
    m_sessions->ShowNextWindow();
    EXPECT_EQ(m_sessions->CurrentIndex(), 0);
    m_sessions->ShowNextWindow();
    EXPECT_EQ(m_sessions->CurrentIndex(), 1);
}

TEST_F(SessionTest, CloseCommandClosesQueryAndPartsChannel)
{
    Start();
    m_session->CreateChatWindow(ChatWindowKind::Channel, u"#chan"_s);
    m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    // Acts on the shown window, here bob as the newest. A query closes at once, and #chan comes up
    // for the second call.
    m_sessions->OnCloseCommand();
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"#chan"_s}));
    EXPECT_EQ(ShownName(), u"#chan"_s);

    // Not connected: the PART cannot go out and the channel stays.
    m_sessions->OnCloseCommand();
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"#chan"_s}));
    EXPECT_EQ(Texts(StatusText()).last(), u"Not connected!"_s);
}

TEST_F(SessionTest, CloseMenuGreyedForDebugAndStatus)
{
    Start();
    m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    for (int index : {0, 1, 2}) {
        m_sessions->ActivateWindow(index);
        // The menu is built for the window shown at that moment, so it is made anew for each
        // index.
        const auto menu = m_bar->BuildCloseMenu();
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().at(0)->text(), u"&Close"_s);
        EXPECT_EQ(menu->actions().at(0)->isEnabled(), index > 1) << index;
    }
    m_sessions->ActivateWindow(0);
    // The greyed entry is not the only guard: the command itself refuses too.
    m_sessions->OnCloseCommand(); // Debug is never closed
    EXPECT_EQ(m_sessions->Windows().GetCount(), 3);
}

TEST_F(SessionTest, ShutDownWithoutConnection)
{
    Start();
    // With no rejoining, shutting down closes the channels, while the query with bob stays.
    // Compare DisconnectKeepsChannelsForRejoin.
    theSettings.RejoinOnConnect = 0;
    m_session->CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
    m_session->CreateChatWindow(ChatWindowKind::Channel, u"#b"_s);
    m_session->CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    m_sessions->OnDestroy();
    EXPECT_EQ(Texts(StatusText()).last(), u"Not connected!"_s);
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"bob"_s}));
}

TEST_F(SessionTest, DisconnectKeepsChannelsForRejoin)
{
    Start();
    m_session->CreateChatWindow(ChatWindowKind::Channel, u"#kept"_s);
    // A spy records only what is sent after it is made, so it comes before Disconnect. The label
    // is announced even though there was no connection to end.
    QSignalSpy labels(m_sessions, &CSessionList::ConnectLabelChanged);
    m_session->Disconnect();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.at(0).at(0).toString(), u"Connect"_s);
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"#kept"_s}));
}

} // namespace

// Further networks from their files: the first network's Status greets the
// user, each further one has its own named after it, and a file's name finds
// its network even where it is also the first one's server.
TEST_F(SessionTest, FurtherNetworksStartBehindTheFirstStatus)
{
    // The files are read during Start, so they must be written first. They are written in the
    // other order than their windows appear: b comes before irc.libera.chat.
    QDir(m_folder.Path()).mkdir(u"networks"_s);
    m_folder.Write(u"networks/irc.libera.chat.ini"_s, "Nick1 = other\r\n");
    m_folder.Write(u"networks/b.ini"_s, "Nick1 = bee\r\n");
    Start();
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"b"_s, u"irc.libera.chat"_s}));
    EXPECT_EQ(ShownName(), u"Status"_s);
    EXPECT_EQ(m_sessions->FindSession(u"b"_s)->OwnNick(), u"bee"_s);

    m_sessions->ExecuteCommand(u"/network irc.libera.chat"_s, false);
    // Compared by window, since the name alone would not prove which network was found.
    EXPECT_EQ(m_sessions->ShownWindow(),
              m_sessions->FindFurther(u"irc.libera.chat"_s)->StatusWindow());
    // Finds the first network by the name of its Status window, in any case.
    m_sessions->ExecuteCommand(u"/network status"_s, false);
    EXPECT_EQ(ShownName(), u"Status"_s);
    // From Status at 1, past b at 2, to irc.libera.chat at 3.
    m_sessions->ShowNextWindow();
    m_sessions->ShowNextWindow();
    EXPECT_EQ(ShownName(), u"irc.libera.chat"_s);
}
