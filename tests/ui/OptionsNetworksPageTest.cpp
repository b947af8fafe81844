/*
 * Drives the Networks page of the options sheet through its real widgets and checks list rows,
 * messages, button states and the bytes of the files under networks/. A change travels in two
 * stages: a dialog's OK or a confirmed removal alters only the page's own list, and the sheet's
 * Apply or OK then writes or deletes the files and emits NetworksChanged. The fixture puts the
 * global theSettings, a temporary program folder and a scripted prompt in place before it opens
 * the sheet, because the page takes its networks, inherited values and answers from them. Rows are
 * sorted by name, so the row numbers in the tests depend on which networks exist at that moment.
 */
#include "CAddNetworkDlg.h"
#include "CNetworkEditDlg.h"
#include "COptionsNetworksPage.h"
#include "COptionsSheet.h"
#include "CSettings.h"
#include "NetworkFiles.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "ScriptedPrompt.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QRect kHandheld(0, 0, 480, 800);

// The sheet in its handheld form on the Networks page, over a Tarvo.ini with
// passwords of its own and two further networks.
class OptionsNetworksPageTest : public ::testing::Test
{
protected:
    // Settings and files come first and the sheet last, so that the page finds both networks when
    // it is filled.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        theSettings.Server = u"irc.base.net"_s;
        theSettings.Nick1 = u"basenick"_s;
        // Both base passwords are distinctive strings, so a test can search a saved network file
        // for them and notice if they were copied there.
        theSettings.ServerPass = u"basepw"_s;
        theSettings.SaslPassword = u"basesasl"_s;
        // Called once server and passwords are set: the binding records the server of this moment
        // and does not follow later changes to Server.
        theSettings.BindPasswordsToServer();
        SetProgramFolder(m_folder.Path());
        m_folder.Write(u"Tarvo.ini"_s, "Server = irc.base.net\r\n");
        QDir(m_folder.Path()).mkdir(u"networks"_s);
        // The leading remark and the stored password are there to be found again after an edit.
        // Port and TLS differ from the defaults, so they show up in the row text.
        m_folder.Write(u"networks/oftc.ini"_s, "; mine\r\nServer = irc.oftc.net\r\nServerPort = "
                                               "6697\r\nServerSecure = 1\r\nServerPass = pw\r\n");
        // Holds a server and nothing else, so its other values, such as port 6667 without TLS,
        // come from the settings underneath.
        m_folder.Write(u"networks/work.ini"_s, "Server = irc.work.example\r\n");
        OpenSheet();
    }

    // theSettings outlives the test, so it is reset for the next one. The sheet goes first, while
    // the prompt its page points to still exists.
    void TearDown() override
    {
        m_sheet.reset();
        theSettings.ResetToDefaults();
    }

    void OpenSheet()
    {
        m_sheet = std::make_unique<COptionsSheet>(nullptr, kHandheld);
        m_sheet->show();
        // Pages build their controls when they are first shown, so the list and the buttons can be
        // used only after this switch.
        m_sheet->Tabs()->setCurrentWidget(m_sheet->NetworksPage());
        m_page = m_sheet->NetworksPage();
        // From here on the page's questions are answered from the script, in the order the answers
        // were added, and no box waits for a user.
        m_page->SetPrompt(&m_prompt);
        m_changed = std::make_unique<QSignalSpy>(m_sheet.get(), &COptionsSheet::NetworksChanged);
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_page->List()->count(); ++i)
            rows << m_page->List()->item(i)->text();
        return rows;
    }

    // Returns the raw bytes on disk, so comparisons cover the CRLF line ends too. The name
    // includes the .ini ending.
    QByteArray File(const QString& name) const { return m_folder.Read(u"networks/"_s + name); }

    // The click returns with the dialog still open, which lets the test work on it. A function
    // with a return value cannot use ASSERT, so a missing dialog comes back as null and the caller
    // has to stop on it.
    CAddNetworkDlg* OpenAdd()
    {
        QTest::mouseClick(m_page->AddButton(), Qt::LeftButton);
        CAddNetworkDlg* dialog = m_page->AddDialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    // The row is chosen first because the Edit button is disabled without a current row. Call this
    // again for each edit instead of keeping the pointer from an earlier one.
    CNetworkEditDlg* OpenEdit(int row)
    {
        m_page->List()->setCurrentRow(row);
        QTest::mouseClick(m_page->EditButton(), Qt::LeftButton);
        CNetworkEditDlg* dialog = m_page->EditDialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }

    // Sends key events instead of calling setText, so the field sees a user's typing; the dialogs
    // tell a typed name or password from one they filled in. An empty text just clears the field.
    static void Retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Members are destroyed in reverse order, so the folder and the prompt outlast the sheet that
    // uses them.
    CTempFolder m_folder;
    CScriptedPrompt m_prompt;
    std::unique_ptr<COptionsSheet> m_sheet;
    // Owned by m_sheet, and therefore dangling once TearDown has reset it.
    COptionsNetworksPage* m_page = nullptr;
    std::unique_ptr<QSignalSpy> m_changed;
};

