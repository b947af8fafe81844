/*
 * Runs one session on a real IRC server, with raw clients as the other users, and checks what it
 * records about a fellow channel member in MemberStates and what it prints in the channel window.
 * Changes made while both are in the channel reach the session as messages from the server; what
 * happened before its join has to come from a WHO query. The tests wait for a numeric, a window
 * line or a changed state between steps, since separate connections have no fixed order among
 * themselves.
 */
#include "IrcTestClient.h"
#include "RealNetworkFixture.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 10000;

// A real network with the IRCv3 modules, started for each test.
class Ircv3MembersTest : public Ircv3NetworkTest
{
protected:
    QString ChannelLines() const
    {
        const CChannelWindow* channel = ChannelWindow(u"#a"_s);
        return channel ? Texts(channel).join(u'\n') : QString();
    }
};

// Another user of a shared channel goes away and back, gets a new host and a
// new real name, and invites a third: the session follows each.
TEST_F(Ircv3MembersTest, FollowsAnotherMember)
{
    Start();
    // Start() gets no ini text here, so the address goes straight into theSettings, before Connect
    // uses it.
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = m_server.Port();
    m_session->Connect();
    const auto welcomed = [&] {
        return Texts(DebugText()).join(u'\n').contains(u" 001 tarvouser "_s);
    };
    ASSERT_TRUE(QTest::qWaitFor(welcomed, 20000));
    for (const char* cap :
         {"away-notify", "account-notify", "extended-join", "chghost", "setname", "invite-notify"})
        EXPECT_TRUE(m_session->Caps().Acknowledged().contains(QString::fromLatin1(cap))) << cap;
    m_session->SendLine(u"JOIN #a"_s);
    // The window must exist before the other client joins: only a member is told of the JOIN, and
    // being first also makes the session the channel's operator, which the MODE further down
    // needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChannelWindow(u"#a"_s) != nullptr; }, kWaitMs));

    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(m_server.Port()));
    ASSERT_TRUE(other.Register("other"));
    other.SendLine("JOIN #a");
    // extended-join: no account, the real name the client registered with.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_session->MemberStates().Find(u"other"_s); }, kWaitMs))
        << ChannelLines().toStdString();
    EXPECT_EQ(m_session->MemberStates().Find(u"other"_s)->account, QString());
    EXPECT_TRUE(ChannelLines().contains(u"* other ("_s)) << ChannelLines().toStdString();

    // Looked up afresh on each call, with null checked first, so no pointer into MemberStates is
    // held while the event loop may change it.
    const auto state = [&] { return m_session->MemberStates().Find(u"other"_s); };
    other.SendLine("AWAY :lunch");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() && state()->away; }, kWaitMs));
    other.SendLine("AWAY");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() && !state()->away; }, kWaitMs));

    other.SendLine("OPER " + m_server.OperName() + ' ' + m_server.OperPassword());
    // 381 confirms the operator rights that CHGHOST needs.
    ASSERT_TRUE(other.WaitForCommand("381").has_value());
    other.SendLine("CHGHOST other new.host.test");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ChannelLines().contains(u"@new.host.test"_s); }, kWaitMs))
        << ChannelLines().toStdString();
    EXPECT_TRUE(
        ChannelLines().contains(QRegularExpression(u"\\* other is now \\S+@new.host.test"_s)));
    // Without chghost a server may show a new host as a quit and a rejoin; here no such quit may
    // appear.
    EXPECT_FALSE(ChannelLines().contains(u"other ("_s + u"has quit"_s));
    other.SendLine("SETNAME :Other Person");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() && state()->realName == u"Other Person"_s; },
                                kWaitMs));

    CIrcTestClient third;
    ASSERT_TRUE(third.Connect(m_server.Port()));
    ASSERT_TRUE(third.Register("third"));
    // Inviting takes the channel's operator.
    m_session->SendLine(u"MODE #a +o other"_s);
    ASSERT_TRUE(other.WaitForCommand("MODE").has_value());
    other.SendLine("INVITE third #a");
    ASSERT_TRUE(third.WaitForCommand("INVITE").has_value());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ChannelLines().contains(u"* other invited third to #a"_s); }, kWaitMs))
        << ChannelLines().toStdString();
    m_session->Disconnect();
}

// Away before the session came: known right after joining, asked quietly.
TEST_F(Ircv3MembersTest, MemberAwayBeforeTheJoinIsKnown)
{
    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(m_server.Port()));
    ASSERT_TRUE(other.Register("other"));
    other.SendLine("JOIN #a");
    ASSERT_TRUE(other.WaitForCommand("366").has_value());
    other.SendLine("AWAY :lunch");
    // 306 confirms the away state before the session even starts, so no away-notify can have told
    // it.
    ASSERT_TRUE(other.WaitForCommand("306").has_value());

    Start();
    theSettings.Server = u"127.0.0.1"_s;
    theSettings.ServerPort = m_server.Port();
    m_session->Connect();
    const auto debug = [&] { return Texts(DebugText()).join(u'\n'); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug().contains(u" 001 tarvouser "_s); }, 20000));
    m_session->SendLine(u"JOIN #a"_s);
    // 315 ends the WHO reply, so the member's state is complete when it is read below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug().contains(u" 315 tarvouser #a "_s); }, kWaitMs))
        << debug().toStdString();
    const SMemberState* state = m_session->MemberStates().Find(u"other"_s);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->away);
    EXPECT_EQ(state->account, QString());
    // The WHOX form asks for nick, flags and account in one query; the flags carry the away mark.
    EXPECT_TRUE(debug().contains(u"WHO #a %tnfa,152"_s));
    EXPECT_FALSE(Texts(StatusText()).join(u'\n').contains(u"End of /WHO"_s));
    m_session->Disconnect();
}

} // namespace
