/*
 * Checks how a network's own ini file under networks/ is named, read over a base set of settings,
 * listed, saved and removed. Each fixture test points the global program folder at its own
 * temporary folder, so the functions under test find the files written there by path alone. One
 * group of cases feeds file bytes to the loader and compares the reported problems and the
 * resulting settings; later tests go through the real file system, with odd file kinds, permission
 * bits and colliding names. Loads start from the same base settings, whose values differ from what
 * the files set, so an inherited value can be told from one that was read.
 */
#include "NetworkFiles.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "SettingKeyTable.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tarvo.ini's settings, with passwords for its own server.
CSettings BaseSettings()
{
    // ServerPort and Codepage are not set here, so messages that fall back to them show the
    // defaults, 6667 and acp. The binding call comes after the server and both passwords are in
    // place, because it ties those passwords to that server.
    CSettings base;
    base.Server = u"irc.base.net"_s;
    base.ServerSecure = 1;
    base.Nick1 = u"basenick"_s;
    base.Nick2 = u"basenick2"_s;
    base.Realname = u"Base Real"_s;
    base.ServerPass = u"basepw"_s;
    base.SaslPassword = u"basesasl"_s;
    base.BindPasswordsToServer();
    base.AutoConnect = 1;
    return base;
}

// GoogleTest builds a new fixture object for each test, so files left by one test are not seen by
// the next.
class NetworkFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder is global state, so it has to be set before any path is asked for.
        // The networks folder is made here for the tests that write files straight away; two tests
        // delete it again to cover its absence.
        SetProgramFolder(m_folder.Path());
        QDir(m_folder.Path()).mkdir(u"networks"_s);
    }

    void WriteNetwork(const QString& fileName, const QByteArray& bytes) const
    {
        m_folder.Write(u"networks/"_s + fileName, bytes);
    }

    // Gives the permission bits, or -1 when stat fails. No real mode equals -1, so a missing file
    // fails the comparison instead of passing by chance.
    static int Mode(const QString& path)
    {
        // The word struct is needed because stat also names the function; the empty braces zero
        // the fields.
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                       : -1;
    }

    CTempFolder m_folder;
};

TEST(NetworkName, TakesPlainNamesOnly)
{
    struct SName {
        QString name;
        bool valid;
    };
    // The pairs mark the borders: 64 characters pass and 65 do not; Status2 passes while status
    // and DEBUG are refused in any case, as they name windows. A name ending in _events is refused
    // because work_events.ini would also be the events file of work. The trailing newline catches
    // a pattern whose end anchor accepts one.
    const SName names[] = {
        {u"oftc"_s, true},     {u"Libera.Chat"_s, true},  {u"a-b_c.9"_s, true},
        {u"Status2"_s, true},  {QString(64, u'n'), true}, {QString(65, u'n'), false},
        {QString(), false},    {u"."_s, false},           {u".."_s, false},
        {u".hidden"_s, false}, {u"../Tarvo"_s, false},    {u"a/b"_s, false},
        {u"a b"_s, false},     {u"caf\u00e9"_s, false},   {u"status"_s, false},
        {u"DEBUG"_s, false},   {u"work_events"_s, false}, {u"work_Events"_s, false},
        {u"oftc\n"_s, false},
    };
    for (const SName& n : names) {
        SCOPED_TRACE(n.name.toStdString());
        EXPECT_EQ(IsValidNetworkName(n.name), n.valid);
        // The explanation must be empty exactly when the name is valid, so the two functions
        // cannot disagree.
        EXPECT_EQ(NetworkNameProblem(n.name).isEmpty(), n.valid);
    }
}