TEST_F(OptionsNetworksPageTest, ListsTheFurtherNetworks)
{
    // The name is the file name without .ini. work.ini has no port line, so 6667 is inherited, and
    // ", TLS" appears only for a network with ServerSecure set.
    EXPECT_EQ(Rows(), (QStringList{u"oftc (irc.oftc.net, port 6697, TLS)"_s,
                                   u"work (irc.work.example, port 6667)"_s}));
    // No row was chosen by the test, so the page itself makes one current when it fills the list.
    EXPECT_TRUE(m_page->EditButton()->isEnabled());
    // Row -1 means no current row, and then there is nothing to edit or remove.
    m_page->List()->setCurrentRow(-1);
    EXPECT_FALSE(m_page->EditButton()->isEnabled());
    EXPECT_FALSE(m_page->RemoveButton()->isEnabled());
}

TEST_F(OptionsNetworksPageTest, AddedNetworkIsWrittenOnApplyWithoutTarvoIniPasswords)
{
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    // The dialog opens on its first known network with name and TLS already filled in, so a plain
    // OK adds Libera.Chat. Other tests rely on this.
    EXPECT_EQ(add->NetworkList()->currentText(), u"Libera.Chat"_s);
    EXPECT_EQ(add->NameEdit()->text(), u"Libera.Chat"_s);
    EXPECT_TRUE(add->SecureCheck()->isChecked());
    add->NetworkList()->setCurrentIndex(1);
    EXPECT_EQ(add->NameEdit()->text(), u"OFTC"_s);
    // Named as the network it is, that name is taken in another case.
    EXPECT_FALSE(add->OkButton()->isEnabled());
    EXPECT_EQ(add->ProblemLabel()->text(), u"There is a network named OFTC."_s);
    Retype(add->NameEdit(), u"oftc2"_s);
    QTest::mouseClick(add->OkButton(), Qt::LeftButton);

    // The list stays sorted: oftc2 lands between oftc and work, and the new row becomes the
    // current one.
    EXPECT_EQ(Rows().at(1), u"oftc2 (irc.oftc.net, port 6697, TLS)"_s);
    EXPECT_EQ(m_page->List()->currentRow(), 1);
    // The dialog's OK has only changed the list; the file appears with Apply.
    EXPECT_FALSE(QFileInfo::exists(NetworkFilePath(u"oftc2"_s)));
    m_sheet->ApplyAction()->trigger();
    EXPECT_EQ(m_changed->count(), 1);
    const QByteArray saved = File(u"oftc2.ini"_s);
    EXPECT_TRUE(saved.startsWith("Server = irc.oftc.net\r\nServerPort = 6697\r\n"
                                 "ServerSecure = 1\r\n"))
        << saved.toStdString();
    // A new network starts from the Tarvo.ini settings, so the nick is carried over, while the two
    // passwords, which belong to another server, are not.
    EXPECT_TRUE(saved.contains("Nick1 = basenick\r\n"));
    EXPECT_FALSE(saved.contains("basepw"));
    EXPECT_FALSE(saved.contains("basesasl"));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(NetworkFilePath(u"oftc2"_s)).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
    // 0600, readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Nothing new to write: no signal.
    m_sheet->ApplyAction()->trigger();
    EXPECT_EQ(m_changed->count(), 1);
}

