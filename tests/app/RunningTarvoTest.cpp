#include "CRawServer.h"
#include "PollUntil.h"
#include "TempFolder.h"
#include "VersionString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <atomic>
#include <functional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kStartTimeoutMs = 30000;

// The built program, running without a display; killed if a test leaves it.
class CRunningTarvo
{
public:
    explicit CRunningTarvo(const QStringList& args, const QString& tarvoHome = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"TARVO_HOME"_s);
        if (!tarvoHome.isEmpty())
            env.insert(u"TARVO_HOME"_s, tarvoHome);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromUtf8(TARVO_BINARY), args);
        m_process.waitForStarted();
    }

    ~CRunningTarvo()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool IsRunning() const { return m_process.state() == QProcess::Running; }

    void Signal(int signalNumber) const { ::kill(m_process.processId(), signalNumber); }

    // The exit status, or -1 when it did not end normally in time.
    int WaitForExit(int timeoutMs = kStartTimeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    QString Output() { return QString::fromLocal8Bit(m_process.readAll()); }

private:
    QProcess m_process;
};

// What an empty program folder's Status log holds once the program is up.
QRegularExpression StartedStatusLog()
{
    const QString timestamp = u"\\[\\d\\d:\\d\\d:\\d\\d\\] "_s;
    return QRegularExpression(
        u"\\A\\r\\nSession Start: \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\r\\n"_s + timestamp +
        QRegularExpression::escape(u"*** Welcome to Tarvo, version "_s + VersionString() +
                                   u" ***"_s) +
        u"\\r\\n"_s + timestamp + QRegularExpression::escape(u"*** Feel free to report bugs!"_s) +
        u"\\r\\n"_s);
}

bool HasStarted(const QString& home)
{
    return ReadText(home + u"/logs/_Status.log"_s).endsWith(u"*** Feel free to report bugs!\r\n"_s);
}

class SignalEndsTheProgram : public ::testing::TestWithParam<int>
{
};

TEST_P(SignalEndsTheProgram, AsExitDoes)
{
    CTempFolder temp;
    const QString home = temp.File(u"new/home"_s);
    CRunningTarvo tarvo({u"--home"_s, home});
    ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << tarvo.Output().toStdString();
    const QString statusLog = home + u"/logs/_Status.log"_s;
    const QString started = ReadText(statusLog);
    EXPECT_TRUE(StartedStatusLog().match(started).hasMatch()) << started.toStdString();

    tarvo.Signal(GetParam());
    EXPECT_EQ(tarvo.WaitForExit(), 0) << tarvo.Output().toStdString();
    const QString ended = ReadText(statusLog);
    EXPECT_TRUE(ended.startsWith(started));
    EXPECT_TRUE(QRegularExpression(
                    u"\\r\\nSession Close: \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\r\\n\\z"_s)
                    .match(ended)
                    .hasMatch())
        << ended.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + u"/logs/_Debug.log"_s));
}