TEST_F(NetworkFilesTest, PathsAndKeys)
{
    // Settings and events files share one folder and differ only by the _events suffix, which is
    // why that suffix is barred from names.
    EXPECT_EQ(NetworkFilePath(u"oftc"_s), m_folder.Path() + u"/networks/oftc.ini"_s);
    EXPECT_EQ(NetworkEventsPath(u"oftc"_s), m_folder.Path() + u"/networks/oftc_events.ini"_s);
    EXPECT_EQ(
        NetworkConnectionKeys(),
        (QStringList{u"Server"_s, u"ServerPort"_s, u"ServerSecure"_s, u"ServerSecureBehaviour"_s,
                     u"ServerPass"_s, u"Nick1"_s, u"Nick2"_s, u"Nick3"_s, u"Ident"_s, u"Realname"_s,
                     u"SaslUser"_s, u"SaslPassword"_s, u"ClientCertificate"_s, u"AutoConnect"_s,
                     u"AutoReconnect"_s, u"FloodProtection"_s, u"Codepage"_s, u"QuitMessage"_s}));
    // Each is read and written through the settings table, by its exact key.
    for (const QString& key : NetworkConnectionKeys()) {
        // An assertion rather than an expectation, since the next line dereferences the result.
        ASSERT_NE(FindSettingKey(key), nullptr) << key.toStdString();
        EXPECT_EQ(FindSettingKey(key)->key, key);
    }
}

// A bouncer's network's folder is its id under its entry's, whatever the
// bouncer names it: one plain name inside the entry's folder, never a way
// out, and never the folder of another id.
TEST_F(NetworkFilesTest, BouncerNetworkFoldersStayUnderTheirEntry)
{
    // An id of letters, digits, - and _ is used as it stands; other characters or a length of 65
    // lead to a hashed name. An empty entry falls under Status. The id ~x is hashed although it is
    // harmless as a path, so an id cannot pose as another id's hash.
    const struct {
        QString entry;
        QString id;
        QString folder; // empty: hashed
    } cases[] = {
        {u"work"_s, u"7"_s, u"work/7"_s},
        {QString(), u"7"_s, u"Status/7"_s},
        {u"work"_s, u"a-B_9"_s, u"work/a-B_9"_s},
        {u"work"_s, u".."_s, {}},
        {u"work"_s, u"../../etc"_s, {}},
        {u"work"_s, u"a/b"_s, {}},
        {u"work"_s, u"a.b"_s, {}},
        {u"work"_s, u"~x"_s, {}},
        {u"work"_s, QString(65, u'a'), {}},
        {u"work"_s, u"n\u00e4me"_s, {}},
    };
    QStringList folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QString folder = BouncerNetworkFolder(c.entry, c.id);
        folders << folder;
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(folder, c.folder);
        } else {
            // Takes everything after the first slash, so a second slash from the id would stay in
            // the text and fail the check below. The expected 33 characters are the ~ mark and 32
            // more.
            const QString id = folder.section(u'/', 1);
            EXPECT_EQ(folder.section(u'/', 0, 0), c.entry);
            EXPECT_EQ(id.size(), 33);
            EXPECT_TRUE(id.startsWith(u'~') && !id.contains(u'.') && !id.contains(u'/'));
        }
        EXPECT_EQ(BouncerEventsPath(c.entry, c.id),
                  m_folder.Path() + u"/networks/"_s + folder + u"_events.ini"_s);
    }
    // Ten different pairs must give ten different folders, which covers id 7 under two entries as
    // well as the hashed ids.
    folders.removeDuplicates();
    EXPECT_EQ(folders.size(), std::ssize(cases));
}

