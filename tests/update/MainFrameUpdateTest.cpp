#include "CClientContainer.h"
#include "CMainFrame.h"
#include "CSessionList.h"
#include "CRawServer.h"
#include "CSettings.h"
#include "CUpdateCheck.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// An update server on 127.0.0.1 that tells every connection of an older
// version, and counts the requests it was asked.
class COlderVersionServer
{
public:
    COlderVersionServer() : m_thread([this] { Serve(); })
    {
        qputenv("TARVO_UPDATE_SERVER", "127.0.0.1:" + QByteArray::number(m_server.Port()));
    }
    ~COlderVersionServer()
    {
        m_stop = true;
        m_thread.join();
        qunsetenv("TARVO_UPDATE_SERVER");
    }

    int Requests() const { return m_requests.load(); }

private:
    void Serve()
    {
        while (!m_stop) {
            const int fd = m_server.Accept(50);
            if (fd < 0)
                continue;
            char buffer[512];
            if (::recv(fd, buffer, sizeof buffer, 0) > 0)
                ++m_requests;
            const QByteArray reply = "HTTP/1.1 200 OK\r\n\r\nversion=2000.01.01";
            ::send(fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
            m_server.Drop(fd);
        }
    }

    CRawServer m_server;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

// Closes every message box as it opens and counts them, so a box shown by
// mistake fails the test instead of waiting for a user.
class CMessageBoxCloser
{
public:
    CMessageBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++m_shown;
                box->close();
            }
        });
        m_timer.start(10);
    }
    int Shown() const { return m_shown; }

private:
    QTimer m_timer;
    int m_shown = 0;
};

class MainFrameUpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    // Until the running check, if any, has deleted itself.
    static bool WaitForNoCheck(const CMainFrame& frame)
    {
        return QTest::qWaitFor([&] { return frame.RunningUpdateCheck() == nullptr; }, 15000);
    }

    CTempFolder m_folder;
};

TEST_F(MainFrameUpdateCheck, QuietCheckAsksTheServerFromInsideTheSession)
{
    COlderVersionServer server;
    CMessageBoxCloser boxes;
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.IsCreated());
        // Called with any widget of the session: it finds the main window.
        QuietUpdateCheck(&frame.ClientContainer()->ChannelBar());
        ASSERT_NE(frame.RunningUpdateCheck(), nullptr);
        ASSERT_TRUE(WaitForNoCheck(frame));
        EXPECT_EQ(server.Requests(), 1);
        // An older version is not told in the quiet form.
        EXPECT_EQ(boxes.Shown(), 0);
        frame.ShutDown();
    }
    QuietUpdateCheck(nullptr);
}

TEST_F(MainFrameUpdateCheck, BurstOfWelcomesStartsOneCheckOncePerRun)
{
    COlderVersionServer server;
    CMessageBoxCloser boxes;
    theSettings.CheckForUpdates = 1;
    CMainFrame frame;
    ASSERT_TRUE(frame.IsCreated());
    CSession& session = frame.ClientContainer()->Sessions().First();

    for (int i = 0; i < 300; ++i)
        session.HandleServerLine(u":srv 001 me :Welcome"_s);
    // The menu command waits for its turn too.
    frame.OnCheckForUpdates();
    EXPECT_EQ(frame.findChildren<CUpdateCheck*>().size(), 1);
    ASSERT_TRUE(WaitForNoCheck(frame));
    EXPECT_EQ(server.Requests(), 1);

    // The quiet check has had its turn for this run; the menu command has not.
    for (int i = 0; i < 300; ++i)
        session.HandleServerLine(u":srv 001 me :Welcome"_s);
    EXPECT_TRUE(frame.findChildren<CUpdateCheck*>().isEmpty());
    frame.OnCheckForUpdates();
    EXPECT_EQ(frame.findChildren<CUpdateCheck*>().size(), 1);
    ASSERT_TRUE(WaitForNoCheck(frame));
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(boxes.Shown(), 1); // "No new version is available", for the menu command
    frame.ShutDown();
}

} // namespace
