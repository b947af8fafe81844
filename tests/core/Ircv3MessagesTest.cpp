#include "IrcTestClient.h"
#include "SaslServer.h"
#include "SessionFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// A real network of today, started for each test, and a second raw client
// doing the other side.
class Ircv3MessagesTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        const QString missing = CSaslServer::Missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(m_server.Start()) << m_server.Error().toStdString();
    }

    // The session, with that notify list, welcomed by the network.
    void Connect(const QByteArray& notify = {})
    {
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_server.Port()) +
              "\r\nNotifyList = " + notify + "\r\n");
        m_session->Connect();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Texts(DebugText()).join(u'\n').contains(u" 001 tarvouser "_s); },
            kWaitMs));
    }

    bool StatusShows(const QString& text)
    {
        return QTest::qWaitFor([&] { return Texts(StatusText()).contains(text); }, kWaitMs);
    }

    CSaslServer m_server{CSaslServer::EModules::Ircv3};
};

// The own line comes back from the server and is shown once; the other
// user gets it once.
TEST_F(Ircv3MessagesTest, EchoedMessageShownOnce)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(m_server.Port()));
    ASSERT_TRUE(other.Register("other"));
    other.SendLine("JOIN #echo");
    ASSERT_TRUE(other.WaitForCommand("366").has_value());

    m_sessions->ExecuteCommand(u"/join #echo"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#echo"_s) != nullptr; }, kWaitMs));
    EXPECT_TRUE(m_session->Caps().Acknowledged().contains(u"echo-message"_s));
    ASSERT_EQ(ShownName(), u"#echo"_s);
    m_sessions->ExecuteCommand(u"said once"_s, false);
    ASSERT_TRUE(other
                    .WaitForLine([](const QByteArray& line) {
                        return line.contains(" PRIVMSG #echo :said once");
                    })
                    .has_value());
    CChannelWindow* channel = ChannelWindow(u"#echo"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Texts(channel).contains(u"<tarvouser> said once"_s); },
                                kWaitMs));

    // A line after it, so that a second copy would have arrived by then.
    other.SendLine("PRIVMSG #echo :marker");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Texts(channel).contains(u"<other> marker"_s); }, kWaitMs));
    EXPECT_EQ(Texts(channel).filter(u"said once"_s).size(), 1);
}

// A MONITORed nick coming online and going offline is told by the server.
TEST_F(Ircv3MessagesTest, MonitoredNickComesAndGoes)
{
    ASSERT_NO_FATAL_FAILURE(Connect("watched"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Texts(DebugText()).join(u'\n').contains(u"[>>] MONITOR + watched"_s); },
        kWaitMs))
        << Texts(DebugText()).filter(u"MONITOR"_s).join(u'\n').toStdString();

    CIrcTestClient watched;
    ASSERT_TRUE(watched.Connect(m_server.Port()));
    ASSERT_TRUE(watched.Register("watched"));
    EXPECT_TRUE(StatusShows(u"* watched has connected IRC"_s));
    watched.SendLine("QUIT :bye");
    EXPECT_TRUE(StatusShows(u"* watched has left IRC"_s));
}

} // namespace
