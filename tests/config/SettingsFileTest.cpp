/*
 * Checks how CSettings reads and writes its ini file, and how SaveSettingKeysTo changes a few keys
 * in place. Each test gets its own fixture with a temporary folder, writes raw bytes there, runs a
 * load or save, and compares the resulting fields or the exact bytes on disk. Loading is covered
 * by a table of small files, each with its own check. The saving tests contrast two paths: SaveTo
 * rewrites the file in a uniform form and keeps a backup, while SaveSettingKeysTo touches nothing
 * but the named keys and needs an existing file.
 */
#include "CSettings.h"
#include "QtPrinters.h"
#include "SettingKeyTable.h"
#include "SettingsFile.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tests go through the same name, Tarvo.ini, inside m_folder, so a save and a later load in
// one test see the same file. The helpers pass raw bytes because line endings, blanks and NULs are
// part of what is tested.
class SettingsFile : public ::testing::Test
{
protected:
    QString Ini() const { return m_folder.File(u"Tarvo.ini"_s); }
    void WriteIni(const QByteArray& bytes) const { m_folder.Write(u"Tarvo.ini"_s, bytes); }
    QByteArray ReadIni() const { return m_folder.Read(u"Tarvo.ini"_s); }

    // The file stays on disk after the return, so a test can go on to call SaveTo(Ini()) and have
    // its content merged with the existing lines.
    CSettings Loaded(const QByteArray& bytes) const
    {
        WriteIni(bytes);
        CSettings settings;
        settings.LoadFrom(Ini());
        return settings;
    }

    CTempFolder m_folder;
};

// The lines appended after an empty file with all defaults, in table order.
const QByteArray kDefaultsAppended =
    "Server = irc.libera.chat\r\n"
    "ServerPort = 6667\r\n"
    "ServerSecure = 0\r\n"
    "Ident = tarvo\r\n"
    "Realname = This person is using Tarvo now, please tolerate.\r\n"
    "ServerSecureBehaviour = 0\r\n"
    "Nick1 = tarvouser\r\n"
    "QuitMessage = Standard Tarvo quit-message (meh)\r\n"
    "AutoConnect = 0\r\n"
    "RejoinOnConnect = 1\r\n"
    "CheckForUpdates = 0\r\n"
    "Timestamps = 0\r\n"
    "Logging = 1\r\n"
    "LogDirectory = logs\r\n"
    "LogTimestamps = 1\r\n"
    "ButtonFont = Tahoma\r\n"
    "ConversationFont = Tahoma\r\n"
    "NicklistFont = Tahoma\r\n"
    "ButtonFontSize = 12\r\n"
    "ConversationFontSize = 11\r\n"
    "NicklistFontSize = 11\r\n"
    "ChannelBarHeight = 15\r\n"
    "NicklistWidth = 50\r\n"
    "SortButtons = 0\r\n"
    "BackgroundColor = FFFFFF\r\n"
    "ForegroundColor = 000000\r\n"
    "ActionColor = 800080\r\n"
    "JoinColor = 008000\r\n"
    "ModeColor = 008000\r\n"
    "PartColor = FF0000\r\n"
    "NoticeColor = 800000\r\n"
    "PassCommandsRaw = 0\r\n"
    "StripColorCodes = 0\r\n"
    "Codepage = acp\r\n"
    "OffscreenBuffering = 0\r\n"
    "AutoReconnect = 1\r\n"
    "FloodProtection = 1\r\n"
    "HighlightColor = C000C0\r\n"
    "Notifications = 1\r\n"
    "ShowFormatting = 0\r\n"
    "ScrollbackLines = 1000000\r\n"
    "BacklogLines = 100\r\n"
    "WindowLeft = 0\r\n"
    "WindowTop = 0\r\n"
    "WindowWidth = 0\r\n"
    "WindowHeight = 0\r\n"
    "Theme = system\r\n"
    "TrayIcon = 0\r\n";