TEST_F(OptionsNetworksPageTest, AddSaysWhyANameOrServerIsRefused)
{
    // One round in the dialog and the message expected for it. An empty problem means that the
    // name is accepted and OK is enabled.
    struct SCase {
        int network;
        QString host;
        QString name;
        QString problem;
    };
    // Names are compared without regard to case, so WORK collides with work.ini and status with
    // the Status window. The check for allowed characters comes before the one for a leading dot:
    // "../x" fails on its slash, while ".hidden" has only allowed characters and gets the message
    // about the dot. The last two rows differ only in the host, which counts for an own server,
    // entry 2.
    const SCase cases[] = {
        {0, QString(), u"Home"_s, QString()},
        {0, QString(), u"WORK"_s, u"There is a network named WORK."_s},
        {0, QString(), QString(), u"Enter a name."_s},
        {0, QString(), u"my net"_s, u"Use only letters, digits, \"-\", \"_\" and \".\"."_s},
        {0, QString(), u"../x"_s, u"Use only letters, digits, \"-\", \"_\" and \".\"."_s},
        {0, QString(), u".hidden"_s, u"A name cannot start with \".\"."_s},
        {0, QString(), u"status"_s, u"\"Status\" is the name of a window."_s},
        {2, QString(), u"mine"_s, u"Enter a host without spaces and a port from 1 to 65535."_s},
        {2, u"irc.x.net"_s, u"mine"_s, QString()},
    };
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // One dialog serves all cases, so each sets all three fields. The name goes last, because
        // choosing a network or typing a host can fill it in.
        add->NetworkList()->setCurrentIndex(c.network);
        Retype(add->HostEdit(), c.host);
        Retype(add->NameEdit(), c.name);
        EXPECT_EQ(add->ProblemLabel()->text(), c.problem);
        EXPECT_EQ(add->OkButton()->isEnabled(), c.problem.isEmpty());
    }
}

// An own server: the name follows the host until one is typed, and a typed
// port stays when TLS is switched off.
TEST_F(OptionsNetworksPageTest, AddOwnServer)
{
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    // Entry 2 is the own server, the choice that needs the host field.
    add->NetworkList()->setCurrentIndex(2);
    EXPECT_TRUE(add->HostEdit()->isVisible());
    QTest::keyClicks(add->HostEdit(), u"irc.home.example"_s);
    EXPECT_EQ(add->NameEdit()->text(), u"irc.home.example"_s);
    EXPECT_EQ(add->PortEdit()->text(), u"6697"_s);
    Retype(add->PortEdit(), u"7000"_s);
    // Without a typed port this would be free to change the number; 7000 was typed, so it has to
    // stay.
    add->SecureCheck()->setChecked(false);
    EXPECT_EQ(add->PortEdit()->text(), u"7000"_s);
    Retype(add->NameEdit(), u"home"_s);
    // The host loses its last letter and becomes irc.home.exampl. The name was typed by now and no
    // longer follows, and the row below shows the shortened host.
    QTest::keyClick(add->HostEdit(), Qt::Key_Backspace);
    EXPECT_EQ(add->NameEdit()->text(), u"home"_s);
    QTest::mouseClick(add->OkButton(), Qt::LeftButton);
    // Row 0, since home sorts before oftc, and no ", TLS" because the box was cleared.
    EXPECT_EQ(Rows().at(0), u"home (irc.home.exampl, port 7000)"_s);
}