INSTANTIATE_TEST_SUITE_P(TarvoRun, SignalEndsTheProgram, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

TEST(TarvoRun, HomeFromTheEnvironmentIsCreated)
{
    CTempFolder temp;
    const QString home = temp.File(u"env/home"_s);
    CRunningTarvo tarvo({}, home);
    ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << tarvo.Output().toStdString();
    tarvo.Signal(SIGTERM);
    EXPECT_EQ(tarvo.WaitForExit(), 0);
}

TEST(TarvoRun, SecondStartOnTheSameFolderEndsAtOnce)
{
    CTempFolder temp;
    const QString home = temp.File(u"home"_s);
    CRunningTarvo first({u"--home"_s, home});
    ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << first.Output().toStdString();

    CRunningTarvo second({u"--home"_s, home});
    EXPECT_EQ(second.WaitForExit(10000), 0) << second.Output().toStdString();
    EXPECT_TRUE(first.IsRunning());
    // The second start began no session of its own.
    EXPECT_EQ(ReadText(home + u"/logs/_Status.log"_s).count(u"Session Start: "_s), 1);

    // Another folder is another instance.
    const QString otherHome = temp.File(u"other"_s);
    CRunningTarvo other({u"--home"_s, otherHome});
    EXPECT_TRUE(WaitFor([&] { return HasStarted(otherHome); })) << other.Output().toStdString();
    EXPECT_TRUE(other.IsRunning());

    other.Signal(SIGTERM);
    first.Signal(SIGTERM);
    EXPECT_EQ(other.WaitForExit(), 0);
    EXPECT_EQ(first.WaitForExit(), 0);
}

// The first start asks for a nick and a network; a signal while it asks
// ends the program as always, and nothing of the dialog is stored.
TEST(TarvoRun, FirstStartKeepsRunningUntilASignalAndStoresNothing)
{
    CTempFolder temp;
    const QString home = temp.File(u"home"_s);
    CRunningTarvo tarvo({u"--home"_s, home});
    ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << tarvo.Output().toStdString();
    // Time for the dialog to open and a wrongly nested event loop to return.
    QThread::msleep(500);
    ASSERT_TRUE(tarvo.IsRunning()) << tarvo.Output().toStdString();

    tarvo.Signal(SIGTERM);
    EXPECT_EQ(tarvo.WaitForExit(), 0) << tarvo.Output().toStdString();
    EXPECT_EQ(QDir(home).entryList({u"Tarvo*"_s}, QDir::Files), QStringList());
}

TEST(TarvoRun, StoredSettingsAreLeftAsTheyAre)
{
    CTempFolder temp;
    const QString home = temp.File(u"home"_s);
    QDir().mkpath(home);
    const QByteArray stored = "; mine\r\nNick1 = keeper\r\nServerSecure = 1\r\n";
    temp.Write(u"home/Tarvo.ini"_s, stored);
    CRunningTarvo tarvo({u"--home"_s, home});
    ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << tarvo.Output().toStdString();
    QThread::msleep(500);
    tarvo.Signal(SIGTERM);
    EXPECT_EQ(tarvo.WaitForExit(), 0) << tarvo.Output().toStdString();
    // Only the window's place is added at exit; no first-start dialog
    // wrote its choices over the user's.
    const QByteArray after = temp.Read(u"home/Tarvo.ini"_s);
    ASSERT_TRUE(after.startsWith(stored)) << after.toStdString();
    for (const QByteArray& line : after.mid(stored.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.startsWith("Window") || line.startsWith("NicklistWidth"))
            << line.toStdString();
    }
}

// A server that keeps sending PINGs but reads nothing fills every buffer
// between them; the program still ends on SIGTERM, its QUIT given up on.
TEST(TarvoRun, SignalEndsTheProgramWhileTheServerReadsNothing)
{
    CTempFolder temp;
    const QString home = temp.File(u"home"_s);
    CRawServer server;
    ASSERT_NE(server.Port(), 0);
    QDir().mkpath(home);
    QFile ini(home + u"/Tarvo.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(server.Port()) +
              "\r\nAutoConnect = 1\r\n");
    ini.close();
    CRunningTarvo tarvo({u"--home"_s, home});
    const int peer = server.Accept(kStartTimeoutMs);
    ASSERT_GE(peer, 0);
    const int small = 4096;
    ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Each PING asks for an answer as long; together far more than the
    // buffers of both ends hold.
    const QByteArray ping = "PING :" + QByteArray(400, 'p') + "\r\n";
    QByteArray pings = ":irc.test 001 tarvouser :Welcome\r\n";
    for (int i = 0; i < 40000; ++i)
        pings += ping;
    std::atomic<bool> stop = false;
    std::thread flooder([&] {
        for (qsizetype done = 0; done < pings.size() && !stop;) {
            pollfd writable{peer, POLLOUT, 0};
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const ssize_t n =
                ::send(peer, pings.constData() + done,
                       static_cast<std::size_t>(pings.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN)
                return;
            done += std::max<ssize_t>(n, 0);
        }
    });
    // Long enough for the answers to fill the buffers and stall.
    QThread::msleep(3000);
    tarvo.Signal(SIGTERM);
    const int status = tarvo.WaitForExit(15000);
    stop = true;
    flooder.join();
    EXPECT_EQ(status, 0) << tarvo.Output().toStdString();
}

// The window's place is kept on SIGTERM as on Exit, only in a settings file
// that was there; a folder without one is left without one.
TEST(TarvoRun, SignalKeepsTheWindowPlaceOnlyInAnExistingSettingsFile)
{
    CTempFolder temp;
    for (const bool hasSettings : {true, false}) {
        SCOPED_TRACE(hasSettings);
        const QString home = temp.File(hasSettings ? u"kept"_s : u"none"_s);
        QDir().mkpath(home);
        if (hasSettings)
            temp.Write(u"kept/Tarvo.ini"_s, "; mine\r\nWindowWidth = 0\r\n");
        CRunningTarvo tarvo({u"--home"_s, home});
        ASSERT_TRUE(WaitFor([&] { return HasStarted(home); })) << tarvo.Output().toStdString();
        tarvo.Signal(SIGTERM);
        EXPECT_EQ(tarvo.WaitForExit(), 0) << tarvo.Output().toStdString();
        const QString ini = ReadText(home + u"/Tarvo.ini"_s);
        if (!hasSettings) {
            EXPECT_FALSE(QFileInfo::exists(home + u"/Tarvo.ini"_s));
            continue;
        }
        EXPECT_TRUE(ini.startsWith(u"; mine\r\nWindowWidth = "_s)) << ini.toStdString();
        EXPECT_FALSE(ini.contains(u"WindowWidth = 0\r\n"_s)) << ini.toStdString();
        EXPECT_TRUE(ini.contains(u"\r\nWindowHeight = "_s)) << ini.toStdString();
    }
}

} // namespace
