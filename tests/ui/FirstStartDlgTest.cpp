/*
 * Checks the first start dialog, from the rules for a nick and a server up to a login on an IRC
 * server run on the local machine. Free functions are checked with tables, the dialog itself with
 * simulated keys and clicks over a real main window, or over a bare widget with a callback in
 * place of the connection. The settings are global, so tests that open the dialog reset them
 * before and after and first point the program folder to a temporary one. The dialog is deleted
 * some time after it closes, which is why it is held by QPointer and awaited.
 */
#include "CChannelBar.h"
#include "CSessionList.h"
#include "CClientContainer.h"
#include "CFirstStartDlg.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "NgircdServer.h"
#include "ProgramFolder.h"
#include "TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(FirstStartNick, FollowsTheIrcRules)
{
    struct SCase {
        QString nick;
        bool valid;
    };
    // The length limit lies between 30 and 31 characters. A digit or a hyphen is fine inside a
    // nick but not as its first character, and letters are not limited to ASCII. Control
    // characters fail in any of the places tried here, including 0x7F at the end.
    const SCase cases[] = {
        {u"a"_s, true},       {u"tarvo_fan"_s, true},    {u"[away]|x`^{}"_s, true},
        {u"nick-2"_s, true},  {QString(30, u'n'), true}, {QString(31, u'n'), false},
        {QString(), false},   {u"two words"_s, false},   {u"a,b"_s, false},
        {u":nick"_s, false},  {u"ni:ck"_s, false},       {u"a@b"_s, false},
        {u"nick!"_s, false},  {u"#chan"_s, false},       {u"Jürgen"_s, true},
        {u"1nick"_s, false},  {u"-nick"_s, false},       {u"nick\u0001"_s, false},
        {u"ni\tck"_s, false}, {u"nick\u007f"_s, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsValidNick(c.nick), c.valid) << c.nick.toStdString();
}

TEST(FirstStartNetwork, LeadsToServerPortAndTls)
{
    struct SCase {
        EFirstStartNetwork network;
        bool secure;
        QString host;
        int port;
        QString wantHost;
        int wantPort;
    };
    // For a known network the TLS flag alone picks the port, 6697 with it and 6667 without. For
    // Other the typed port counts even when it contradicts the flag, as in the last row, where
    // 6697 stays without TLS and the blanks around the host are trimmed.
    const SCase cases[] = {
        {EFirstStartNetwork::LiberaChat, true, QString(), 0, u"irc.libera.chat"_s, 6697},
        {EFirstStartNetwork::LiberaChat, false, QString(), 0, u"irc.libera.chat"_s, 6667},
        {EFirstStartNetwork::Oftc, true, QString(), 0, u"irc.oftc.net"_s, 6697},
        {EFirstStartNetwork::Oftc, false, QString(), 0, u"irc.oftc.net"_s, 6667},
        // Own host and port from the hidden fields do not leak into a known network.
        {EFirstStartNetwork::LiberaChat, true, u"irc.own.net"_s, 7000, u"irc.libera.chat"_s, 6697},
        {EFirstStartNetwork::Other, true, u"irc.own.net"_s, 7000, u"irc.own.net"_s, 7000},
        {EFirstStartNetwork::Other, false, u" irc.own.net "_s, 6697, u"irc.own.net"_s, 6697},
    };
    for (const SCase& c : cases) {
        const SServerChoice server = ServerFor(c.network, c.secure, c.host, c.port);
        EXPECT_EQ(server.host, c.wantHost) << c.wantHost.toStdString();
        EXPECT_EQ(server.port, c.wantPort) << c.wantHost.toStdString();
        EXPECT_EQ(server.secure, c.secure) << c.wantHost.toStdString();
    }

    // Both ends of the port range, 1 and 65535, are usable and their neighbours 0 and 65536 are
    // not. An empty host or one with a blank inside fails whatever the port.
    EXPECT_TRUE(IsUsableServer({u"127.0.0.1"_s, 1, false}));
    EXPECT_TRUE(IsUsableServer({u"irc.own.net"_s, 65535, true}));
    EXPECT_FALSE(IsUsableServer({QString(), 6667, false}));
    EXPECT_FALSE(IsUsableServer({u"irc own.net"_s, 6667, false}));
    EXPECT_FALSE(IsUsableServer({u"irc.own.net"_s, 0, false}));
    EXPECT_FALSE(IsUsableServer({u"irc.own.net"_s, 65536, false}));
}

// The dialog as the program opens it, over a main window with its own
// program folder and no Tarvo.ini.
class FirstStartDlgTest : public ::testing::Test
{
protected:
    // The program folder is set before the frame is created, so Tarvo.ini is looked for and
    // written in the temporary folder. The dialog needs the frame as its parent and so comes last.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->IsCreated());
        m_frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_dialog = OpenFirstStartDlg(*m_frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.data()));
    }

    void TearDown() override
    {
        // Destroying the frame also destroys a dialog still open, as its child, and m_dialog turns
        // null by itself. The temporary folder is a member and outlives both.
        m_frame.reset();
        theSettings.ResetToDefaults();
    }

    // Replaces the text by key events rather than setText, so the field sees an edit by the user;
    // the port field depends on that difference. An empty text just leaves the field cleared.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    CChannelBar& Bar() { return m_frame->ClientContainer()->ChannelBar(); }
    CSessionList& L() { return m_frame->ClientContainer()->Sessions(); }
    CSession& S() { return L().First(); }
    QString IniPath() const { return m_folder.File(u"Tarvo.ini"_s); }

    CTempFolder m_folder;
    std::unique_ptr<CMainFrame> m_frame;
    QPointer<CFirstStartDlg> m_dialog;
};

