#include "IrcTestClient.h"
#include "RealNetworkFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// A real network of today, started for each test, and a second raw client
// doing the other side.
class Ircv3MessagesTest : public Ircv3NetworkTest
{
protected:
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

// Every capability the program uses is taken from a network of today; a
// line refused there (a moderated channel) is shown in the window it was
// typed in, never as said.
TEST_F(Ircv3MessagesTest, RefusedLineShownWhereTyped)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(
        m_session->Caps().Acknowledged(),
        (QStringList{u"server-time"_s, u"away-notify"_s, u"account-notify"_s, u"extended-join"_s,
                     u"account-tag"_s, u"chghost"_s, u"setname"_s, u"invite-notify"_s,
                     u"echo-message"_s, u"batch"_s, u"cap-notify"_s, u"labeled-response"_s,
                     u"message-tags"_s}));
    CIrcTestClient op;
    ASSERT_TRUE(op.Connect(m_server.Port()));
    ASSERT_TRUE(op.Register("chanop"));
    op.SendLine("JOIN #quiet");
    op.SendLine("MODE #quiet +m");
    ASSERT_TRUE(op.WaitForCommand("MODE").has_value());

    m_sessions->ExecuteCommand(u"/join #quiet"_s, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#quiet"_s) != nullptr; }, kWaitMs));
    m_sessions->ExecuteCommand(u"not heard"_s, false);
    CChannelWindow* channel = ChannelWindow(u"#quiet"_s);
    const auto refusal = [&] {
        for (const QString& line : Texts(DebugText()))
            if (const qsizetype at = line.indexOf(u" 404 tarvouser #quiet :"_s); at > 0)
                return line.mid(at + 23);
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refusal().isEmpty(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Texts(channel).contains(refusal()); }, kWaitMs))
        << Texts(channel).join(u'\n').toStdString();
    EXPECT_TRUE(Texts(channel).filter(u"not heard"_s).isEmpty());
    EXPECT_FALSE(Texts(StatusText()).contains(refusal()));
}

// A module unloaded and loaded again while connected: the server withdraws
// its capability and offers it anew, and the session drops and takes it.
TEST_F(Ircv3MessagesTest, CapabilityWithdrawnAndOfferedAgain)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(m_session->Caps().IsAcknowledged(ECap::ChgHost));
    CIrcTestClient oper;
    ASSERT_TRUE(oper.Connect(m_server.Port()));
    ASSERT_TRUE(oper.Register("opera"));
    oper.SendLine("OPER " + m_server.OperName() + " " + m_server.OperPassword());
    ASSERT_TRUE(oper.WaitForCommand("381").has_value());

    oper.SendLine("UNLOADMODULE m_ircv3_chghost.so");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !m_session->Caps().IsAcknowledged(ECap::ChgHost); }, kWaitMs))
        << Texts(DebugText()).filter(u"CAP"_s).join(u'\n').toStdString();
    oper.SendLine("LOADMODULE m_ircv3_chghost.so");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_session->Caps().IsAcknowledged(ECap::ChgHost); }, kWaitMs))
        << Texts(DebugText()).filter(u"CAP"_s).join(u'\n').toStdString();
}

} // namespace