TEST_F(OptionsNetworksPageTest, EditIsWrittenOnApplyKeepingTheFilesOtherLines)
{
    CNetworkEditDlg* edit = OpenEdit(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->ServerEdit()->text(), u"irc.oftc.net"_s);
    // oftc.ini has no nick, so the form shows the one inherited from the settings.
    EXPECT_EQ(edit->NickEdit(1)->text(), u"basenick"_s);
    // The stored password shows nothing of itself.
    EXPECT_EQ(edit->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->PasswordEdit()->text(), QString());
    EXPECT_EQ(edit->PasswordEdit()->placeholderText(), u"stored, unchanged"_s);
    EXPECT_EQ(edit->SaslPasswordEdit()->placeholderText(), u"none"_s);
    EXPECT_EQ(edit->PasswordServerLabel()->text(), u"Passwords are for irc.oftc.net (TLS only)"_s);

    Retype(edit->NickEdit(1), u"me"_s);
    Retype(edit->NickEdit(2), QString());
    // A space is typed into a field here, not taken by the sheet.
    Retype(edit->RealnameEdit(), u"My Name"_s);
    edit->FloodProtectionCheck()->setChecked(false);
    edit->AutoConnectCheck()->setChecked(true);
    edit->CodepageList()->setCurrentText(u"utf8"_s);
    // The index is what gets stored: 2 comes back below as ServerSecureBehaviour = 2.
    edit->CertificateList()->setCurrentIndex(2);
    QTest::mouseClick(edit->OkButton(), Qt::LeftButton);
    // After the dialog's OK the change is held by the page alone: no signal yet, and the file is
    // as it was.
    EXPECT_EQ(m_changed->count(), 0);
    EXPECT_FALSE(File(u"oftc.ini"_s).contains("me"));

    m_sheet->ApplyAction()->trigger();
    EXPECT_EQ(m_changed->count(), 1);
    const QByteArray saved = File(u"oftc.ini"_s);
    EXPECT_TRUE(saved.startsWith("; mine\r\nServer = irc.oftc.net\r\n")) << saved.toStdString();
    // ServerPass survives because its field was never typed in. The emptied second nick is written
    // as an empty value, not left out. PasswordServer is new in the file and names the server the
    // password is for, with ircs standing for TLS.
    for (const char* line :
         {"ServerPass = pw\r\n", "Nick1 = me\r\n", "Nick2 = \r\n", "Realname = My Name\r\n",
          "FloodProtection = 0\r\n", "AutoConnect = 1\r\n", "Codepage = utf8\r\n",
          "ServerSecureBehaviour = 2\r\n", "PasswordServer = ircs://irc.oftc.net\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line;
    // The other network was not touched.
    EXPECT_EQ(File(u"work.ini"_s), "Server = irc.work.example\r\n");
}

// What is typed replaces the stored password and binds it to the server
// above; a field typed in and emptied removes it.
TEST_F(OptionsNetworksPageTest, TypedPasswordReplacesTheStoredOne)
{
    CNetworkEditDlg* edit = OpenEdit(0);
    ASSERT_NE(edit, nullptr);
    // The server moves and only the SASL password is typed. The untouched ServerPass is kept, and
    // both are then bound to irc2.oftc.net.
    Retype(edit->ServerEdit(), u"irc2.oftc.net"_s);
    QTest::keyClicks(edit->SaslPasswordEdit(), u"sasl"_s);
    QTest::mouseClick(edit->OkButton(), Qt::LeftButton);
    m_sheet->ApplyAction()->trigger();
    SNetworkFile network = LoadNetworkFile(u"oftc"_s, theSettings);
    EXPECT_EQ(network.settings.SaslPassword, u"sasl"_s);
    EXPECT_EQ(network.settings.ServerPass, u"pw"_s);
    EXPECT_EQ(network.settings.PasswordServer, u"ircs://irc2.oftc.net"_s);

    edit = OpenEdit(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->SaslPasswordEdit()->placeholderText(), u"stored, unchanged"_s);
    // One letter typed and deleted leaves the field as empty as before, yet it now counts as
    // edited. The placeholder tells the two states apart: "stored, unchanged" before, "none"
    // after.
    QTest::keyClicks(edit->PasswordEdit(), u"x"_s);
    QTest::keyClick(edit->PasswordEdit(), Qt::Key_Backspace);
    EXPECT_EQ(edit->PasswordEdit()->placeholderText(), u"none"_s);
    QTest::mouseClick(edit->OkButton(), Qt::LeftButton);
    m_sheet->ApplyAction()->trigger();
    network = LoadNetworkFile(u"oftc"_s, theSettings);
    // Loaded over theSettings, whose own ServerPass is basepw, and still empty: a removed password
    // is not replaced by the one from Tarvo.ini.
    EXPECT_EQ(network.settings.ServerPass, QString());
    EXPECT_EQ(network.settings.SaslPassword, u"sasl"_s);
}

TEST_F(OptionsNetworksPageTest, EditRefusesAnEmptyServerOrNick)
{
    CNetworkEditDlg* edit = OpenEdit(1);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->OkButton()->isEnabled());
    // A port typed behind the host puts a space into the server, which is refused.
    Retype(edit->ServerEdit(), u"irc.work.example 6697"_s);
    EXPECT_FALSE(edit->OkButton()->isEnabled());
    // The server is made valid again first, so that the missing nick is the one problem left to
    // report.
    Retype(edit->ServerEdit(), u"irc.work.example"_s);
    Retype(edit->NickEdit(1), QString());
    EXPECT_FALSE(edit->OkButton()->isEnabled());
    EXPECT_EQ(edit->ProblemLabel()->text(), u"Enter a first nick."_s);
}

// The form fits the screen it opens on; what does not fit scrolls.
TEST_F(OptionsNetworksPageTest, EditFitsTheScreen)
{
    CNetworkEditDlg* edit = OpenEdit(0);
    ASSERT_NE(edit, nullptr);
    // The dialog is measured against the screen it is really on, not against kHandheld, which only
    // the sheet was given.
    const QRect screen = edit->screen()->availableGeometry();
    EXPECT_LE(edit->height(), screen.height());
    EXPECT_LE(edit->width(), screen.width());
    // Fields keep at least two text heights, so a small screen makes the form scroll instead of
    // squeezing them.
    for (const QWidget* field : {static_cast<QWidget*>(edit->ServerEdit()),
                                 static_cast<QWidget*>(edit->QuitMessageEdit())})
        EXPECT_GE(field->height(), edit->fontMetrics().height() * 2);
}

TEST_F(OptionsNetworksPageTest, RemoveAsksAndTakesOnlyTheFileOnApply)
{
    // The events script and the log have to outlive the network's own file, so both exist before
    // the removal.
    m_folder.Write(u"networks/oftc_events.ini"_s, "[Connect]\r\n");
    QDir(m_folder.Path()).mkpath(u"logs/oftc"_s);
    m_folder.Write(u"logs/oftc/#tarvo.log"_s, "hello\r\n");
    m_page->List()->setCurrentRow(0);

    // Queued before the click, because the question is asked and answered while the click is
    // handled.
    m_prompt.AddAnswer(PromptAnswer::No);
    QTest::mouseClick(m_page->RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Rows().size(), 2);
    // Has to be fatal, as the next lines read element 0.
    ASSERT_EQ(m_prompt.Questions().size(), 1u);
    EXPECT_EQ(m_prompt.Questions()[0].text,
              u"Remove the network oftc? Its file networks/oftc.ini goes when the options are "
              u"applied; its events script and logs stay."_s);
    EXPECT_EQ(m_prompt.Questions()[0].buttons, PromptButtons::YesNo);

    m_prompt.AddAnswer(PromptAnswer::Yes);
    QTest::mouseClick(m_page->RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList{u"work (irc.work.example, port 6667)"_s});
    // The row is gone, but the file stays until the sheet's OK.
    EXPECT_TRUE(QFileInfo::exists(NetworkFilePath(u"oftc"_s)));

    m_sheet->OkAction()->trigger();
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_changed->count(), 1);
    EXPECT_FALSE(QFileInfo::exists(NetworkFilePath(u"oftc"_s)));
    EXPECT_TRUE(QFileInfo::exists(NetworkEventsPath(u"oftc"_s)));
    EXPECT_EQ(m_folder.Read(u"logs/oftc/#tarvo.log"_s), "hello\r\n");
}