// One load: the file's bytes, the exact problems in order, and a function that checks the settings
// that come out.
struct SFileCase {
    const char* name;
    QByteArray file;
    QStringList problems;
    std::function<void(const CSettings&)> check;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the raw
// object.
void PrintTo(const SFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkFileLoad : public NetworkFilesTest, public ::testing::WithParamInterface<SFileCase>
{
};

TEST_P(NetworkFileLoad, LaysTheFileOverTarvoIni)
{
    // The file must be written before the load, and every case uses the same network name, which
    // is why the expected messages all begin with networks/oftc.ini.
    WriteNetwork(u"oftc.ini"_s, GetParam().file);
    const SNetworkFile network = LoadNetworkFile(u"oftc"_s, BaseSettings());
    EXPECT_EQ(network.name, u"oftc"_s);
    EXPECT_EQ(network.problems, GetParam().problems);
    GetParam().check(network.settings);
}

// Case names become part of the test names, so they must be unique and made of letters and digits.
// In the last case the escape character is dropped from the shown value, and [2J plus 37 of the 60
// x's makes 40 characters before the dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkFileLoad,
    ::testing::Values(
        SFileCase{"MissingKeysInherit",
                  "; my second network\r\nServer = irc.oftc.net\r\nServerPort=6697\r\n",
                  {},
                  [](const CSettings& s) {
                      // Only the two keys in the file change; the comment line and the uneven
                      // spacing around = cause no problem report.
                      EXPECT_EQ(s.Server, u"irc.oftc.net"_s);
                      EXPECT_EQ(s.ServerPort, 6697);
                      EXPECT_EQ(s.ServerSecure, 1);
                      EXPECT_EQ(s.Nick1, u"basenick"_s);
                      EXPECT_EQ(s.Realname, u"Base Real"_s);
                      EXPECT_EQ(s.AutoConnect, 1);
                  }},
        SFileCase{"EmptyFileIsTarvoIniWithoutItsServer",
                  "",
                  {},
                  [](const CSettings& s) { EXPECT_EQ(s.Server, u"irc.base.net"_s); }},
        SFileCase{"SecretsNeverInherited",
                  "Server = irc.oftc.net\n",
                  {},
                  [](const CSettings& s) {
                      // The base passwords are dropped even when the lookup asks for the base
                      // server itself, so nothing of them stays behind in the network's settings.
                      EXPECT_EQ(s.ServerPass, QString());
                      EXPECT_EQ(s.SaslPassword, QString());
                      EXPECT_EQ(s.PasswordServer, QString());
                      EXPECT_EQ(s.PasswordFor(u"irc.base.net"_s, true), QString());
                  }},
        SFileCase{"OwnPasswordsGoToOwnServerOnly",
                  "Server=irc.oftc.net\nServerSecure=0\nServerPass=pw\nSaslPassword=sp\n",
                  {},
                  [](const CSettings& s) {
                      EXPECT_EQ(s.PasswordServer, u"irc://irc.oftc.net"_s);
                      EXPECT_EQ(s.PasswordFor(u"irc.oftc.net"_s, false), u"pw"_s);
                      EXPECT_EQ(s.SaslPasswordFor(u"irc.oftc.net"_s, false), u"sp"_s);
                      EXPECT_EQ(s.PasswordFor(u"irc.base.net"_s, true), QString());
                  }},
        SFileCase{"OwnPasswordServerLineKept",
                  "Server=irc.oftc.net\nServerPass=pw\npasswordserver = ircs://bnc.example\n",
                  {},
                  [](const CSettings& s) {
                      // The explicit line wins over the file's Server, so the password is held
                      // back from irc.oftc.net.
                      EXPECT_EQ(s.PasswordServer, u"ircs://bnc.example"_s);
                      EXPECT_EQ(s.PasswordFor(u"irc.oftc.net"_s, true), QString());
                  }},
        SFileCase{"PasswordServerWithoutPasswordsIsDropped",
                  "PasswordServer = ircs://irc.base.net\n",
                  {},
                  [](const CSettings& s) { EXPECT_EQ(s.PasswordServer, QString()); }},
        SFileCase{"ReadAsTarvoIniIs",
                  "serverport = 7000abc\r\nCODEPAGE=UTF8\r\nNick2 =\r\nNick1=a\r\nNick1=b\r\n",
                  {},
                  [](const CSettings& s) {
                      // Keys match in any case, a number ends at its first non-digit (7000abc
                      // gives 7000), and the last of two Nick1 lines counts. An empty Nick2 is a
                      // value of its own and replaces the inherited one.
                      EXPECT_EQ(s.ServerPort, 7000);
                      EXPECT_EQ(s.Codepage, 65001);
                      EXPECT_EQ(s.Nick2, QString());
                      EXPECT_EQ(s.Nick1, u"b"_s);
                  }},
        SFileCase{
            "OtherKeysIgnored",
            "LogDirectory = /etc\r\nBackgroundColor = 000000\r\nNotifyList = x\r\nFoo = 1\r\n",
            {},
            [](const CSettings& s) {
                // Log folder, colour and notify list keep the values they had in the base, and
                // neither these keys nor the unknown Foo is reported.
                EXPECT_EQ(s.LogDirectory, u"logs"_s);
                EXPECT_EQ(s.BackgroundColor, MakeColor(255, 255, 255));
                EXPECT_EQ(s.NotifyList, QString());
            }},
        SFileCase{
            "BadNumbersKeepTarvoIniValues",
            "ServerPort = abc\r\nServerSecure = maybe\r\nAutoConnect = 2\r\n"
            "ServerSecureBehaviour = 3\r\nFloodProtection = -1\r\n",
            {u"networks/oftc.ini: ServerPort \"abc\" is not a valid value; using 6667"_s,
             u"networks/oftc.ini: ServerSecure \"maybe\" is not a valid value; using 1"_s,
             u"networks/oftc.ini: AutoConnect \"2\" is not a valid value; using 1"_s,
             u"networks/oftc.ini: ServerSecureBehaviour \"3\" is not a valid value; using 0"_s,
             u"networks/oftc.ini: FloodProtection \"-1\" is not a valid value; using 1"_s},
            [](const CSettings& s) {
                // A refused value leaves the one already in force, and the message names it.
                // AutoConnect = 2 therefore ends as 1, from the base, not as 0.
                EXPECT_EQ(s.ServerPort, 6667);
                EXPECT_EQ(s.ServerSecure, 1);
                EXPECT_EQ(s.AutoConnect, 1);
                EXPECT_EQ(s.ServerSecureBehaviour, 0);
                EXPECT_EQ(s.FloodProtection, 1);
            }},
        SFileCase{"PortOutOfRangeAfterAGoodOne",
                  "ServerPort = 6697\r\nServerPort = 70000\r\nServerPort = 0\r\n",
                  {u"networks/oftc.ini: ServerPort \"70000\" is not a valid value; using 6697"_s,
                   u"networks/oftc.ini: ServerPort \"0\" is not a valid value; using 6697"_s},
                  [](const CSettings& s) { EXPECT_EQ(s.ServerPort, 6697); }},
        SFileCase{"BadTexts",
                  "Server =\r\nServer = irc.oftc.net 6697\r\nNick1 =\r\nCodepage = latin1\r\n",
                  {u"networks/oftc.ini: Server \"\" is not a valid value; using irc.base.net"_s,
                   u"networks/oftc.ini: Server \"irc.oftc.net 6697\" is not a valid value; "
                   u"using irc.base.net"_s,
                   u"networks/oftc.ini: Nick1 \"\" is not a valid value; using basenick"_s,
                   u"networks/oftc.ini: Codepage \"latin1\" is not a valid value; using acp"_s},
                  [](const CSettings& s) {
                      // Server and Nick1 may not be empty, unlike Nick2, and a server with a space
                      // in it is refused whole rather than cut at the space. Codepage 0 is shown
                      // as acp.
                      EXPECT_EQ(s.Server, u"irc.base.net"_s);
                      EXPECT_EQ(s.Nick1, u"basenick"_s);
                      EXPECT_EQ(s.Codepage, 0);
                  }},
        SFileCase{"ShownValueWithoutControlsAndCut",
                  "ServerPort = \x1b[2J" + QByteArray(60, 'x') + "\r\n",
                  {u"networks/oftc.ini: ServerPort \"[2J"_s + QString(37, u'x') +
                   u"...\" is not a valid value; using 6667"_s},
                  [](const CSettings&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkFilesTest, ManyBadValuesTakeFewLines)
{
    // Of 5000 bad lines the first ten, x0 to x9, are reported one by one and the remaining 4990 in
    // a single line, which makes 11. The good port at the end still takes effect, so reading goes
    // on after the reports stop.
    QByteArray file;
    for (int i = 0; i < 5000; ++i)
        file += "ServerPort = x" + QByteArray::number(i) + "\r\n";
    WriteNetwork(u"oftc.ini"_s, file + "ServerPort = 7000\r\n");
    const SNetworkFile network = LoadNetworkFile(u"oftc"_s, BaseSettings());
    // Stops the test here on a short list, as the lines below index into it.
    ASSERT_EQ(network.problems.size(), 11);
    EXPECT_EQ(network.problems[9],
              u"networks/oftc.ini: ServerPort \"x9\" is not a valid value; using 6667"_s);
    EXPECT_EQ(network.problems[10], u"networks/oftc.ini: 4990 more values are not valid"_s);
    EXPECT_EQ(network.settings.ServerPort, 7000);
}

TEST_F(NetworkFilesTest, UnreadableFileIsListedWithoutConnectingAtStart)
{
    QDir(m_folder.Path()).mkpath(u"networks/dir.ini"_s);
    // Opening a pipe for reading normally blocks until something writes to it, so a loader that
    // opened it without looking at its kind would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_folder.File(u"networks/pipe.ini"_s)).constData(), 0600),
              0);
    // A link to a target that does not exist: the folder has an entry, but there is nothing to
    // read behind it.
    QFile::link(m_folder.File(u"networks/nowhere"_s), m_folder.File(u"networks/gone.ini"_s));
    // The Server line alone pushes the file past 1 MiB. It stands first, so a loader that read
    // only up to the limit would pick up irc.huge.net and fail below.
    WriteNetwork(u"huge.ini"_s, "Server = irc.huge.net\r\n" + QByteArray(1024 * 1024, ';'));
    WriteNetwork(u"good.ini"_s, "Server = irc.good.net\r\nAutoConnect = 1\r\n");

    // Asked for by name, a folder gives a problem like the others do, but the listing below leaves
    // it out: five entries end in .ini and four networks come back.
    const SNetworkFile dir = LoadNetworkFile(u"dir"_s, BaseSettings());
    EXPECT_EQ(dir.problems, QStringList{u"networks/dir.ini cannot be read (not a plain file); "
                                        u"Tarvo.ini's values are used, without connecting at "
                                        u"start"_s});
    EXPECT_EQ(LoadNetworkFile(u"absent"_s, BaseSettings()).problems.size(), 1);

    const std::vector<SNetworkFile> networks = LoadNetworkFiles(BaseSettings());
    ASSERT_EQ(networks.size(), 4u);
    EXPECT_EQ(networks[0].name, u"gone"_s);
    EXPECT_EQ(networks[1].name, u"good"_s);
    EXPECT_EQ(networks[2].name, u"huge"_s);
    EXPECT_EQ(networks[3].name, u"pipe"_s);
    for (const SNetworkFile& network : networks) {
        SCOPED_TRACE(network.name.toStdString());
        const bool good = network.name == u"good"_s;
        EXPECT_EQ(network.problems.size(), good ? 0 : 1);
        // The base has AutoConnect on, so 0 shows that it is switched off for an unreadable file
        // and not just inherited. The base server stays, but its password does not.
        EXPECT_EQ(network.settings.AutoConnect, good ? 1 : 0);
        EXPECT_EQ(network.settings.Server, good ? u"irc.good.net"_s : u"irc.base.net"_s);
        EXPECT_EQ(network.settings.ServerPass, QString());
    }
    EXPECT_TRUE(networks[2].problems.at(0).contains(u"larger than 1 MiB"_s));
}

TEST_F(NetworkFilesTest, ListsValidNamesInOrderAndSaysWhichItSkips)
{
    // Besides good names there are refused ones, two that differ only in case, and three that are
    // passed over without a message: zeta.INI, work.ini.new and the events file. Writing both
    // OFTC.ini and oftc.ini needs a file system that tells case apart.
    for (const char* file :
         {"oftc.ini", "Libera.Chat.ini", "bad name.ini", ".hidden.ini", "...ini", "Status.ini",
          "oftc_events.ini", "OFTC.ini", "zeta.INI", "work.ini.new", "work.ini"})
        WriteNetwork(QString::fromUtf8(file), "Nick1 = n\r\n");
    // A bad value inside a file does not remove the network from the list; it only adds a problem
    // to it.
    WriteNetwork(u"bad.ini"_s, "ServerPort = none\r\n");

    QStringList skipped;
    const std::vector<SNetworkFile> networks = LoadNetworkFiles(BaseSettings(), &skipped);
    QStringList names;
    for (const SNetworkFile& network : networks)
        names << network.name;
    // The order ignores case, so bad comes before Libera.Chat. Of the two spellings of oftc the
    // capital one is kept and the other is reported as a duplicate.
    EXPECT_EQ(names, (QStringList{u"bad"_s, u"Libera.Chat"_s, u"OFTC"_s, u"work"_s}));
    EXPECT_EQ(networks[0].problems.size(), 1);
    EXPECT_EQ(networks[3].settings.Nick1, u"n"_s);
    EXPECT_EQ(
        skipped,
        (QStringList{u"networks/...ini is skipped: A name cannot start with \".\"."_s,
                     u"networks/.hidden.ini is skipped: A name cannot start with \".\"."_s,
                     u"networks/bad name.ini is skipped: Use only letters, digits, \"-\", \"_\" "
                     u"and \".\"."_s,
                     u"networks/oftc.ini is skipped: networks/OFTC.ini has that name"_s,
                     u"networks/Status.ini is skipped: \"Status\" is the name of a window."_s}));
}

TEST_F(NetworkFilesTest, NoFolderNoNetworks)
{
    QDir(m_folder.File(u"networks"_s)).removeRecursively();
    // Starts with an entry to show that the list is cleared even when there is no folder to go
    // through.
    QStringList skipped{u"stale"_s};
    EXPECT_TRUE(LoadNetworkFiles(BaseSettings(), &skipped).empty());
    EXPECT_TRUE(skipped.isEmpty());
}

TEST_F(NetworkFilesTest, SavedFileReadsBackAndIsPrivate)
{
    // With the folder gone, the save has to create it, and its mode can then be checked too.
    QDir(m_folder.File(u"networks"_s)).removeRecursively();
    CSettings settings = BaseSettings();
    settings.Server = u"irc.oftc.net"_s;
    settings.ServerPort = 6697;
    settings.ServerSecureBehaviour = 2;
    settings.Nick1 = u"me"_s;
    settings.Nick2.clear();
    settings.Codepage = 65001;
    settings.AutoConnect = 0;
    settings.ServerPass = u"pw"_s;
    settings.SaslPassword.clear();
    settings.PasswordServer.clear();
    settings.LogDirectory = u"elsewhere"_s;
    ASSERT_TRUE(SaveNetworkFile(u"oftc"_s, settings));

    EXPECT_EQ(Mode(NetworkFolderPath()), 0700);
    EXPECT_EQ(Mode(NetworkFilePath(u"oftc"_s)), 0600);
    const QByteArray bytes = m_folder.Read(u"networks/oftc.ini"_s);
    EXPECT_TRUE(bytes.startsWith("Server = irc.oftc.net\r\nServerPort = 6697\r\n"))
        << bytes.toStdString();
    // The empty key has to be written out. Were it left out, the next load would inherit
    // basenick2.
    EXPECT_TRUE(bytes.contains("Nick2 = \r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("PasswordServer = ircs://irc.oftc.net\r\n")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("LogDirectory")) << bytes.toStdString();

    // Read over other settings: what was saved comes back, an empty Nick2 included.
    const SNetworkFile network = LoadNetworkFile(u"oftc"_s, BaseSettings());
    EXPECT_TRUE(network.problems.isEmpty()) << network.problems.join(u'\n').toStdString();
    // Compares each connection key as text, so a key that is saved but not read back, or the
    // reverse, is named in the failure.
    for (const QString& key : NetworkConnectionKeys()) {
        const SSettingKey& entry = *FindSettingKey(key);
        EXPECT_EQ(SettingValueText(network.settings, entry), SettingValueText(settings, entry))
            << key.toStdString();
    }
    EXPECT_EQ(network.settings.PasswordFor(u"irc.oftc.net"_s, true), u"pw"_s);
    EXPECT_EQ(network.settings.LogDirectory, u"logs"_s);
}

TEST_F(NetworkFilesTest, SaveKeepsCommentsAndOtherLinesOfAnExistingFile)
{
    // The old file mixes a comment, an unknown key and known keys, so the check below can tell
    // which lines are replaced and which stay.
    WriteNetwork(u"oftc.ini"_s, "; my account\r\nServer = old.example\r\nFoo = bar\r\n"
                                "ServerPass = oldpw\r\nPasswordServer = irc://old.example\r\n");
    // Made by hand, readable by all: a save makes it private.
    QFile::setPermissions(NetworkFilePath(u"oftc"_s), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther);
    CSettings settings = BaseSettings();
    settings.Server = u"irc.oftc.net"_s;
    settings.ServerPass.clear();
    settings.SaslPassword.clear();
    ASSERT_TRUE(SaveNetworkFile(u"oftc"_s, settings));

    const QByteArray bytes = m_folder.Read(u"networks/oftc.ini"_s);
    // Known keys are rewritten where they stand, and Foo keeps its place between them. With both
    // passwords empty, the old password and its server are blanked rather than left in the file.
    // Keys the file lacked, such as Nick1, are added.
    EXPECT_TRUE(bytes.startsWith("; my account\r\nServer = irc.oftc.net\r\nFoo = bar\r\n"
                                 "ServerPass = \r\nPasswordServer = \r\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Nick1 = basenick\r\n")) << bytes.toStdString();
    // The mode was 0644 before the save, so keeping the existing file's permissions would fail
    // here.
    EXPECT_EQ(Mode(NetworkFilePath(u"oftc"_s)), 0600);
    const SNetworkFile network = LoadNetworkFile(u"oftc"_s, BaseSettings());
    EXPECT_EQ(network.settings.ServerPass, QString());
    EXPECT_EQ(network.settings.PasswordServer, QString());
}

TEST_F(NetworkFilesTest, RemoveTakesOnlyTheIni)
{
    WriteNetwork(u"oftc.ini"_s, "Server = irc.oftc.net\r\n");
    // The events file, the log and the main settings file surround the one to be removed; each is
    // checked afterwards.
    WriteNetwork(u"oftc_events.ini"_s, "[Connect]\r\n");
    QDir(m_folder.Path()).mkpath(u"logs/oftc"_s);
    m_folder.Write(u"logs/oftc/#tarvo.log"_s, "hello\r\n");
    m_folder.Write(u"Tarvo.ini"_s, "Server = irc.base.net\r\n");

    EXPECT_TRUE(RemoveNetworkFile(u"oftc"_s));
    EXPECT_FALSE(QFileInfo::exists(NetworkFilePath(u"oftc"_s)));
    EXPECT_TRUE(QFileInfo::exists(NetworkEventsPath(u"oftc"_s)));
    EXPECT_EQ(m_folder.Read(u"logs/oftc/#tarvo.log"_s), "hello\r\n");
    // A second removal succeeds as well: the result says that the file is not there, not that this
    // call deleted it.
    EXPECT_TRUE(RemoveNetworkFile(u"oftc"_s)); // already gone

    // A name that is no network's never reaches a file outside networks/.
    EXPECT_FALSE(RemoveNetworkFile(u"../Tarvo"_s));
    EXPECT_FALSE(SaveNetworkFile(u"../Tarvo"_s, BaseSettings()));
    // Joined to the folder, the refused name would lead to this very file, so its unchanged
    // content shows that neither call touched it.
    EXPECT_EQ(m_folder.Read(u"Tarvo.ini"_s), "Server = irc.base.net\r\n");
}

} // namespace
