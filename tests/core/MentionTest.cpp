/*
 * Feeds raw server lines to a session and checks what each one leaves behind: a level on its
 * window, a colour on that window's button and, for mentions, a desktop notification. Tests call
 * Welcome first, which joins #a and leaves Status on screen, so that talk in #a reaches a window
 * behind. ActivityAfter then measures one line by itself, while the recording notifier collects
 * what would have gone to the desktop. Time for the notification limits comes from m_now, which
 * stands still until a test moves it.
 */
#include "SessionFixture.h"

#include "CChannelWindow.h"
#include "CRawServer.h"
#include "IDesktopNotifier.h"
#include "TextRender.h"

#include <QLineEdit>
#include <QTest>

#include <array>
#include <chrono>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The button colour expected at level 2, channel talk that does not name the user.
constexpr std::int32_t kRed = MakeColor(255, 0, 0);

// Keeps notifications in the order they came, so a test can count them and look into each one;
// nothing reaches the real desktop.
class CRecordingNotifier : public IDesktopNotifier
{
public:
    void Notify(const QString& group, const QString& title, const QString& body) override
    {
        calls.push_back({group, title, body});
    }

    // Each call: group, title, body.
    std::vector<std::array<QString, 3>> calls;
};

// A session welcomed as "tarvouser" in channel #a, with Status shown and a
// half typed input line, so that windows opened by the server stay behind.
class MentionTest : public SessionTest
{
protected:
    // The input line gets its text before the JOIN, because a window opened by the server takes
    // the screen when that line is empty. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void Welcome(const QString& nick = u"tarvouser"_s)
    {
        Start();
        m_container->SetInputLine(&m_input);
        m_input.setText(u"half typed"_s);
        // The session list asks this function for the time, so adding seconds to m_now in a test
        // is enough to let an interval pass.
        m_sessions->SetDesktopNotifier(&m_notifier, [this] { return m_now; });
        m_session->HandleServerLine(u":srv 001 "_s + nick + u" :Welcome"_s);
        m_session->HandleServerLine(u':' + nick + u"!t@h JOIN :#a"_s);
        ASSERT_NE(Channel(), nullptr);
        // Index 1 is Status, behind Debug at 0.
        m_sessions->ActivateWindow(1);
    }

    CChannelWindow* Channel() const { return ChannelWindow(u"#a"_s); }

    // Buttons and windows are numbered differently, as Debug has no button, so each button is
    // asked for its window. An unknown name fails the test but still returns 0, and the caller
    // goes on with the first button.
    int ButtonOf(const QString& name) const
    {
        for (int button = 0; button < m_bar->ButtonCount(); ++button) {
            if (m_sessions->Windows().GetAt(m_bar->ButtonWindowIndex(button))->Name() == name)
                return button;
        }
        ADD_FAILURE() << "no button for " << name.toStdString();
        return 0;
    }

    // The window's level after that line, from nothing new.
    int ActivityAfter(const QString& window, const QString& line)
    {
        // Levels only rise, so an older, higher one would hide what this line does. The window
        // must exist already: this lookup is not checked. The one after the line is, and -1 stands
        // for a window that has gone.
        m_session->FindChatWindow(window)->ClearActivity();
        m_session->HandleServerLine(line);
        const CChatWindow* found = m_session->FindChatWindow(window);
        return found ? found->Activity() : -1;
    }

    QLineEdit m_input;
    CRecordingNotifier m_notifier;
    std::chrono::steady_clock::time_point m_now{};
};

