/*
 * Checks which folder ChooseProgramFolder picks from its candidate sources, and that EnsureFolder
 * makes a folder with its parents or explains why not. The first test starts with every source
 * filled and takes away the winner step by step, so its steps depend on their order.
 */
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ProgramFolder, SourcesTakeTheirTurnInOrder)
{
    CTempFolder portable;
    portable.Write(u"Tarvo.ini"_s, "Nick1=x\r\n");
    CTempFolder plain;

    SProgramFolderSources all{u"/opt/h"_s, u"/env/h"_s, portable.Path(), u"/xdg"_s, u"/home/u"_s};
    EXPECT_EQ(ChooseProgramFolder(all), u"/opt/h"_s);

    all.homeOption.clear();
    EXPECT_EQ(ChooseProgramFolder(all), u"/env/h"_s);

    all.envHome.clear();
    // The executable's folder wins here only because it holds a Tarvo.ini, which makes the
    // installation portable.
    EXPECT_EQ(ChooseProgramFolder(all), QDir::cleanPath(portable.Path()));

    all.executableDir = plain.Path(); // no Tarvo.ini beside it
    EXPECT_EQ(ChooseProgramFolder(all), u"/xdg/tarvo"_s);

    all.xdgConfigHome.clear();
    EXPECT_EQ(ChooseProgramFolder(all), u"/home/u/.config/tarvo"_s);

    all.xdgConfigHome = u"relative/xdg"_s; // not absolute: ignored
    EXPECT_EQ(ChooseProgramFolder(all), u"/home/u/.config/tarvo"_s);
}

TEST(ProgramFolder, RelativeHomeOptionBecomesAbsolute)
{
    // The result depends on the current directory, so only its end is compared: "some/dir/../home"
    // must be reduced to "some/home".
    const QString chosen = ChooseProgramFolder({u"some/dir/../home"_s, {}, {}, {}, u"/h"_s});
    EXPECT_TRUE(QDir::isAbsolutePath(chosen));
    EXPECT_TRUE(chosen.endsWith(u"/some/home"_s)) << chosen.toStdString();
}

TEST(ProgramFolder, EnsureFolderCreatesParentsOrSaysWhy)
{
    CTempFolder temp;
    QString error;
    const QString nested = temp.File(u"a/b/c"_s);
    EXPECT_TRUE(EnsureFolder(nested, &error));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(EnsureFolder(nested, &error)); // already there

    temp.Write(u"plainfile"_s, "x");
    // A regular file stands where a parent folder is needed, so creation must fail, and the
    // message must name the path.
    EXPECT_FALSE(EnsureFolder(temp.File(u"plainfile/sub"_s), &error));
    EXPECT_TRUE(error.contains(u"plainfile"_s)) << error.toStdString();
}

} // namespace