// Removed and added again under the same name before applying: the new one.
TEST_F(OptionsNetworksPageTest, RemovedThenAddedAgainIsTheNewOne)
{
    m_prompt.AddAnswer(PromptAnswer::Yes);
    m_page->List()->setCurrentRow(0);
    QTest::mouseClick(m_page->RemoveButton(), Qt::LeftButton);
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    // The name is free again as soon as the row is removed, although oftc.ini is still on disk.
    Retype(add->NameEdit(), u"oftc"_s);
    QTest::mouseClick(add->OkButton(), Qt::LeftButton);
    m_sheet->ApplyAction()->trigger();
    const QByteArray saved = File(u"oftc.ini"_s);
    // The file begins with the new server and not with "; mine", so it was written afresh and not
    // merged into the old lines. Searching for "pw" covers the old password and basepw alike.
    EXPECT_TRUE(saved.startsWith("Server = irc.libera.chat\r\n")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("pw"));
}

TEST_F(OptionsNetworksPageTest, CancelWritesNothing)
{
    const QByteArray oftc = File(u"oftc.ini"_s);
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add->OkButton(), Qt::LeftButton);
    // Libera.Chat now holds row 0, so row 1 is oftc, and row 2, removed further down, is work. An
    // addition, an edit and a removal are thus all pending when Cancel comes.
    CNetworkEditDlg* edit = OpenEdit(1);
    ASSERT_NE(edit, nullptr);
    Retype(edit->NickEdit(1), u"changed"_s);
    QTest::mouseClick(edit->OkButton(), Qt::LeftButton);
    m_prompt.AddAnswer(PromptAnswer::Yes);
    m_page->List()->setCurrentRow(2);
    QTest::mouseClick(m_page->RemoveButton(), Qt::LeftButton);

    m_sheet->CancelAction()->trigger();
    EXPECT_EQ(m_changed->count(), 0);
    EXPECT_EQ(QDir(NetworkFolderPath()).entryList(QDir::Files),
              (QStringList{u"oftc.ini"_s, u"work.ini"_s}));
    EXPECT_EQ(File(u"oftc.ini"_s), oftc);
    EXPECT_EQ(File(u"work.ini"_s), "Server = irc.work.example\r\n");
}