TEST_F(FirstStartDlgTest, OpensWindowModalWithoutWaiting)
{
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(m_dialog->parentWidget(), m_frame.get());
    EXPECT_TRUE(m_dialog->NickEdit()->text().isEmpty());
    EXPECT_FALSE(m_dialog->NickEdit()->placeholderText().isEmpty());
    EXPECT_EQ(m_dialog->NetworkList()->currentText(), u"Libera.Chat"_s);
    EXPECT_TRUE(m_dialog->SecureCheck()->isChecked());
    EXPECT_EQ(m_dialog->PortEdit()->text(), u"6697"_s);
    EXPECT_FALSE(m_dialog->HostEdit()->isVisible());
    EXPECT_FALSE(m_dialog->PortEdit()->isVisible());
    // With the port field hidden, the box tells which port is used.
    EXPECT_TRUE(m_dialog->SecureCheck()->text().endsWith(u"port 6697"_s));
    // The box starts checked, so one click turns TLS off and the port named goes from 6697 to
    // 6667.
    QTest::mouseClick(m_dialog->SecureCheck(), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->SecureCheck()->text().endsWith(u"port 6667"_s));
}

TEST_F(FirstStartDlgTest, OkWaitsForAValidNickAndAUsableServer)
{
    QPushButton* ok = m_dialog->OkButton();
    EXPECT_FALSE(ok->isEnabled());
    Type(m_dialog->NickEdit(), u"9lives"_s);
    EXPECT_FALSE(ok->isEnabled());
    Type(m_dialog->NickEdit(), u"lives9"_s);
    EXPECT_TRUE(ok->isEnabled());

    // The cast works only while the list holds the networks in the order of the enum values.
    m_dialog->NetworkList()->setCurrentIndex(static_cast<int>(EFirstStartNetwork::Other));
    EXPECT_TRUE(m_dialog->HostEdit()->isVisible());
    EXPECT_TRUE(m_dialog->PortEdit()->isVisible());
    // The nick is still valid here; the empty host alone disables OK again, and further down the
    // emptied port does the same.
    EXPECT_FALSE(ok->isEnabled());
    Type(m_dialog->HostEdit(), u"irc.own.net"_s);
    EXPECT_TRUE(ok->isEnabled());
    Type(m_dialog->PortEdit(), QString());
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(FirstStartDlgTest, TlsBoxSwitchesOnlyAPortNotTyped)
{
    m_dialog->NetworkList()->setCurrentIndex(static_cast<int>(EFirstStartNetwork::Other));
    QCheckBox* secure = m_dialog->SecureCheck();
    QLineEdit* port = m_dialog->PortEdit();
    // TLS starts on with 6697, so the first click gives 6667 and the second brings 6697 back.
    QTest::mouseClick(secure, Qt::LeftButton);
    EXPECT_EQ(port->text(), u"6667"_s);
    QTest::mouseClick(secure, Qt::LeftButton);
    EXPECT_EQ(port->text(), u"6697"_s);

    // Once typed, 7000 must survive the third click, which turns TLS off. Server() has to report
    // the same pair as the fields.
    Type(port, u"7000"_s);
    QTest::mouseClick(secure, Qt::LeftButton);
    EXPECT_FALSE(secure->isChecked());
    EXPECT_EQ(port->text(), u"7000"_s);
    EXPECT_EQ(m_dialog->Server().port, 7000);
    EXPECT_FALSE(m_dialog->Server().secure);
}

// Against the default network, with the connection counted instead of made.
TEST(FirstStartDlg, OkWritesTarvoIniAsOptionsWouldAndConnects)
{
    CTempFolder folder;
    theSettings.ResetToDefaults();
    SetProgramFolder(folder.Path());
    QWidget owner;
    owner.show();
    int connects = 0;
    // The callback stands in for connecting, so no network is needed. It must run within the click
    // on OK, since the count is checked right after it without processing events.
    QPointer<CFirstStartDlg> dialog = OpenFirstStartDlg(&owner, [&] {
        // Saved before the session reads it.
        EXPECT_TRUE(QFileInfo::exists(folder.File(u"Tarvo.ini"_s)));
        ++connects;
    });
    QTest::keyClicks(dialog->NickEdit(), u"newcomer"_s);
    EXPECT_EQ(connects, 0);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    const QByteArray ini = folder.Read(u"Tarvo.ini"_s);
    EXPECT_TRUE(ini.contains("Nick1 = newcomer\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Server = irc.libera.chat\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("ServerPort = 6697\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("ServerSecure = 1\r\n")) << ini.toStdString();
    // There is no fixture here to do this, and the changed settings would otherwise reach the
    // tests that follow.
    theSettings.ResetToDefaults();
}

TEST_F(FirstStartDlgTest, CancelWritesNothingAndDoesNotConnect)
{
    Type(m_dialog->NickEdit(), u"newcomer"_s);
    QTest::keyClick(m_dialog.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog.isNull(); }));
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
    EXPECT_FALSE(S().IsConnectionWanted());
    // The typed nick stays in the dialog: without OK, Nick1 keeps its default.
    EXPECT_EQ(theSettings.Nick1, u"tarvouser"_s);
}

