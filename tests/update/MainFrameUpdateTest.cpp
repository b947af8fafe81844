#include "CClientContainer.h"
#include "CMainFrame.h"
#include "CRawServer.h"
#include "CSettings.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MainFrameUpdateCheck, QuietCheckAsksTheServerFromInsideTheSession)
{
    CTempFolder folder;
    theSettings.ResetToDefaults();
    SetProgramFolder(folder.Path());
    CRawServer server;
    qputenv("TARVO_UPDATE_SERVER", "127.0.0.1:" + QByteArray::number(server.Port()));
    std::atomic<bool> asked{false};
    std::thread peer([&] {
        const int fd = server.Accept(10000);
        if (fd < 0)
            return;
        char buffer[512];
        asked = ::recv(fd, buffer, sizeof buffer, 0) > 0;
        const QByteArray reply = "HTTP/1.1 200 OK\r\n\r\nversion=2000.01.01";
        ::send(fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
    });

    {
        CMainFrame frame;
        ASSERT_TRUE(frame.IsCreated());
        // Called with any widget of the session: it finds the main window.
        QuietUpdateCheck(&frame.ClientContainer()->ChannelBar());
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10000));
        // An older version is not told in the quiet form: no message box waits.
        QTest::qWait(200);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        frame.ShutDown();
    }
    peer.join();
    QuietUpdateCheck(nullptr);
    qunsetenv("TARVO_UPDATE_SERVER");
    theSettings.ResetToDefaults();
}

} // namespace