// A network that cannot be written keeps the sheet open on this page with
// the reason, and goes out with the next OK once it can.
TEST_F(OptionsNetworksPageTest, FailedWriteKeepsTheSheetOpenAndTheChange)
{
    // A plain file in place of the folder makes each write below it fail, whatever rights the user
    // running the tests has.
    QDir(NetworkFolderPath()).removeRecursively();
    m_folder.Write(u"networks"_s, "in the way");
    CAddNetworkDlg* add = OpenAdd();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add->OkButton(), Qt::LeftButton);
    // Leaves the Networks page, so that the check below proves that the failed OK brought it back.
    m_sheet->Tabs()->setCurrentIndex(0);

    m_sheet->OkAction()->trigger();
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(m_sheet->CurrentPage(), m_page);
    EXPECT_EQ(m_page->MessageLabel()->text(), u"Could not write networks/Libera.Chat.ini."_s);
    EXPECT_EQ(m_changed->count(), 0);

    // The way is free, but there is no networks folder any more, so the second OK has to create
    // it. The network added before the failure is still pending and is written without being
    // entered again.
    QFile::remove(m_folder.File(u"networks"_s));
    m_sheet->OkAction()->trigger();
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_changed->count(), 1);
    EXPECT_TRUE(File(u"Libera.Chat.ini"_s).startsWith("Server = irc.libera.chat\r\n"));
}

} // namespace