TEST_F(SettingsFile, MissingFileKeepsEveryDefault)
{
    CSettings settings;
    // The path is never created, so the values below come from the CSettings defaults alone and
    // the load must not disturb them.
    settings.LoadFrom(m_folder.File(u"absent.ini"_s));
    EXPECT_EQ(settings.Nick1, u"tarvouser"_s);
    EXPECT_EQ(settings.Ident, u"tarvo"_s);
    EXPECT_EQ(settings.ServerPort, 6667);
    EXPECT_EQ(settings.Codepage, 0);
    EXPECT_EQ(settings.ForegroundColor, MakeColor(0, 0, 0));
    // Agrees with "PartColor = FF0000" in kDefaultsAppended: the file puts the blue byte first,
    // while MakeColor takes it last.
    EXPECT_EQ(settings.PartColor, MakeColor(0, 0, 255));
    EXPECT_EQ(settings.RejoinOnConnect, 1);
    EXPECT_EQ(settings.DebugButtonVisible, 0);
}

// One file content and what must hold after loading it. The check is a function rather than an
// expected value because the cases look at fields of different types, and some at two fields.
struct SLoadCase {
    const char* name;
    QByteArray file;
    std::function<void(const CSettings&)> check;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SLoadCase. Failures then show the case name instead of a dump of the object's bytes.
void PrintTo(const SLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the common fixture in a separate class, so the TEST_F tests can keep using
// SettingsFile without one.
class SettingsLoad : public SettingsFile, public ::testing::WithParamInterface<SLoadCase>
{
};

TEST_P(SettingsLoad, Reads)
{
    // The settings returned by Loaded are a temporary that lives until the check has returned, so
    // the check may take them by reference but must not keep that reference.
    GetParam().check(Loaded(GetParam().file));
}

// Bad input never fails a load; it falls back to what was there. A value with no leading digits
// leaves the field as it is, so 7000 survives a later "abc", while "7000abc" gives 7000 and
// 99999999999 stops at the largest int. Codepages are matched by name only: UTF8 gives 65001, but
// the text 65001 leaves the default 0. The last lambda turns the case names into test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLoad,
    ::testing::Values(
        SLoadCase{"KeyInLowerCase", "server=irc.example.org\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Server, u"irc.example.org"_s); }},
        SLoadCase{"KeyInUpperCase", "SERVER=irc.example.org\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Server, u"irc.example.org"_s); }},
        SLoadCase{"BlanksAroundKeyAndValue", "  Nick1   =   someone   \r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Nick1, u"someone"_s); }},
        SLoadCase{"ColourBytesReadBlueGreenRed", "ForegroundColor=FF0000\r\nJoinColor=0000ff\r\n",
                  [](const CSettings& s) {
                      // FF is the first pair and therefore blue, the third argument of MakeColor.
                      EXPECT_EQ(s.ForegroundColor, MakeColor(0, 0, 255));
                      // Here the last pair is set, which is red. Lower-case digits count the same
                      // as upper-case ones.
                      EXPECT_EQ(s.JoinColor, MakeColor(255, 0, 0));
                  }},
        SLoadCase{"ColourNotHexKeepsDefault", "ForegroundColor=none\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.ForegroundColor, MakeColor(0, 0, 0)); }},
        SLoadCase{"CodepageNameIgnoresCase", "Codepage=UTF8\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Codepage, 65001); }},
        SLoadCase{"CodepageNumberIsNoName", "Codepage=65001\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Codepage, 0); }},
        SLoadCase{"NumberFollowedByLetters", "ServerPort=7000abc\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.ServerPort, 7000); }},
        SLoadCase{"LettersOnlyKeepPort", "ServerPort=7000\r\nServerPort=abc\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.ServerPort, 7000); }},
        SLoadCase{"SignedNumber", "NicklistWidth=  -12\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.NicklistWidth, -12); }},
        SLoadCase{"HugeNumberSaturates", "ServerPort=99999999999\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.ServerPort, 2147483647); }},
        SLoadCase{"CommentHoldsAKnownKey", ";Nick1=commented\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Nick1, u"tarvouser"_s); }},
        SLoadCase{"BlankBeforeSemicolonIsAnUnknownKey", " ;Nick1=x\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Nick1, u"tarvouser"_s); }},
        SLoadCase{"LastOccurrenceWins", "Nick1=first\r\nNICK1=second\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Nick1, u"second"_s); }},
        SLoadCase{"RunOfEqualsReadsAsOne", "Realname=a==b\r\nQuitMessage==bye\r\n",
                  [](const CSettings& s) {
                      // A run of equals signs inside the value shrinks too, not just the one after
                      // the key: "a==b" arrives as "a=b".
                      EXPECT_EQ(s.Realname, u"a=b"_s);
                      // Both signs after the key count as one separator, so the value does not
                      // begin with "=".
                      EXPECT_EQ(s.QuitMessage, u"bye"_s);
                  }},
        SLoadCase{"ReadingStopsAtNul", QByteArray("Nick1=before\r\n\0Nick2=after\r\n", 29),
                  [](const CSettings& s) {
                      // The array is built with an explicit length, since a plain C string would
                      // end at the NUL and the Nick2 line would never reach the file.
                      EXPECT_EQ(s.Nick1, u"before"_s);
                      EXPECT_EQ(s.Nick2, QString());
                  }},
        SLoadCase{"LongValueCutTo1023", "Realname=" + QByteArray(3000, 'r') + "\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.Realname, QString(1023, u'r')); }},
        SLoadCase{"DebugButtonIsNoKey", "DebugButtonVisible=1\r\n",
                  [](const CSettings& s) { EXPECT_EQ(s.DebugButtonVisible, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys whose value is empty, such as Nick2 or ServerPass, get no line at all, which is why
// kDefaultsAppended does not list them.
TEST_F(SettingsFile, SaveWithoutAFileWritesEveryNonEmptyValue)
{
    CSettings settings;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_EQ(ReadIni(), kDefaultsAppended);
}

TEST_F(SettingsFile, SaveKeepsCommentsAndSpellingDropsUnknownAndAppendsMissing)
{
    // Mixes the kinds of line a save must tell apart: known keys in odd spelling, a comment, a
    // section header, an unknown key, a semicolon after a blank, an empty line, and a number with
    // trailing text. Some lines end in a bare newline.
    WriteIni("nick1=old\n"
             "; a comment with Nick2=x\r\n"
             "[section]\n"
             "Bogus=1\r\n"
             " ;Nick3=blank before semicolon\r\n"
             "\r\n"
             "SERVERPORT  =  7000 trailing   \r\n");
    CSettings settings;
    // SaveTo writes the values held in memory, not those in the file. Without this load SERVERPORT
    // would come out as the default 6667 instead of 7000.
    settings.LoadFrom(Ini());
    settings.Nick1 = u"new"_s;
    ASSERT_TRUE(settings.SaveTo(Ini()));

    // A dropped line leaves an empty one behind, so there are three in a row: for Bogus, for "
    // ;Nick3" (an unknown key because of its leading blank) and for the line that was empty
    // already. The key spelling stays, while spacing and line ends become uniform.
    QByteArray expected = "nick1 = new\r\n"
                          "; a comment with Nick2=x\r\n"
                          "[section]\r\n"
                          "\r\n"
                          "\r\n"
                          "\r\n"
                          "SERVERPORT = 7000\r\n";
    QByteArray appended = kDefaultsAppended;
    // These two keys already have a line above, whatever its letter case, so they must not be
    // appended a second time.
    appended.replace("ServerPort = 6667\r\n", "").replace("Nick1 = tarvouser\r\n", "");
    EXPECT_EQ(ReadIni(), expected + appended);
}

TEST_F(SettingsFile, SavingTwiceGivesTheSameFile)
{
    // Has an unpadded key, bare newlines and a short colour, so the first save has something to
    // normalise. The second save must then find nothing left to change; otherwise blank lines or
    // keys would pile up with each save.
    WriteIni("Server=irc.example.org\n;note\nnick1 = me\r\n\r\nForegroundColor=ff\n");
    CSettings settings;
    settings.LoadFrom(Ini());
    ASSERT_TRUE(settings.SaveTo(Ini()));
    const QByteArray first = ReadIni();
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_EQ(ReadIni(), first);

    CSettings reloaded;
    reloaded.LoadFrom(Ini());
    // "ff" is read as the number 0000FF, so the short form sets the last pair, red, and not the
    // first.
    EXPECT_EQ(reloaded.ForegroundColor, MakeColor(255, 0, 0));
    EXPECT_EQ(reloaded.Nick1, u"me"_s);
}

TEST_F(SettingsFile, PasswordAppendedOnlyWhenSet)
{
    CSettings settings;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_FALSE(ReadIni().contains("ServerPass"));
    settings.ServerPass = u"s3cret"_s;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    // The first save has written the defaults down to TrayIcon. The second keeps those lines in
    // place and adds the new key after them.
    EXPECT_TRUE(ReadIni().contains("TrayIcon = 0\r\nServerPass = s3cret\r\n"));
}

// The passwords belong to the server they were entered for: a file from
// before they named one gives them to its Server, a server set in memory
// only (as /server does) gets none, and a save for any other reason (a
// colour in the Options) keeps them where they were.
TEST_F(SettingsFile, PasswordsStayWithTheServerTheyWereEnteredFor)
{
    // The file has no PasswordServer line, so the load derives one from Server, and ServerSecure =
    // 1 makes its scheme ircs.
    CSettings settings =
        Loaded("Server = irc.home.example\r\nServerSecure = 1\r\nServerPass = s3cret\r\n");
    EXPECT_EQ(settings.PasswordServer, u"ircs://irc.home.example"_s);
    // Host names are compared without regard to case.
    EXPECT_EQ(settings.PasswordFor(u"IRC.Home.Example"_s, true), u"s3cret"_s);
    settings.SaslPassword = u"sasl"_s;
    // Changes the current server in memory while PasswordServer still names the old one. The
    // lookups below must follow PasswordServer, not Server.
    settings.Server = u"other.example"_s;
    settings.ServerSecure = 0;
    EXPECT_EQ(settings.PasswordFor(u"other.example"_s, false), QString());
    EXPECT_EQ(settings.SaslPasswordFor(u"other.example"_s, true), QString());
    EXPECT_EQ(settings.SaslPasswordFor(u"irc.home.example"_s, true), u"sasl"_s);
    // Entered for a TLS server: never over a plain connection to it.
    EXPECT_EQ(settings.PasswordUse(u"irc.home.example"_s, false),
              CSettings::EPasswordUse::NotEncrypted);
    EXPECT_EQ(settings.SaslPasswordFor(u"irc.home.example"_s, false), QString());

    // The file now holds Server = other.example together with the old passwords. Only the written
    // PasswordServer line keeps the next load from handing them to the new server, as it did for
    // the file at the start.
    ASSERT_TRUE(settings.SaveTo(Ini()));
    CSettings reloaded;
    reloaded.LoadFrom(Ini());
    // The same answers are expected before and after the trip through the file, so nothing may
    // depend on state that is held only in memory.
    for (const CSettings* s : {&settings, &reloaded}) {
        EXPECT_EQ(s->PasswordFor(u"other.example"_s, true), QString());
        EXPECT_EQ(s->PasswordFor(u"irc.home.example"_s, true), u"s3cret"_s);
        EXPECT_EQ(s->SaslPasswordFor(u"irc.home.example"_s, true), u"sasl"_s);
    }
    EXPECT_TRUE(ReadIni().contains("\r\nPasswordServer = ircs://irc.home.example\r\n"));

    // No password left: no server to name.
    reloaded.ServerPass.clear();
    // Both passwords have to be empty: PasswordServer covers the two of them, so one that is still
    // set needs the name.
    reloaded.SaslPassword.clear();
    ASSERT_TRUE(reloaded.SaveTo(Ini()));
    EXPECT_FALSE(ReadIni().contains("PasswordServer = ircs"));

    // A plain server's passwords go over a plain connection to it.
    CSettings plain = Loaded("Server = irc.lan\r\nSaslPassword = pw\r\n");
    EXPECT_EQ(plain.SaslPasswordFor(u"irc.lan"_s, false), u"pw"_s);
    // The rule runs one way: a password entered for a plain server may also travel over TLS, but
    // one entered for a TLS server may not travel without it.
    EXPECT_EQ(plain.SaslPasswordFor(u"irc.lan"_s, true), u"pw"_s);
}

TEST_F(SettingsFile, ValuesRoundTrip)
{
    CSettings settings;
    // 42 has a name, so the file gets "sym" and the load turns that back into 42.
    settings.Codepage = 42;
    // Three different bytes, so any swap shows: blue 3, green 2 and red 1 are written as 030201.
    settings.BackgroundColor = MakeColor(1, 2, 3);
    settings.Nick9 = u"ninth"_s;
    // A single equals sign inside a value survives, because only the first one separates key from
    // value. A doubled one would come back as one, as the load cases show.
    settings.QuitMessage = u"bye = for now"_s;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_TRUE(ReadIni().contains("\r\nCodepage = sym\r\n"));
    EXPECT_TRUE(ReadIni().contains("\r\nBackgroundColor = 030201\r\n"));

    CSettings reloaded;
    reloaded.LoadFrom(Ini());
    EXPECT_EQ(reloaded.Codepage, 42);
    EXPECT_EQ(reloaded.BackgroundColor, MakeColor(1, 2, 3));
    EXPECT_EQ(reloaded.Nick9, u"ninth"_s);
    // Nick counts from 1, so 9 is the Nick9 field.
    EXPECT_EQ(reloaded.Nick(9), u"ninth"_s);
    EXPECT_EQ(reloaded.QuitMessage, u"bye = for now"_s);
}

TEST_F(SettingsFile, UnnamedCodepageIsNotAppended)
{
    CSettings settings;
    // No name stands for 1252, so the key is left out. Written as a number it would be of no use,
    // since a load ignores numeric codepages.
    settings.Codepage = 1252;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_FALSE(ReadIni().contains("Codepage"));
}

TEST_F(SettingsFile, BackupHoldsThePreviousFileAndBothAreOwnerOnly)
{
    WriteIni("Nick1=before\r\n");
    CSettings settings;
    settings.LoadFrom(Ini());
    // The save writes this password into the file as plain text, which is what makes the file
    // modes checked below matter.
    settings.ServerPass = u"pw"_s;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_EQ(m_folder.Read(u"Tarvo.ini.bak"_s), QByteArray("Nick1=before\r\n"));
    for (const QString& name : {u"Tarvo.ini"_s, u"Tarvo.ini.bak"_s}) {
        // The word struct is needed here, because stat is also the name of the function called
        // below.
        struct stat info {
        };
        ASSERT_EQ(::stat(QFile::encodeName(m_folder.File(name)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name.toStdString();
    }
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole)
{
    const QByteArray old = "Nick1=keep me\r\n;and my comment\r\n";
    WriteIni(old);
    ASSERT_TRUE(QDir(m_folder.Path()).mkdir(u"Tarvo.ini.new"_s)); // the new file cannot be made
    CSettings settings;
    // These settings were never loaded from the file, so a save that got through, even partly,
    // would show up as changed bytes.
    settings.Nick1 = u"changed"_s;
    EXPECT_FALSE(settings.SaveTo(Ini()));
    EXPECT_EQ(ReadIni(), old);
    CSettings reloaded;
    reloaded.LoadFrom(Ini());
    EXPECT_EQ(reloaded.Nick1, u"keep me"_s);
}

// Only the named keys change; every other byte stays as the user left it.
TEST_F(SettingsFile, SavingSomeKeysKeepsEveryOtherByte)
{
    // The exact bytes before and after a save of WindowTop = -20 and WindowWidth = 640.
    struct SCase {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // A replaced line keeps its key spelling and its own line end, or its lack of one; only the
    // part from the key to the value is rewritten. Appended lines end in CR LF, and an unfinished
    // last line is closed first. Unlike SaveTo, this path keeps unknown keys. With a NUL in the
    // file the new lines go in before it, because a load stops there and would never see them
    // behind it.
    const SCase cases[] = {
        {"ReplacedInPlace",
         "; mine\nNick1=hand  \r\nUnknownKey=7\nwindowwidth=1\r\n\r\nWindowTop = 2\n",
         "; mine\nNick1=hand  \r\nUnknownKey=7\nwindowwidth = 640\r\n\r\nWindowTop = "
         "-20\n"},
        {"MissingOnesAppended", "Server=a.example\n",
         "Server=a.example\nWindowTop = -20\r\nWindowWidth = 640\r\n"},
        {"LastLineWithoutEnd", "Server=a.example",
         "Server=a.example\r\nWindowTop = -20\r\nWindowWidth = 640\r\n"},
        {"EveryRepeatReplaced", "WindowTop=1\r\nWindowTop=2\r\nWindowWidth=3",
         "WindowTop = -20\r\nWindowTop = -20\r\nWindowWidth = 640"},
        {"CommentedOutStays", ";WindowTop=1\r\n",
         ";WindowTop=1\r\nWindowTop = -20\r\nWindowWidth = 640\r\n"},
        {"NothingPastANul", QByteArray("Server=a\n") + '\0' + "WindowTop=5\n",
         QByteArray("Server=a\nWindowTop = -20\r\nWindowWidth = 640\r\n") + '\0' + "WindowTop=5\n"},
    };
    CSettings settings;
    settings.WindowTop = -20;
    settings.WindowWidth = 640;
    // Differs from the Nick1 line in the first case and is not among the keys passed, so it must
    // not appear in any result.
    settings.Nick1 = u"not written"_s;
    // The backup is the one the last Options save made: this is no save of
    // the user's, so it stays.
    m_folder.Write(u"Tarvo.ini.bak"_s, "Nick1 = from the last save\r\n");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(c.before);
        ASSERT_TRUE(SaveSettingKeysTo(settings, Ini(), {u"WindowTop"_s, u"WindowWidth"_s}));
        EXPECT_EQ(ReadIni(), c.after);
        EXPECT_EQ(m_folder.Read(u"Tarvo.ini.bak"_s), "Nick1 = from the last save\r\n");
    }
}

// Uses lstat so that a link reports itself and not its target. The result includes the file type,
// so callers mask it with 07777 to compare permissions. A path that cannot be examined gives 0,
// which no type test accepts.
mode_t ModeOf(const QString& path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// The window's place written at exit changes the file the user keeps, where
// and as it is: through a link to its target with the target's mode, and
// never a file the user made read-only. The Options save follows a link too.
TEST_F(SettingsFile, SavingSomeKeysKeepsTheFileWhereAndWhatItIs)
{
    CSettings settings;
    settings.WindowTop = 7;
    const QString real = m_folder.File(u"dotfiles/tarvo.ini"_s);
    ASSERT_TRUE(QDir(m_folder.Path()).mkpath(u"dotfiles"_s));
    m_folder.Write(u"dotfiles/tarvo.ini"_s, "Nick1 = me\r\n");
    // Differs from the 0600 that SaveTo gives a file, so a save that set its own mode instead of
    // keeping the target's would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, Ini()));

    ASSERT_TRUE(SaveSettingKeysTo(settings, Ini(), {u"WindowTop"_s}));
    // Renaming a new file over the link's path would put a regular file here and leave the target
    // stale.
    EXPECT_TRUE(S_ISLNK(ModeOf(Ini())));
    EXPECT_EQ(m_folder.Read(u"dotfiles/tarvo.ini"_s), "Nick1 = me\r\nWindowTop = 7\r\n");
    EXPECT_EQ(ModeOf(real) & 07777, 0640u);
    // Must come before the SaveTo below, which is the kind of save that makes backups.
    EXPECT_FALSE(QFile::exists(Ini() + u".bak"_s));

    settings.Nick1 = u"you"_s;
    ASSERT_TRUE(settings.SaveTo(Ini()));
    EXPECT_TRUE(S_ISLNK(ModeOf(Ini())));
    EXPECT_TRUE(m_folder.Read(u"dotfiles/tarvo.ini"_s).startsWith("Nick1 = you\r\n"));

    // Read-only: left alone, even by root, who could write it.
    const QByteArray before = m_folder.Read(u"dotfiles/tarvo.ini"_s);
    // Root may write despite the mode bits, so trying to open the file is not enough; the save has
    // to look at the mode itself.
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0400), 0);
    // A new value, so that a write would change the bytes compared below.
    settings.WindowTop = 99;
    EXPECT_FALSE(SaveSettingKeysTo(settings, Ini(), {u"WindowTop"_s}));
    EXPECT_EQ(m_folder.Read(u"dotfiles/tarvo.ini"_s), before);
    EXPECT_EQ(ModeOf(real) & 07777, 0400u);

    // A link that leads nowhere makes no file.
    ASSERT_TRUE(QFile::remove(real));
    EXPECT_FALSE(SaveSettingKeysTo(settings, Ini(), {u"WindowTop"_s}));
    EXPECT_FALSE(QFile::exists(real));
}

TEST_F(SettingsFile, SavingSomeKeysMakesNoFile)
{
    CSettings settings;
    // SaveTo creates the file when there is none; this path refuses and returns false. The folder
    // must end up empty, so no temporary file may stay behind either.
    EXPECT_FALSE(SaveSettingKeysTo(settings, Ini(), {u"WindowTop"_s}));
    EXPECT_FALSE(QFile::exists(Ini()));
    EXPECT_TRUE(QDir(m_folder.Path()).isEmpty());
}

} // namespace
