/*
 * Checks that WritePrivateFile replaces a file completely or not at all, going through a neighbour
 * with ".new" added to the name. Each test works in temporary folders and looks at the target's
 * contents as well as at what is left under the ".new" name.
 */
#include "PrivateFile.h"
#include "TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(PrivateFile, ReplacesWholeAndOwnerOnly)
{
    CTempFolder temp;
    temp.Write(u"f"_s, "old contents");
    ASSERT_TRUE(WritePrivateFile(temp.File(u"f"_s), "new"));
    EXPECT_EQ(temp.Read(u"f"_s), QByteArray("new"));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(temp.File(u"f"_s)).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving owner read and write
    // only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(temp.File(u"f.new"_s)));
}

TEST(PrivateFile, FailureLeavesTheOldFileWhole)
{
    CTempFolder temp;
    temp.Write(u"f"_s, "precious");
    // A folder where the new file would go makes writing it impossible.
    ASSERT_TRUE(QDir(temp.Path()).mkdir(u"f.new"_s));
    // The failed write must come before the old file is touched, or the contents read next would
    // be gone.
    EXPECT_FALSE(WritePrivateFile(temp.File(u"f"_s), "lost?"));
    EXPECT_EQ(temp.Read(u"f"_s), QByteArray("precious"));
}

TEST(PrivateFile, PlantedLinkAtTheNewFileIsNotFollowed)
{
    CTempFolder temp;
    CTempFolder outside;
    outside.Write(u"victim"_s, "not yours");
    temp.Write(u"f"_s, "old");
    ASSERT_TRUE(QFile::link(outside.File(u"victim"_s), temp.File(u"f.new"_s)));

    // The stale name is removed and the new file made in its place.
    EXPECT_TRUE(WritePrivateFile(temp.File(u"f"_s), "new"));
    // Had the link been followed, "new" would have ended up in the other folder's file.
    EXPECT_EQ(outside.Read(u"victim"_s), QByteArray("not yours"));
    EXPECT_EQ(temp.Read(u"f"_s), QByteArray("new"));
    EXPECT_FALSE(QFileInfo(temp.File(u"f.new"_s)).isSymLink());
}

} // namespace