// Level 3 is a mention, 2 ordinary talk, 1 an action or notice. The nick counts in any case but
// only as a whole word, so "tarvousers" stays at 2. A notice naming the user stays at 1, and the
// user's own line at 2.
TEST_F(MentionTest, ChannelLinesNamingTheUserAreMentions)
{
    Welcome();
    const struct {
        QString line;
        int level;
    } cases[] = {
        {u":bob!b@h PRIVMSG #a :hi tarvouser, there?"_s, 3},
        {u":bob!b@h PRIVMSG #a :TARVOUSER: look"_s, 3},
        {u":bob!b@h PRIVMSG #a :\x01"
         "ACTION pokes tarvouser\x01"_s,
         3},
        {u":bob!b@h PRIVMSG #a :hi all"_s, 2},
        {u":bob!b@h PRIVMSG #a :hi tarvousers"_s, 2},
        {u":bob!b@h PRIVMSG #a :\x01"
         "ACTION waves\x01"_s,
         1},
        {u":bob!b@h NOTICE #a :tarvouser: notices are no mention"_s, 1},
        // Our own line echoed back.
        {u":tarvouser!t@h PRIVMSG #a :tarvouser was here"_s, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityAfter(u"#a"_s, c.line), c.level) << c.line.toStdString();
}

TEST_F(MentionTest, MentionIsDrawnAsBeforeAndColoursTheButton)
{
    Welcome();
    // Set here so that the button is seen to follow the setting.
    theSettings.HighlightColor = MakeColor(0, 160, 0);
    const int button = ButtonOf(u"#a"_s);
    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :hi all"_s);
    EXPECT_EQ(m_bar->ButtonLabelColour(button), kRed);

    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :hi tarvouser"_s);
    // The mention shows on the button only: the line itself keeps the plain text and the
    // foreground colour.
    const CLineBuffer& lines = Channel()->TextView()->Lines();
    EXPECT_EQ(lines.Text(lines.Count() - 1), u"<bob> hi tarvouser"_s);
    EXPECT_EQ(lines.Colour(lines.Count() - 1), theSettings.ForegroundColor);
    EXPECT_EQ(Channel()->Activity(), 3);
    EXPECT_EQ(m_bar->ButtonLabelColour(button), MakeColor(0, 160, 0));
    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :hi all"_s); // levels only rise
    EXPECT_EQ(m_bar->ButtonLabelColour(button), MakeColor(0, 160, 0));

    // The shown window is never marked.
    m_sessions->ActivateWindow(m_sessions->Windows().IndexOf(Channel()));
    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :tarvouser again"_s);
    EXPECT_EQ(Channel()->Activity(), 0);
    EXPECT_EQ(m_bar->ButtonLabelColour(button), MakeColor(0, 0, 0));
}

// In a query the nick need not appear: "psst" gives 3, and so does an action, which in a channel
// would give 1.
TEST_F(MentionTest, PrivateLinesAreMentions)
{
    Welcome();
    m_session->HandleServerLine(u":bob!b@h PRIVMSG tarvouser :psst"_s);
    ASSERT_NE(m_session->FindChatWindow(u"bob"_s), nullptr);
    EXPECT_NE(ShownName(), u"bob"_s);
    EXPECT_EQ(m_session->FindChatWindow(u"bob"_s)->Activity(), 3);
    EXPECT_EQ(m_bar->ButtonLabelColour(ButtonOf(u"bob"_s)), theSettings.HighlightColor);
    EXPECT_EQ(ActivityAfter(u"bob"_s, u":bob!b@h PRIVMSG tarvouser :\x01"
                                      "ACTION waves\x01"_s),
              3);
}

// Under rfc1459 the brackets [ ] and { } are the same letters in two cases, so {TARVO} names
// [tarvo]; under ascii only A to Z fold. The two checks mirror each other, hence 5 - level: with
// rfc1459 the other's line gives 3 and the own echo 2, with ascii 2 and 3.
TEST_F(MentionTest, CaseMappingDecidesWhichNicksAreTheSame)
{
    const struct {
        QString isupport; // none: the server names no mapping
        int level;
    } cases[] = {
        {QString(), 3},
        {u"CASEMAPPING=rfc1459"_s, 3},
        {u"CASEMAPPING=ascii"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isupport.toStdString());
        Welcome(u"[tarvo]"_s);
        if (!c.isupport.isEmpty())
            m_session->HandleServerLine(u":srv 005 [tarvo] "_s + c.isupport + u" :are supported"_s);
        EXPECT_EQ(ActivityAfter(u"#a"_s, u":bob!b@h PRIVMSG #a :hey {TARVO}"_s), c.level);
        // Under ascii our own echo with the other brackets is someone else.
        EXPECT_EQ(ActivityAfter(u"#a"_s, u":{tarvo}!t@h PRIVMSG #a :[tarvo]"_s), 5 - c.level);
        // Welcome starts a session of its own for each case, so this one has to end first.
        Stop();
    }
}

// A mapping belongs to one connection. The ascii rule learned from the first server gives level 2,
// and after the next attempt the same line must give 3 again.
TEST_F(MentionTest, NewConnectionFoldsAsRfc1459UntilTold)
{
    Welcome(u"[tarvo]"_s);
    m_session->HandleServerLine(u":srv 005 [tarvo] CASEMAPPING=ascii :are supported"_s);
    ASSERT_EQ(ActivityAfter(u"#a"_s, u":bob!b@h PRIVMSG #a :hey {TARVO}"_s), 2);

    // Bound but not listening: the attempt is refused, and stopped at once.
    const int refused = CRawServer::BindLoopback(AF_INET, 0);
    // Port 0 lets the system pick a free port, and the socket stays open until the attempt is over
    // so that nothing else can take it.
    ASSERT_GE(refused, 0);
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = CRawServer::PortOf(refused);
    theSettings.RejoinOnConnect = 1; // keeps #a
    m_session->Connect();
    m_session->Disconnect();
    ::close(refused);
    EXPECT_EQ(ActivityAfter(u"#a"_s, u":bob!b@h PRIVMSG #a :hey {TARVO}"_s), 3);
}

TEST_F(MentionTest, MentionNotifiesTheDesktopWhileTheProgramIsNotActive)
{
    Welcome();
    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :hi all"_s);
    EXPECT_TRUE(m_notifier.calls.empty());
    // Bold, colour and reset codes must be gone from the body, and the colour's digits "4,2" with
    // them.
    m_session->HandleServerLine(u":bob!b@h PRIVMSG #a :\x02tarvouser\x02: \x03"
                                "4,2look\x0f here"_s);
    ASSERT_EQ(m_notifier.calls.size(), 1u);
    EXPECT_EQ(m_notifier.calls[0][0], u"#a"_s);
    EXPECT_TRUE(m_notifier.calls[0][1].contains(u"bob"_s));
    EXPECT_TRUE(m_notifier.calls[0][1].contains(u"#a"_s));
    EXPECT_EQ(m_notifier.calls[0][2], u"tarvouser: look here"_s);

    m_session->HandleServerLine(u":carol!c@h PRIVMSG tarvouser :"_s + QString(500, u'x'));
    ASSERT_EQ(m_notifier.calls.size(), 2u);
    EXPECT_EQ(m_notifier.calls[1][0], u"carol"_s);
    EXPECT_TRUE(m_notifier.calls[1][1].contains(u"carol"_s));
    // The 500 letters are cut, so a long message cannot fill the desktop.
    EXPECT_LE(m_notifier.calls[1][2].size(), 201);
}

// With several networks a mention and each Debug line say which network
// they come from; the same channel on two networks is two windows.
TEST_F(MentionTest, WithSeveralNetworksMentionsAndDebugNameTheNetwork)
{
    Welcome();
    auto settings = std::make_unique<CSettings>(theSettings);
    // The new session owns its copy of the settings.
    CSession* oftc = m_sessions->AddNetwork(u"oftc"_s, std::move(settings));
    ASSERT_NE(oftc, nullptr);
    oftc->HandleServerLine(u":tarvouser!t@h JOIN :#a"_s);
    ASSERT_NE(oftc->FindChannelWindow(u"#a"_s), m_session->FindChannelWindow(u"#a"_s));
    EXPECT_TRUE(Texts(DebugText()).contains(u"[oftc] [<<] :tarvouser!t@h JOIN :#a"_s));

    oftc->HandleServerLine(u":bob!b@h PRIVMSG #a :tarvouser: here"_s);
    m_session->HandleServerLine(u":carol!c@h PRIVMSG #a :tarvouser: there"_s);
    ASSERT_EQ(m_notifier.calls.size(), 2u);
    EXPECT_EQ(m_notifier.calls[0][1], u"bob in #a (oftc)"_s);
    EXPECT_EQ(m_notifier.calls[1][1], u"carol in #a (irc.libera.chat)"_s);
    // Both windows are called #a, so the group must tell the networks apart as well.
    EXPECT_NE(m_notifier.calls[0][0], m_notifier.calls[1][0]);
    EXPECT_EQ(oftc->FindChatWindow(u"#a"_s)->Activity(), 3);
}

// The desktop shows what the server sent as text only: a sender or window
// name may not turn the title around or carry controls, nor may the body.
TEST_F(MentionTest, NotificationHoldsNoControlOrDirectionCharacter)
{
    Welcome();
    // The name holds a right-to-left override and a control character, the text an isolate, a
    // control and a direction mark. They are taken out with no blank left in their place.
    m_session->HandleServerLine(
        u":ev\u202eil\u0085!e@h PRIVMSG tarvouser :a\u2066b\u009bc\u200fd"_s);
    // Moves past the interval, so that the limit on notifications cannot hold back the second one.
    m_now += std::chrono::seconds(10);
    m_session->HandleServerLine(u":x\u2067y!e@h PRIVMSG #a :tarvouser: hi"_s);
    ASSERT_EQ(m_notifier.calls.size(), 2u);
    EXPECT_EQ(m_notifier.calls[0][1], u"evil"_s);
    EXPECT_EQ(m_notifier.calls[0][2], u"abcd"_s);
    EXPECT_EQ(m_notifier.calls[1][1], u"xy in #a"_s);
}

TEST_F(MentionTest, NoNotificationWhenSwitchedOffOrWatched)
{
    Welcome();
    theSettings.Notifications = 0;
    m_session->HandleServerLine(u":bob!b@h PRIVMSG tarvouser :psst"_s);
    EXPECT_TRUE(m_notifier.calls.empty());
    // Switching notifications off does not touch the window's own mark.
    EXPECT_EQ(m_session->FindChatWindow(u"bob"_s)->Activity(), 3);

    theSettings.Notifications = 1;
    m_container->show();
    m_container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_container.get()));
    // Carol's window opens behind the shown one, yet an active program is enough to keep the
    // desktop quiet.
    m_session->HandleServerLine(u":carol!c@h PRIVMSG tarvouser :psst"_s);
    EXPECT_TRUE(m_notifier.calls.empty());
}

// Two limits work together while the clock stands still. One window notifies once, however many
// lines it gets: 10000 from bob make 1. All windows together stop at 3, so 40 further senders add
// only 2. Five seconds later bob may notify again, once for 100 lines, which makes 4.
TEST_F(MentionTest, FloodMakesFewNotifications)
{
    Welcome();
    for (int i = 0; i < 10000; ++i)
        m_session->HandleServerLine(u":bob!b@h PRIVMSG tarvouser :spam %1"_s.arg(i));
    EXPECT_EQ(m_notifier.calls.size(), 1u);

    // Many senders: a few windows, then nothing until the interval is over.
    for (int i = 0; i < 40; ++i)
        m_session->HandleServerLine(u":bot%1!b@h PRIVMSG tarvouser :spam"_s.arg(i));
    EXPECT_EQ(m_notifier.calls.size(), 3u);

    m_now += std::chrono::seconds(5);
    for (int i = 0; i < 100; ++i)
        m_session->HandleServerLine(u":bob!b@h PRIVMSG tarvouser :more spam"_s);
    ASSERT_EQ(m_notifier.calls.size(), 4u);
    EXPECT_EQ(m_notifier.calls[3][0], u"bob"_s);
}

} // namespace