TEST_F(FirstStartDlgTest, ExitOfTheFrameRejectsIt)
{
    Type(m_dialog->NickEdit(), u"newcomer"_s);
    QSignalSpy exitRequested(m_frame.get(), &CMainFrame::ExitRequested);
    // The exit is requested once, without waiting for an answer in the dialog, and the dialog then
    // goes away as if cancelled: nothing saved, no connection.
    m_frame->OnExit();
    EXPECT_EQ(exitRequested.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog.isNull(); }));
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
    EXPECT_FALSE(S().IsConnectionWanted());
}

TEST_F(FirstStartDlgTest, OkConnectsWithTheChosenNick)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    Type(m_dialog->NickEdit(), u"newcomer"_s);
    m_dialog->NetworkList()->setCurrentIndex(static_cast<int>(EFirstStartNetwork::Other));
    Type(m_dialog->HostEdit(), u"127.0.0.1"_s);
    // Turns TLS off, as the test server is reached without it. The port is typed afterwards and
    // replaces the 6667 this click puts in.
    QTest::mouseClick(m_dialog->SecureCheck(), Qt::LeftButton);
    Type(m_dialog->PortEdit(), QString::number(server.Port()));
    QTest::mouseClick(m_dialog->OkButton(), Qt::LeftButton);

    EXPECT_TRUE(m_folder.Read(u"Tarvo.ini"_s).contains("ServerSecure = 0\r\n"));
    const CTextWindow* debug = static_cast<CTextWindow*>(L().DebugWindow());
    // 001 is the first numeric an IRC server sends after accepting a registration, and it is
    // addressed to the nick, so a match proves both the login and the chosen name. Each poll reads
    // the debug window from its first line.
    const auto registered = [&] {
        for (int i = 0; i < debug->Lines().Count(); ++i) {
            if (debug->Lines().Text(i).contains(u" 001 newcomer "_s))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(registered, 20000));
    // The local server ends with this function, before TearDown destroys the frame, so the session
    // is closed first.
    S().Disconnect();
}

} // namespace
