#include "CRawServer.h"
#include "SessionFixture.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a connection sent up to and including its USER line.
QByteArray ReadRegistration(int fd)
{
    QByteArray sent;
    char buffer[512];
    while (!sent.contains("USER ") || !sent.endsWith("\r\n")) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        sent.append(buffer, count);
    }
    return sent;
}

using ServerPasswordTest = SessionTest;

// The password saved with a server goes to that server only, its name
// compared ignoring case, never to one named with /server.
TEST_F(ServerPasswordTest, GoesOnlyToTheServerItWasSavedFor)
{
    CRawServer server;
    Start("Server = LocalHost\r\nServerPass = hunter2\r\nServerPort = " +
          QByteArray::number(server.Port()) + "\r\n");

    struct SStep {
        QString command; // empty: the menu's Connect
        bool sendsPassword;
    };
    const SStep steps[] = {
        {QString(), true},
        {u"/server 127.0.0.1 %1"_s.arg(server.Port()), false},
        {u"/server LOCALHOST %1"_s.arg(server.Port()), true},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        if (step.command.isEmpty())
            m_session->Connect();
        else
            m_sessions->ExecuteCommand(step.command, false);
        const int fd = server.Accept();
        ASSERT_GE(fd, 0);
        const QByteArray sent = ReadRegistration(fd);
        EXPECT_TRUE(sent.contains("NICK ")) << sent.toStdString();
        EXPECT_EQ(sent.contains("PASS hunter2\r\n"), step.sendsPassword) << sent.toStdString();
        EXPECT_EQ(sent.contains("PASS"), step.sendsPassword) << sent.toStdString();
    }
    m_session->Disconnect();
}

// Passwords entered with a TLS server never cross a plain connection, not
// even to that server: /server makes the connection plain, so neither PASS
// nor SASL PLAIN goes, and Status says why.
TEST_F(ServerPasswordTest, SecretsOfATlsServerNeverGoInTheClear)
{
    CRawServer server;
    Start("Server = localhost\r\nServerSecure = 1\r\nServerPass = hunter2\r\n"
          "SaslPassword = sesame\r\n");
    m_sessions->ExecuteCommand(u"/server localhost %1"_s.arg(server.Port()), false);
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    const QByteArray registration = ReadRegistration(fd);
    EXPECT_FALSE(registration.contains("PASS")) << registration.toStdString();
    const QByteArray offer = ":srv CAP * LS :sasl=PLAIN\r\n";
    ASSERT_EQ(::send(fd, offer.constData(), static_cast<std::size_t>(offer.size()), MSG_NOSIGNAL),
              offer.size());
    QByteArray sent;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            char buffer[512];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                sent.append(buffer, n);
            return sent.contains("CAP END\r\n");
        },
        20000));
    EXPECT_FALSE(sent.contains("sasl")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("AUTHENTICATE")) << sent.toStdString();
    const QStringList status = Texts(StatusText());
    EXPECT_TRUE(status.contains(u"SASL skipped: the connection is not encrypted"_s));
    EXPECT_TRUE(status.contains(u"Server password skipped: the connection is not encrypted"_s));
    m_session->Disconnect();

    // Options saved after the /server, for a colour: the passwords stay with
    // the server they were entered for, and the file says which.
    theSettings.BackgroundColor = MakeColor(1, 2, 3);
    theSettings.Save();
    EXPECT_EQ(theSettings.Server, u"localhost"_s);
    EXPECT_EQ(theSettings.ServerSecure, 0);
    EXPECT_EQ(theSettings.PasswordUse(u"localhost"_s, false),
              CSettings::EPasswordUse::NotEncrypted);
    EXPECT_TRUE(m_folder.Read(u"Tarvo.ini"_s).contains("PasswordServer = ircs://localhost\r\n"));
}

} // namespace
