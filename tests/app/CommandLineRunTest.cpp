/*
 * Runs the built program as a child process with options that make it end by itself, then checks
 * its exit status and what it printed. RunTarvo does the starting, waiting and collecting for each
 * test.
 */
#include "TempFolder.h"
#include "VersionString.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SRun {
    int status = -1;
    QString out;
    QString err;
};

SRun RunTarvo(const QStringList& args, const QString& tarvoHome = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A TARVO_HOME inherited from the tester's shell would otherwise reach the child and change
    // what is tested.
    env.remove(u"TARVO_HOME"_s);
    if (!tarvoHome.isEmpty())
        env.insert(u"TARVO_HOME"_s, tarvoHome);
    // Lets Qt start on a machine without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.start(QString::fromUtf8(TARVO_BINARY), args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(TarvoCommandLine, VersionPrintsTheVersionText)
{
    const SRun run = RunTarvo({u"--version"_s});
    EXPECT_EQ(run.status, 0);
    // The exact comparison also fails on extra output.
    EXPECT_EQ(run.out, VersionString() + u"\n"_s);
}

TEST(TarvoCommandLine, HelpPrintsUsage)
{
    const SRun run = RunTarvo({u"--help"_s});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(u"Usage: tarvo"_s)) << run.out.toStdString();
}

TEST(TarvoCommandLine, UnknownOptionIsOneErrorLineAndUsage)
{
    const SRun run = RunTarvo({u"--frobnicate"_s});
    EXPECT_EQ(run.status, 2);
    const QStringList lines = run.err.split(u'\n');
    EXPECT_EQ(lines.first(), u"tarvo: unknown option '--frobnicate'"_s);
    // Here the usage follows the error on stderr, while --help prints it on standard output.
    EXPECT_TRUE(lines.at(1).startsWith(u"Usage: tarvo"_s)) << run.err.toStdString();
}

TEST(TarvoCommandLine, FolderThatCannotBeCreatedExitsWithTwo)
{
    CTempFolder temp;
    // A plain file stands where the parent folder of "file/sub" would have to be, so creating that
    // folder fails whatever rights the tester has.
    temp.Write(u"file"_s, "not a folder");
    const SRun run = RunTarvo({u"--home"_s, temp.File(u"file/sub"_s)});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.startsWith(u"tarvo: cannot use the program folder"_s))
        << run.err.toStdString();
}

} // namespace
