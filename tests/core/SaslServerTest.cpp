#include "IrcTestClient.h"
#include "RealNetworkFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A real network with services, started for each test.
class SaslServerTest : public RealNetworkTest
{
protected:
};

// The network the SASL tests log in to: a raw client authenticates with
// PLAIN, a wrong password is refused, and registration goes on either way.
TEST_F(SaslServerTest, PlainLoginSucceedsOnlyWithThePassword)
{
    const CSaslServer& server = m_server;

    struct SCase {
        QByteArray password;
        QByteArray numeric;
    };
    const SCase cases[] = {{server.Password(), "903"}, {"not-" + server.Password(), "904"}};
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.numeric.toStdString());
        CIrcTestClient client;
        ASSERT_TRUE(client.Connect(server.Port()));
        client.SendLine("CAP LS 302");
        const auto list = client.WaitForCommand("CAP");
        ASSERT_TRUE(list.has_value());
        EXPECT_TRUE(list->contains(" sasl")) << list->toStdString();

        client.SendLine("CAP REQ :sasl");
        const auto ack = client.WaitForCommand("CAP");
        ASSERT_TRUE(ack.has_value());
        EXPECT_TRUE(ack->contains(" ACK :sasl")) << ack->toStdString();

        client.SendLine("AUTHENTICATE PLAIN");
        const auto go = client.WaitForCommand("AUTHENTICATE");
        ASSERT_TRUE(go.has_value());
        EXPECT_TRUE(go->endsWith(" +") || go->endsWith(" :+")) << go->toStdString();

        const QByteArray payload =
            server.Account() + '\0' + server.Account() + '\0' + test.password;
        client.SendLine("AUTHENTICATE " + payload.toBase64());
        const auto outcome = client.WaitForLine([](const QByteArray& line) {
            const QByteArray command = CIrcTestClient::CommandOf(line);
            return command == "903" || command == "904";
        });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(CIrcTestClient::CommandOf(*outcome), test.numeric) << outcome->toStdString();

        client.SendLine("CAP END");
        ASSERT_TRUE(client.Register("saslclient"));
        bool loggedIn = false;
        for (const QByteArray& line : client.Received())
            loggedIn = loggedIn || (CIrcTestClient::CommandOf(line) == "900" &&
                                    line.contains(" " + server.Account() + " :"));
        EXPECT_EQ(loggedIn, test.numeric == "903");
    }
}

// The whole session against the real network: with the saved password the
// user is logged in to the account before the welcome; with a wrong one the
// server's refusal is shown and registration goes on without the account.
TEST_F(SaslServerTest, SessionLogsInWithThePasswordAndGoesOnWithoutIt)
{
    const CSaslServer& server = m_server;

    struct SCase {
        QString password;
        QString shown;
    };
    const QString right = QString::fromLatin1(server.Password());
    const SCase cases[] = {
        {right, u"You are now logged in as "_s + QString::fromLatin1(server.Account())},
        {u"not-"_s + right, u"SASL authentication failed"_s}};
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.shown.toStdString());
        Start();
        theSettings.Server = u"127.0.0.1"_s;
        theSettings.PasswordServer = u"irc://127.0.0.1"_s;
        theSettings.ServerPort = server.Port();
        theSettings.SaslUser = QString::fromLatin1(server.Account());
        theSettings.SaslPassword = test.password;
        m_session->Connect();
        const auto welcomed = [&] {
            return Texts(DebugText()).join(u'\n').contains(u" 001 tarvouser "_s);
        };
        ASSERT_TRUE(QTest::qWaitFor(welcomed, 20000));
        const QString status = Texts(StatusText()).join(u'\n');
        EXPECT_TRUE(status.contains(test.shown)) << status.toStdString();
        const QString debug = Texts(DebugText()).join(u'\n');
        EXPECT_FALSE(debug.contains(test.password));
        EXPECT_TRUE(debug.contains(u"[>>] CAP END"_s));
        m_session->Disconnect();
        Stop();
    }
}

} // namespace
