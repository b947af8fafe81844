#include "CRawServer.h"
#include "SessionFixture.h"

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
            m_bar->Connect();
        else
            m_bar->ExecuteCommand(step.command, false);
        const int fd = server.Accept();
        ASSERT_GE(fd, 0);
        const QByteArray sent = ReadRegistration(fd);
        EXPECT_TRUE(sent.contains("NICK ")) << sent.toStdString();
        EXPECT_EQ(sent.contains("PASS hunter2\r\n"), step.sendsPassword) << sent.toStdString();
        EXPECT_EQ(sent.contains("PASS"), step.sendsPassword) << sent.toStdString();
    }
    m_bar->Disconnect();
}

} // namespace
