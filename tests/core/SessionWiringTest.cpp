#include "SessionFixture.h"
#include "CChannelWindow.h"
#include "CRawServer.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// The real session with its events script, in a container of handheld size
// with its own program folder. Own nick "tarvouser".
class SessionWiringTest : public SessionTest
{
protected:
    void Start(const QByteArray& events)
    {
        m_folder.Write(u"Tarvo_events.ini"_s, events);
        SessionTest::Start();
    }

    QStringList ChannelLines(const QString& name) const
    {
        const CChannelWindow* channel = ChannelWindow(name);
        return channel ? Texts(channel->TextView()) : QStringList();
    }

    // Reads what the peer receives until it holds needle.
    static bool WaitForReceived(int peer, QByteArray* received, const QByteArray& needle)
    {
        return QTest::qWaitFor(
            [&] {
                char buffer[1024];
                const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    received->append(buffer, n);
                return received->contains(needle);
            },
            kWaitMs);
    }

    static void Send(int peer, const QByteArray& line)
    {
        ASSERT_EQ(::send(peer, line.constData(), line.size(), MSG_NOSIGNAL), line.size());
    }
};

TEST_F(SessionWiringTest, ScriptRunsAfterTheWelcomeAndEachOwnJoin)
{
    Start("/hallo\r\n[Connect]\r\n/hallo\r\n/join #a\r\n[Join]\r\nhello ; greet\r\n");
    const qsizetype before = Texts(StatusText()).size();
    m_session->HandleServerLine(u":srv 001 tarvouser :Welcome to IRC"_s);
    EXPECT_EQ(Texts(StatusText()).mid(before),
              (QStringList{u"Welcome to IRC"_s, u"was?"_s, u"Not connected!"_s}));

    // A new channel window is shown at once, so its plain text goes there.
    m_session->HandleServerLine(u":tarvouser!t@h JOIN :#a"_s);
    EXPECT_EQ(ShownName(), u"#a"_s);
    const QStringList joined = ChannelLines(u"#a"_s);
    ASSERT_FALSE(joined.isEmpty());
    EXPECT_EQ(joined.last(), u"<tarvouser> hello"_s);

    // On a rejoin it goes to whichever window is shown: Status drops it.
    m_sessions->ActivateWindow(1);
    m_session->HandleServerLine(u":tarvouser!t@h JOIN :#a"_s);
    EXPECT_EQ(ChannelLines(u"#a"_s), joined + QStringList{u"Rejoined channel."_s});
    EXPECT_EQ(Texts(StatusText()).mid(before).count(u"<tarvouser> hello"_s), 0);
}

TEST_F(SessionWiringTest, TypedLinesReachTheServer)
{
    Start("[Connect]\n/join #a\n[Join]\n/mode +v tarvouser\n");
    CRawServer server;
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = server.Port();
    m_session->Connect();
    int peer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (peer = server.Accept(10)) >= 0; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_session->IsConnected(); }, kWaitMs));

    QByteArray received;
    Send(peer, ":srv 001 tarvouser :Welcome\r\n");
    EXPECT_TRUE(WaitForReceived(peer, &received, "\r\nJOIN #a\r\n"));
    // The new channel is shown, so "+v" goes to it.
    Send(peer, ":tarvouser!t@h JOIN :#a\r\n");
    EXPECT_TRUE(WaitForReceived(peer, &received, "\r\nMODE #a +v tarvouser\r\n"));

    // An empty notify name is one more space in the keep-alive.
    m_sessions->ExecuteCommand(u"/notify alice"_s, false);
    m_sessions->ExecuteCommand(u"/notify"_s, false);
    m_session->SendKeepAlive();
    EXPECT_TRUE(WaitForReceived(peer, &received, "\r\nISON alice  \r\n"));
    m_sessions->ExecuteCommand(u"/unnotify ALICE"_s, false);
    m_session->SendKeepAlive();
    EXPECT_TRUE(WaitForReceived(peer, &received, "\r\nISON  \r\n"));

    m_sessions->ExecuteCommand(u"hi all"_s, false);
    EXPECT_TRUE(WaitForReceived(peer, &received, "\r\nPRIVMSG #a :hi all\r\n"));
    EXPECT_EQ(ChannelLines(u"#a"_s).last(), u"<tarvouser> hi all"_s);
}

TEST_F(SessionWiringTest, CommandsOnTheSessionItself)
{
    Start(QByteArray());
    m_bar->setGeometry(0, 320 - theSettings.ChannelBarHeight, 240, theSettings.ChannelBarHeight);
    m_session->HandleServerLine(u":tarvouser!t@h JOIN :#a"_s);
    CChannelWindow* channel = ChannelWindow(u"#a"_s);
    ASSERT_NE(channel, nullptr);

    // Above what a long nick widens the list to in this narrow window.
    m_sessions->ExecuteCommand(u"/set NicklistWidth 120"_s, false);
    EXPECT_EQ(channel->TextView()->width(), channel->width() - 120);

    const int buttons = m_bar->ButtonCount();
    m_sessions->ExecuteCommand(u"/debug"_s, false);
    EXPECT_EQ(m_bar->ButtonCount(), buttons + 1);
    m_sessions->ExecuteCommand(u"/debug"_s, false);
    EXPECT_EQ(m_bar->ButtonCount(), buttons);

    m_sessions->ExecuteCommand(u"/wintitle Tarvo at  work"_s, false);
    EXPECT_EQ(m_container->windowTitle(), u"Tarvo at  work"_s);

    m_sessions->ExecuteCommand(u"/q Bob"_s, false);
    EXPECT_EQ(ShownName(), u"Bob"_s);
    EXPECT_EQ(m_session->FindChatWindow(u"bob"_s)->Kind(), ChatWindowKind::Query);
}

} // namespace
