/*
 * Checks when closing the main window hides it in the tray instead of asking to exit, and which
 * state the tray icon shows for unread activity. Make() builds a frame with a chosen setting and a
 * pretended desktop tray; the tests then drive it through window calls, tray actions and raw
 * server lines. theSettings and the program folder are global, so they are set up before a frame
 * exists.
 */
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "CTrayIcon.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A main window whose desktop has a tray or not, as the test says: the
// offscreen platform has none of its own.
class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }

    void TearDown() override
    {
        // The frame ends while its settings are still the ones it ran with; only then do the
        // defaults return.
        m_frame.reset();
        theSettings.ResetToDefaults();
    }

    // The setting must be written before the frame is constructed. A second call builds the new
    // frame before the old one is destroyed, and references from L() and Tray() then belong to the
    // old one.
    void Make(bool trayIcon, bool desktopHasTray)
    {
        theSettings.TrayIcon = trayIcon ? 1 : 0;
        m_frame =
            std::make_unique<CMainFrame>(nullptr, [desktopHasTray] { return desktopHasTray; });
        ASSERT_TRUE(m_frame->IsCreated());
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }

    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CTrayIcon& Tray() { return *m_frame->Tray(); }

    // Declared before m_frame and therefore destroyed after it, so the folder outlives the window.
    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(TrayIconTest, ClosingKeepsTarvoInTheTrayOnlyWhereThereIsOne)
{
    // Hiding takes both the setting and a desktop tray; the second and third cases each remove one
    // of the two.
    struct SCase {
        bool trayIcon;
        bool desktopHasTray;
        bool keepsRunning;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trayIcon << c.desktopHasTray);
        Make(c.trayIcon, c.desktopHasTray);
        QSignalSpy exit(m_frame.get(), &CMainFrame::ExitRequested);
        m_frame->close();
        EXPECT_EQ(exit.count(), c.keepsRunning ? 0 : 1);
        EXPECT_EQ(m_frame->isHidden(), c.keepsRunning);
        EXPECT_EQ(L().IsHiddenInTray(), c.keepsRunning);
        if (!c.keepsRunning)
            continue;
        Tray().ToggleWindow();
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_FALSE(L().IsHiddenInTray());
        Tray().ToggleWindow();
        EXPECT_TRUE(m_frame->isHidden());
        // Turned off while hidden: the window comes back rather than being lost.
        L().ExecuteCommand(u"/set TrayIcon 0"_s, false);
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_FALSE(Tray().IsInUse());
        m_frame->close();
        // The first close added nothing to the count, so 1 means that only this close, with the
        // tray icon off, asked to exit.
        EXPECT_EQ(exit.count(), 1);
    }
}

TEST_F(TrayIconTest, ShowsWhatWaitsInTheWindows)
{
    Make(true, true);
    CSession& session = L().First();
    CChatWindow* a = session.CreateChatWindow(ChatWindowKind::Channel, u"#a"_s);
    CChatWindow* b = session.CreateChatWindow(ChatWindowKind::Channel, u"#b"_s);
    // Neither channel may be the window on screen, or its activity would count as read.
    L().ShowWindow(session.StatusWindow());
    // The highest level among the windows decides, not their sum: 1 and 1 stay Quiet although they
    // add up to 2, while 2 and 3 give Mention.
    struct SCase {
        int a;
        int b;
        ETrayState state;
        QString toolTip;
    } cases[] = {
        {0, 0, ETrayState::Quiet, u"Tarvo"_s},
        {1, 1, ETrayState::Quiet, u"Tarvo"_s}, // joins and parts only
        {2, 1, ETrayState::NewMessages, u"Tarvo: new messages"_s},
        {2, 3, ETrayState::Mention, u"Tarvo: you were mentioned"_s},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.toolTip.toStdString() + std::to_string(c.a) + std::to_string(c.b));
        a->ClearActivity();
        b->ClearActivity();
        a->SetActivity(c.a);
        b->SetActivity(c.b);
        Tray().Refresh();
        EXPECT_EQ(Tray().State(), c.state);
        EXPECT_EQ(Tray().ToolTip(), c.toolTip);
    }
    // QIcon has no comparison of its own, so the rendered images are compared.
    EXPECT_NE(CTrayIcon::IconFor(ETrayState::Mention).pixmap(32).toImage(),
              CTrayIcon::IconFor(ETrayState::NewMessages).pixmap(32).toImage());

    // The window shown on screen is being read; hidden in the tray, it waits too.
    a->ClearActivity();
    b->ClearActivity();
    L().ShowWindow(a);
    a->SetActivity(CChatWindow::kMentionActivity);
    Tray().Refresh();
    EXPECT_EQ(Tray().State(), ETrayState::Quiet);
    Tray().HideWindow();
    // No Refresh() after HideWindow(): hiding must update the state by itself.
    EXPECT_EQ(Tray().State(), ETrayState::Mention);
}

// A mention in the channel that was shown when the window went to the tray.
TEST_F(TrayIconTest, MentionInTheShownWindowWaitsWhileHidden)
{
    Make(true, true);
    CSession& session = L().First();
    // The welcome line gives the session its nickname, so the JOIN below counts as its own and
    // opens the channel window, and the later line naming tarvouser is a mention.
    session.HandleServerLine(u":srv 001 tarvouser :Welcome"_s);
    session.HandleServerLine(u":tarvouser!t@h JOIN :#a"_s);
    CChatWindow* channel = session.FindChatWindow(u"#a"_s);
    ASSERT_NE(channel, nullptr);
    L().ShowWindow(channel);
    m_frame->close();
    ASSERT_TRUE(L().IsHiddenInTray());

    session.HandleServerLine(u":bob!b@h PRIVMSG #a :hi all"_s);
    Tray().Refresh();
    EXPECT_EQ(Tray().State(), ETrayState::NewMessages);
    session.HandleServerLine(u":bob!b@h PRIVMSG #a :tarvouser: are you there?"_s);
    // Unlike the plain message above, a mention must show without a call to Refresh().
    EXPECT_EQ(Tray().State(), ETrayState::Mention);

    Tray().ToggleWindow();
    session.HandleServerLine(u":bob!b@h PRIVMSG #a :welcome back"_s);
    // Back on screen with this channel shown, the earlier mention is read and the new message adds
    // no activity.
    EXPECT_EQ(channel->Activity(), 0);
}

TEST_F(TrayIconTest, ExitEndsTheProgramAsTheMenuDoes)
{
    Make(true, true);
    QSignalSpy exit(m_frame.get(), &CMainFrame::ExitRequested);
    EXPECT_EQ(Tray().ShowAction()->text(), u"&Hide Tarvo"_s);
    Tray().ShowAction()->trigger();
    EXPECT_TRUE(m_frame->isHidden());
    EXPECT_EQ(Tray().ShowAction()->text(), u"&Show Tarvo"_s);
    // The window is hidden and the tray in use, yet this action asks to exit where closing the
    // window would only hide it.
    Tray().ExitAction()->trigger();
    EXPECT_EQ(exit.count(), 1);
}

} // namespace
