/*
 * Runs the whole main window with default settings in a temporary program folder and checks its
 * layout, menu, focus, connection, search and way of ending. The frame holds the client container,
 * which holds the session list; the list's current index tells which chat window is shown, and
 * most tests act through keys, clicks or server lines and then read that state. The settings are
 * global, so they are reset before and after each test. Ending takes two steps: the frame asks for
 * it with a signal, and ShutDown() later ends the session, removes the container and saves the
 * window's place.
 */
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CInputLine.h"
#include "CLogSearchDlg.h"
#include "CNickList.h"
#include "FirstWindowGeometry.h"
#include "CMainFrame.h"
#include "CRawServer.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "TempFolder.h"
#include "WebAddress.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTreeView>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A main window with its own program folder and default settings. The
// frame is declared after the folder so that it goes first.
class MainFrameTest : public ::testing::Test
{
protected:
    // The settings and the program folder must be in place before the frame is built, because it
    // takes its position from the settings file while it is being constructed.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->IsCreated());
    }

    // ShutDown() writes the window's place into the global settings, so these are reset once the
    // frame is gone, and the next test starts from the defaults.
    void TearDown() override
    {
        m_frame.reset();
        theSettings.ResetToDefaults();
    }

    void ShowWithSize(int width, int height)
    {
        m_frame->resize(width, height);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        // The window system may apply the size later than the call, so this waits until it holds.
        // Tests that calculate with the width would otherwise see the old layout.
        QTRY_COMPARE(m_frame->size(), QSize(width, height));
    }

    // These accessors go through the client container, which is null after ShutDown(); use them
    // only before that.
    CChannelBar& Bar() { return m_frame->ClientContainer()->ChannelBar(); }
    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CSession& S() { return L().First(); }
    QWidget* ShownWindow() { return L().Windows().GetAt(L().CurrentIndex()); }

    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameTest, LaysOutTheClientAreaOnEveryResize)
{
    struct SSize {
        int width;
        int height;
    };
    // Created before the first layout, because the member list of a channel window limits the
    // width of the input line.
    const auto* channel =
        static_cast<CChannelWindow*>(S().CreateChatWindow(ChatWindowKind::Channel, u"#a"_s));
    // Goes up and down again in both directions, so a layout that only grows would be noticed.
    const SSize sizes[] = {{240, 320}, {300, 500}, {240, 400}};
    for (const SSize& size : sizes) {
        SCOPED_TRACE(size.width);
        ShowWithSize(size.width, size.height);
        const QWidget* client = m_frame->ClientContainer();
        // Taken after each resize; the strip and the chat window are measured against it. With a
        // client height of 280, the chat window would get 265 and the strip the last 15.
        const int clientHeight = client->height();
        EXPECT_EQ(client->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(client->width(), size.width);
        EXPECT_LT(clientHeight, size.height); // the soft buttons lie below it
        // Over the conversation, clear of the member list.
        EXPECT_EQ(m_frame->InputLine()->geometry(), QRect(2, 2, channel->NickList()->x() - 17, 20));
        EXPECT_EQ(Bar().geometry(), QRect(0, clientHeight - 15, size.width, 15));
        EXPECT_EQ(ShownWindow()->geometry(), QRect(0, 0, size.width, clientHeight - 15));
        // The button row starts exactly where the client area ends, without a gap or overlap.
        EXPECT_EQ(m_frame->NextChanButton()->mapTo(m_frame.get(), QPoint(0, 0)).y(), clientHeight);
    }
}

// NicklistWidth is whatever /set was given; no value breaks the layout.
TEST_F(MainFrameTest, InputLineFitsWhateverTheMemberListWidth)
{
    const auto* channel =
        static_cast<CChannelWindow*>(S().CreateChatWindow(ChatWindowKind::Channel, u"#a"_s));
    ShowWithSize(240, 320);
    // The extreme values would overflow in a plain subtraction, 400 is wider than the window, and
    // -5 is no width at all.
    for (const int width :
         {std::numeric_limits<int>::min(), -5, 400, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(width);
        // As /set does it: the frame keeps its size.
        L().ExecuteCommand(u"/set NicklistWidth "_s + QString::number(width), false);
        // The line starts at 2 and ends 15 before the member list. If the list starts at 0, the
        // width would be -17, so 0 is expected instead.
        EXPECT_EQ(m_frame->InputLine()->geometry(),
                  QRect(2, 2, std::max(0, channel->NickList()->x() - 17), 20));
    }
}

// ChannelBarHeight is whatever /set was given: the strip stays within the
// client area and the chat windows take the rest.
TEST_F(MainFrameTest, ChannelBarStaysWithinWhateverItsHeight)
{
    for (const int barHeight :
         {std::numeric_limits<int>::min(), -5, 15, 100000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(barHeight);
        // Set directly, without the command, so nothing is laid out yet.
        theSettings.ChannelBarHeight = barHeight;
        ShowWithSize(240, 320);
        // From the second round on the window already has its size, and setting it again would
        // cause no resize. Going to 241 and back makes sure that the new height is applied.
        m_frame->resize(241, 320);
        m_frame->resize(240, 320);
        const int client = Bar().parentWidget()->height();
        // -5 becomes 0, and 100000 becomes the full client height, which leaves the chat window a
        // height of 0.
        EXPECT_EQ(Bar().height(), std::clamp(barHeight, 0, client));
        EXPECT_EQ(Bar().y() + Bar().height(), client);
        EXPECT_EQ(ShownWindow()->height(), client - Bar().height());
    }
}

TEST_F(MainFrameTest, InputLineStaysAboveNewChatWindows)
{
    ShowWithSize(240, 320);
    S().CreateChatWindow(ChatWindowKind::Channel, u"#later"_s);
    S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    // A new child widget lies above its older siblings, so without being raised again the input
    // line would be covered by each new chat window.
    EXPECT_EQ(m_frame->childAt(10, 10), m_frame->InputLine());
    // The strip right of the input line is the chat window's.
    EXPECT_NE(m_frame->childAt(230, 10), m_frame->InputLine());
}

TEST_F(MainFrameTest, MenuHoldsItsItemsInOrder)
{
    QStringList texts;
    // Separators have no text and are written as "-". The order matters elsewhere too: the exit
    // test triggers the last entry.
    for (const QAction* action : m_frame->PopupMenu()->actions())
        texts << (action->isSeparator() ? u"-"_s : action->text());
    EXPECT_EQ(texts, (QStringList{u"&About"_s, u"&Options"_s, u"&Find"_s, u"Find in &Logs..."_s,
                                  u"&Check for Updates"_s, u"&Visit homepage"_s, u"-"_s,
                                  u"&Connect"_s, u"-"_s, u"E&xit"_s}));
    EXPECT_EQ(m_frame->NextChanButton()->text(), u"&Next chan"_s);
}

// Every network's logs: the first one's named by its server, a further
// one's by its folder.
TEST_F(MainFrameTest, FindInLogsOpensOneSearchOverEveryNetwork)
{
    // Logs directly in the folder belong to the first network, which has no folder name to show,
    // so the server's name is used for it.
    theSettings.Server = u"irc.example.org"_s;
    QDir(m_folder.Path()).mkpath(u"logs/libera"_s);
    m_folder.Write(u"logs/#a.log"_s, "[10:00:00] <amy> a needle\r\n");
    m_folder.Write(u"logs/libera/#b.log"_s, "[10:00:00] <bo> b needle\r\n");
    ShowWithSize(400, 300);
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));

    QTest::keyClick(m_frame->InputLine(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    CLogSearchDlg* dialog = m_frame->LogSearchDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QSignalSpy finished(dialog, &CLogSearchDlg::SearchFinished);
    QTest::keyClicks(dialog->TextField(), u"needle"_s);
    ASSERT_TRUE(finished.wait(10000));
    const QAbstractItemModel* results = dialog->Results()->model();
    QStringList networks;
    for (int row = 0; row < results->rowCount(); ++row)
        networks << results->data(results->index(row, 0)).toString();
    // The two files are written right after each other, so the order of their results isn't fixed;
    // only the set of names counts.
    networks.sort();
    EXPECT_EQ(networks, (QStringList{u"irc.example.org"_s, u"libera"_s}));

    dialog->close();
    // The dialog had been in front, so the main window is made active again before the key is
    // sent.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QTest::keyClick(m_frame->InputLine(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // The closed dialog is shown again rather than a second one being made.
    EXPECT_EQ(m_frame->LogSearchDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainFrameTest, NextChanWrapsThroughEveryWindow)
{
    ShowWithSize(240, 320);
    ASSERT_EQ(L().CurrentIndex(), 1); // Status after start-up
    const auto clickNext = [this] {
        QTest::mouseClick(m_frame->NextChanButton(), Qt::LeftButton);
        return L().CurrentIndex();
    };
    // Debug is window 0 and Status is window 1, so the step after the last one goes back to 0.
    EXPECT_EQ(clickNext(), 0); // from the last window back to Debug
    EXPECT_EQ(clickNext(), 1); // Debug to Status

    S().CreateChatWindow(ChatWindowKind::Query, u"bob"_s);
    // A new query window is shown at once. From there the walk is 2, 0, 1, 2.
    ASSERT_EQ(L().CurrentIndex(), 2);
    EXPECT_EQ(clickNext(), 0);
    EXPECT_EQ(clickNext(), 1);
    EXPECT_EQ(clickNext(), 2);
    EXPECT_TRUE(ShownWindow()->isVisible());
}

TEST_F(MainFrameTest, ConnectItemFollowsTheSession)
{
    CRawServer server;
    // A server on the loopback address and a port of its own, so no outside network is needed.
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = server.Port();
    QAction* connectItem = m_frame->ConnectAction();
    EXPECT_EQ(connectItem->text(), u"&Connect"_s);
    const auto accepted = [&server] {
        int peer = -1;
        // Tries to accept for a short time and lets the event loop run in between, since the
        // client's side may need it. Gives -1 if nobody connects in time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, 10000));
        return peer;
    };

    connectItem->trigger();
    // The text changes as soon as the attempt starts, not only once the connection stands, so the
    // same item can also end an attempt.
    EXPECT_EQ(connectItem->text(), u"Disconnect"_s);
    EXPECT_TRUE(S().IsWorkerActive());
    // The server hangs up.
    const int first = accepted();
    ASSERT_GE(first, 0);
    server.Drop(first);
    // The hang-up is noticed by the worker and reaches the menu through the event loop, hence the
    // wait. The ampersand of the first text is not there any more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectItem->text() == u"Connect"_s; }, 10000));
    EXPECT_FALSE(S().IsWorkerActive());

    // The user ends the connection from the menu.
    connectItem->trigger();
    EXPECT_EQ(connectItem->text(), u"Disconnect"_s);
    ASSERT_GE(accepted(), 0);
    // Waits for the full connection, so that ending it, not just an attempt, is what is tested
    // next.
    EXPECT_TRUE(QTest::qWaitFor([&] { return S().IsConnected(); }, 10000));
    connectItem->trigger();
    // Ending by the user takes effect within the call, so there is no waiting here.
    EXPECT_EQ(connectItem->text(), u"Connect"_s);
    EXPECT_FALSE(S().IsWorkerActive());
}

TEST_F(MainFrameTest, WindowOpenedByTheServerWaitsWhileTheUserTypes)
{
    ShowWithSize(240, 320);
    CInputLine* input = m_frame->InputLine();
    QTest::keyClicks(input, u"half a li"_s);
    S().HandleServerLine(u":bob!b@h PRIVMSG tarvouser :hi"_s);
    ASSERT_NE(S().FindChatWindow(u"bob"_s), nullptr);
    // The window for bob exists, but Status stays in front. Switching in the middle of a line
    // would send the rest of it to the wrong place.
    EXPECT_EQ(L().CurrentIndex(), 1);
    EXPECT_EQ(input->text(), u"half a li"_s);

    // With the line empty there is nothing to protect, and the next message brings its window to
    // the front.
    input->clear();
    S().HandleServerLine(u":carol!c@h PRIVMSG tarvouser :hi"_s);
    EXPECT_EQ(ShownWindow(), S().FindChatWindow(u"carol"_s));
}

TEST_F(MainFrameTest, BackKeyDeletesOneCharacter)
{
    ShowWithSize(240, 320);
    CInputLine* input = m_frame->InputLine();
    input->setFocus();
    QTest::keyClicks(input, u"hello"_s);
    // Key_Back is the device's back key; in the input line it works like Backspace.
    QTest::keyClick(input, Qt::Key_Back);
    EXPECT_EQ(input->text(), u"hell"_s);
    QTest::keyClick(input, Qt::Key_Left);
    QTest::keyClick(input, Qt::Key_Back);
    EXPECT_EQ(input->text(), u"hel"_s); // the character before the caret
    // The key must be used up by the line. Passed on, it could be taken as leaving the window.
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_NE(m_frame->ClientContainer(), nullptr);
}

TEST_F(MainFrameTest, EnterEmptiesTheLine)
{
    ShowWithSize(240, 320);
    CInputLine* input = m_frame->InputLine();
    // An unknown command is used so that nothing is connected or opened. Both ways of sending must
    // empty the line.
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
        QTest::keyClicks(input, u"/nosuchcommand"_s);
        QTest::keyClick(input, Qt::Key_Return, modifiers);
        EXPECT_EQ(input->text(), QString());
    }
    QTest::keyClicks(input, u"   "_s);
    // Key_Enter is the one on the number pad, Key_Return the main one; both have to work.
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_EQ(input->text(), QString());
}

TEST_F(MainFrameTest, ActivationGivesTheInputLineTheFocus)
{
    ShowWithSize(240, 320);
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    // No test code sets the focus here; activating the window must do it alone.
    EXPECT_TRUE(m_frame->InputLine()->hasFocus());
}

TEST_F(MainFrameTest, ExitShutsTheSessionDownBeforeTheWindow)
{
    ShowWithSize(240, 320);
    QSignalSpy exitRequested(m_frame.get(), &CMainFrame::ExitRequested);
    // The last entry is Exit. It only sends the signal, so the session must still be there right
    // after it.
    m_frame->PopupMenu()->actions().last()->trigger();
    EXPECT_EQ(exitRequested.count(), 1);
    EXPECT_NE(m_frame->ClientContainer(), nullptr); // the program shuts down later

    m_frame->ShutDown();
    EXPECT_EQ(m_frame->ClientContainer(), nullptr);
    EXPECT_FALSE(m_frame->isVisible());

    // Read after ShutDown(), when the log has its closing record.
    const QString log = QString::fromUtf8(m_folder.Read(u"logs/_Status.log"_s));
    const QStringList records = log.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // The record before the last is read below, so at least two are needed.
    ASSERT_GE(records.size(), 2);
    EXPECT_TRUE(records.last().startsWith(u"Session Close: "_s)) << log.toStdString();
    // The QUIT without a connection was still shown before the window closed.
    EXPECT_TRUE(records.at(records.size() - 2).endsWith(u"Not connected!"_s)) << log.toStdString();

    // Whatever still reaches the window finds no session and does nothing.
    QTest::mouseClick(m_frame->NextChanButton(), Qt::LeftButton);
    QTest::keyClicks(m_frame->InputLine(), u"hi"_s);
    QTest::keyClick(m_frame->InputLine(), Qt::Key_Return);
    m_frame->ConnectAction()->trigger();
}

TEST_F(MainFrameTest, OpensOnTheScreenWhereItWasLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(m_frame->geometry())) << m_frame->geometry().x();
    // Without a settings file the place is calculated from the screen.
    EXPECT_EQ(m_frame->geometry(), FirstWindowGeometry(screen));

    struct SCase {
        const char* name;
        QByteArray kept;
        QRect expected;
    };
    // The first case needs a screen that reaches to 330 across and 390 down. In the second, a left
    // edge of 5000 lies outside it, so the kept place is dropped as a whole, size included.
    const SCase cases[] = {
        {"OnTheScreen", "WindowLeft=30\nWindowTop=40\nWindowWidth=300\nWindowHeight=350\n",
         QRect(30, 40, 300, 350)},
        {"OnAScreenThatIsGone",
         "WindowLeft=5000\nWindowTop=40\nWindowWidth=300\nWindowHeight=350\n",
         FirstWindowGeometry(screen)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old frame goes first and the new one comes last, because the file is read only while
        // a frame is built.
        m_frame.reset();
        m_folder.Write(u"Tarvo.ini"_s, c.kept);
        m_frame = std::make_unique<CMainFrame>();
        EXPECT_EQ(m_frame->geometry(), c.expected);
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        EXPECT_TRUE(screen.contains(m_frame->geometry()));
    }
}

TEST_F(MainFrameTest, EndingKeepsThePlaceOnlyInAnExistingSettingsFile)
{
    m_frame->setGeometry(60, 70, 300, 420);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->ShutDown();
    // A first start that was cancelled leaves no file behind.
    EXPECT_FALSE(QFile::exists(m_folder.File(u"Tarvo.ini"_s)));
    // The place is taken into the settings in memory even when there is no file to write it to.
    EXPECT_EQ(theSettings.WindowWidth, 300);

    m_frame.reset();
    // The odd spacing and the comment are there to show that the file is edited in place and not
    // written anew.
    m_folder.Write(u"Tarvo.ini"_s, "; mine\r\nNick1=hand\r\nWindowWidth = 1\r\n");
    m_frame = std::make_unique<CMainFrame>();
    // Edited by hand while Tarvo runs.
    m_folder.Write(u"Tarvo.ini"_s,
                   "; mine\r\nNick1=hand\r\nWindowWidth = 1\r\nServer=edited.example\r\n");
    m_frame->setGeometry(60, 70, 300, 420);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    // Changed in memory only, so it must reach the file when the frame ends.
    theSettings.NicklistWidth = 90;
    m_frame->ShutDown();
    // A known key gets its new value where it stands, and missing ones are added at the end.
    // Server was not changed in the program, so the line edited by hand stays as it is; writing
    // all settings would overwrite it.
    EXPECT_EQ(m_folder.Read(u"Tarvo.ini"_s),
              "; mine\r\nNick1=hand\r\nWindowWidth = 300\r\nServer=edited.example\r\n"
              "WindowLeft = 60\r\nWindowTop = 70\r\nWindowHeight = 420\r\nNicklistWidth = 90\r\n");
    EXPECT_EQ(theSettings.WindowLeft, 60);
    EXPECT_EQ(theSettings.WindowHeight, 420);
}

TEST_F(MainFrameTest, ExitClosesAnOpenQuestionFirst)
{
    ShowWithSize(240, 320);
    QSignalSpy exitRequested(m_frame.get(), &CMainFrame::ExitRequested);
    bool questionLeftOpen = false;
    // Ask() blocks in an event loop of its own, so the exit has to be started from a timer that
    // fires inside that loop.
    QTimer::singleShot(0, m_frame.get(), [&] {
        m_frame->OnExit();
        // Only reached with an open question if OnExit() left it there. It is closed here so that
        // the test fails instead of hanging.
        if (QWidget* open = QApplication::activeModalWidget()) {
            questionLeftOpen = true;
            open->close();
        }
    });
    const PromptAnswer answer =
        m_frame->Prompt().Ask(u"Accept?"_s, u"Tarvo"_s, PromptButtons::YesNo, PromptIcon::Question);
    EXPECT_FALSE(questionLeftOpen);
    // A question closed without a choice counts as No, so an exit never accepts anything.
    EXPECT_EQ(answer, PromptAnswer::No);
    EXPECT_EQ(exitRequested.count(), 1);
    EXPECT_NE(m_frame->ClientContainer(), nullptr);
}

TEST_F(MainFrameTest, ClosingTheWindowAsksForExit)
{
    ShowWithSize(240, 320);
    QSignalSpy exitRequested(m_frame.get(), &CMainFrame::ExitRequested);
    // close() gives false because the frame refuses the event. It only passes the wish on and
    // stays visible until ShutDown().
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(exitRequested.count(), 1);
    EXPECT_TRUE(m_frame->isVisible());
}

TEST(WebAddress, OnlyWebPagesAreOpened)
{
    struct SCase {
        const char* address;
        bool web;
    };
    const SCase cases[] = {
        {"https://tarvo-irc.org/", true},
        {"http://example.org/download?v=1", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsWebAddress(QUrl(QString::fromUtf8(c.address))), c.web) << c.address;
    // Goes through text and back, so the check covers the address as it would be read from a
    // string.
    EXPECT_TRUE(IsWebAddress(QUrl(kHomepageUrl.toString())));
}

} // namespace

namespace {

// The lag sits between the two buttons, narrow, and follows the session.
TEST_F(MainFrameTest, LagShowsBetweenMenuAndNextChan)
{
    ShowWithSize(240, 320);
    QLabel* lag = m_frame->LagLabel();
    ASSERT_NE(lag, nullptr);
    EXPECT_EQ(lag->text(), QString());
    QPushButton* menu = nullptr;
    // The menu button is found by its text, ampersand included; a change of the label must be made
    // here as well.
    for (QPushButton* button : m_frame->findChildren<QPushButton*>()) {
        if (button->text() == u"&Menu"_s)
            menu = button;
    }
    ASSERT_NE(menu, nullptr);

    // Sends the session list's own signal, so no connection and no real delay are needed.
    Q_EMIT L().LagChanged(u"Lag >45 s"_s);
    EXPECT_EQ(lag->text(), u"Lag >45 s"_s);
    // The row makes room for the whole text once laid out again.
    QTRY_VERIFY(lag->isVisible() &&
                lag->width() >= lag->fontMetrics().horizontalAdvance(lag->text()));
    const QRect shown = lag->geometry();
    // These positions are relative to the parent, so they can be compared only while the label and
    // both buttons share one.
    EXPECT_GE(shown.left(), menu->geometry().right());
    EXPECT_LE(shown.right(), m_frame->NextChanButton()->geometry().left());
    EXPECT_GT(menu->width(), shown.width());

    Q_EMIT L().LagChanged(QString());
    EXPECT_EQ(lag->text(), QString());
}

} // namespace
