#include "CSettings.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 50;

// Values that differ at the top (Server), the middle (NotifyList, long
// enough to make the file a few kilobytes) and the end (Codepage,
// OffscreenBuffering) of the file, so a mix or a cut file cannot pass.
struct SValues {
    QString server;
    QString pass;
    QString notify;
    std::int32_t codepage;
    std::int32_t offscreen;

    static SValues Of(const CSettings& settings)
    {
        return {settings.Server, settings.ServerPass, settings.NotifyList, settings.Codepage,
                settings.OffscreenBuffering};
    }
    void AssignTo(CSettings& settings) const
    {
        settings.Server = server;
        settings.ServerPass = pass;
        settings.NotifyList = notify;
        settings.Codepage = codepage;
        settings.OffscreenBuffering = offscreen;
    }
    bool operator==(const SValues& other) const
    {
        return std::tie(server, pass, notify, codepage, offscreen) ==
               std::tie(other.server, other.pass, other.notify, other.codepage, other.offscreen);
    }
};

QString Nicks(const QString& stem)
{
    QStringList nicks;
    for (int i = 0; i < 80; ++i)
        nicks << stem + QString::number(i);
    return nicks.join(u' ');
}

const SValues kOld{u"old.example.org"_s, u"old-secret"_s, Nicks(u"oldnick"_s), 0, 0};
const SValues kNew{u"new.example.net"_s, u"new-secret"_s, Nicks(u"newnick"_s), 65001, 1};

class SettingsCrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    QByteArray SaveAndRead(const SValues& values)
    {
        values.AssignTo(theSettings);
        theSettings.Save();
        return m_folder.Read(u"Tarvo.ini"_s);
    }

    // A child that saves the two value sets in turn until it is killed;
    // it says once when its first save is done.
    pid_t StartSaving(int readyFd)
    {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        // Only the save and _exit here: the parent's Qt state is not ours.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
            (i % 2 ? kOld : kNew).AssignTo(theSettings);
            theSettings.Save();
            if (i == 0 && ::write(readyFd, "s", 1) != 1)
                break;
        }
        ::_exit(1);
    }

    CTempFolder m_folder;
};

TEST_F(SettingsCrashTest, KilledSaveLeavesTheOldOrTheNewFileWhole)
{
    // A hand-written file, so every save goes through the kept comment, the
    // file's own spelling of a key and a line without "=".
    m_folder.Write(u"Tarvo.ini"_s, "; mine\r\nserver = hand.example\r\n[general]\r\n");
    SaveAndRead(kNew);
    const auto start = std::chrono::steady_clock::now();
    const QByteArray oldFile = SaveAndRead(kOld);
    const QByteArray newFile = SaveAndRead(kNew);
    ASSERT_EQ(SaveAndRead(kOld), oldFile);
    // A save with its fsyncs takes well under a millisecond on one disk and
    // tens of them on another; the kills follow the time it takes here.
    const auto saveTime = (std::chrono::steady_clock::now() - start) / 3;
    ASSERT_TRUE(oldFile.startsWith("; mine\r\nserver = old.example.org\r\n[general]\r\n"));

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t pid = StartSaving(ready[1]);
        ::close(ready[1]);
        if (pid < 0)
            ::close(ready[0]);
        ASSERT_GT(pid, 0);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // From the end of the first save to two saves later, spread over
        // the rounds, so the kill falls into every step of a save.
        std::this_thread::sleep_for(saveTime * (round * 37 % kRounds) / (kRounds / 2));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const QByteArray file = m_folder.Read(u"Tarvo.ini"_s);
        EXPECT_TRUE(file == oldFile || file == newFile) << file.toStdString();
        const QByteArray backup = m_folder.Read(u"Tarvo.ini.bak"_s);
        EXPECT_TRUE(backup == oldFile || backup == newFile) << backup.toStdString();

        theSettings.ResetToDefaults();
        theSettings.Load();
        const SValues loaded = SValues::Of(theSettings);
        EXPECT_TRUE(loaded == kOld || loaded == kNew) << loaded.server.toStdString();
    }
}

} // namespace
