/*
 * Writes event scripts into a temporary program folder, loads them with CEventScript, and checks
 * both the parsed lines of a section and what running that section sends. The lines go through the
 * real command interpreter of a recording session, so the expected texts are IRC commands such as
 * "JOIN #a" and not the typed "/join #a". A test loads first and runs afterwards; the recorder and
 * the script live as long as one test, while theSettings is global and is therefore reset on both
 * sides of it.
 */
#include "CEventScript.h"
#include "CSettings.h"
#include "Codepage.h"
#include "ProgramFolder.h"
#include "RecordingCommandSession.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class EventScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    void Load(const QByteArray& file)
    {
        m_folder.Write(u"Tarvo_events.ini"_s, file);
        m_script.LoadEventScript();
    }

    // Only the sent lines start afresh on each call. The session's shown lines pile up over the
    // whole test, so a check of them covers all the runs before it.
    QStringList Sent(int section)
    {
        m_session.sent.clear();
        m_script.RunEventSection(section);
        return m_session.sent;
    }

    CTempFolder m_folder;
    CRecordingCommandSession m_session;
    // Built from m_session's interpreter, so it has to stay declared after m_session: members are
    // constructed in the order of their declaration.
    CEventScript m_script{m_session.Commands()};
};

TEST_F(EventScriptTest, CrLfAndLfGiveTheSameSections)
{
    const QByteArray lf = "; my script\n"
                          "/join #early\n"
                          "[Connect]\n"
                          "/msg NickServ identify  ; not here\n"
                          "\n"
                          "/join #a\n"
                          "[Join]\n"
                          "/mode +v me\n";
    // Both passes load into the same m_script. The second one would find every line twice if a
    // load added to the old sections instead of replacing them.
    for (const QByteArray& file : {lf, QByteArray(lf).replace("\n", "\r\n")}) {
        Load(file);
        EXPECT_EQ(m_script.Lines(CEventScript::kLeading), QStringList{u"/join #early"_s});
        EXPECT_EQ(m_script.Lines(CEventScript::kConnect),
                  (QStringList{u"/msg NickServ identify"_s, u"/join #a"_s}));
        EXPECT_EQ(m_script.Lines(CEventScript::kJoin), QStringList{u"/mode +v me"_s});
    }
    EXPECT_EQ(Sent(CEventScript::kConnect),
              (QStringList{u"PRIVMSG NickServ :identify"_s, u"JOIN #a"_s}));
    EXPECT_EQ(Sent(CEventScript::kJoin), QStringList{u"MODE +v me"_s});
}

TEST_F(EventScriptTest, SectionLinesIgnoreCaseAndBlanks)
{
    // The second Connect line reopens the section instead of starting it anew, so it ends up with
    // #a and #c.
    Load("[connect]\n/join #a\n  [JOIN]\t\n/join #b\n \t[Connect] \n/join #c\n");
    EXPECT_EQ(Sent(CEventScript::kConnect), (QStringList{u"JOIN #a"_s, u"JOIN #c"_s}));
    EXPECT_EQ(Sent(CEventScript::kJoin), QStringList{u"JOIN #b"_s});
}

TEST_F(EventScriptTest, TwoJoinSectionsRunTogetherInFileOrder)
{
    Load("[Join]\n/join #one\n[Connect]\n/join #two\n[Join]\n/join #three\n");
    EXPECT_EQ(Sent(CEventScript::kJoin), (QStringList{u"JOIN #one"_s, u"JOIN #three"_s}));
    // Every join runs the whole section again.
    EXPECT_EQ(Sent(CEventScript::kJoin), (QStringList{u"JOIN #one"_s, u"JOIN #three"_s}));
}

TEST_F(EventScriptTest, LinesBeforeTheFirstSectionNeverRun)
{
    Load("/join #never\n/hallo\n");
    EXPECT_EQ(m_script.Lines(CEventScript::kLeading).size(), 2);
    for (int section : {0, 1, 2, 3, -1})
        EXPECT_EQ(Sent(section), QStringList()) << section;
    // An unknown command such as /hallo shows "was?" when it runs, so an empty list proves that it
    // was never tried.
    EXPECT_TRUE(m_session.shown.empty());
}

TEST_F(EventScriptTest, SectionLineWithACommentIsText)
{
    // A section line may have only blanks around it. "[Join] ; later" is thus an ordinary line of
    // Connect, and its comment is cut afterwards, which leaves "[Join]". A comment needs no blank
    // before it: "/hallo;hi" becomes "/hallo".
    Load("[Connect]\n[Join] ; later\n;only a comment\n   ;\n/hallo;hi\n");
    EXPECT_EQ(m_script.Lines(CEventScript::kConnect), (QStringList{u"[Join]"_s, u"/hallo"_s}));
    EXPECT_TRUE(m_script.Lines(CEventScript::kJoin).isEmpty());

    // Text is a message to the shown window; Status drops it.
    m_script.RunEventSection(CEventScript::kConnect);
    m_session.Show(ChatWindowKind::Channel, u"#tarvo"_s);
    EXPECT_EQ(Sent(CEventScript::kConnect), QStringList{u"PRIVMSG #tarvo :[Join]"_s});
    // The first run, with Status in front, shows only the answer to /hallo. The second shows the
    // channel message and then that answer again, which goes to Status even while the channel is
    // in front.
    const SShownLine wasInStatus{u"Status"_s, u"was?"_s, theSettings.ForegroundColor};
    const SShownLine inChannel{u"#tarvo"_s, u"<me> [Join]"_s, theSettings.ForegroundColor};
    EXPECT_EQ(m_session.shown, (std::vector<SShownLine>{wasInStatus, inChannel, wasInStatus}));
}

TEST_F(EventScriptTest, MissingOrEmptyFileLeavesTheScriptEmpty)
{
    Load("[Connect]\n/join #a\n");
    ASSERT_EQ(m_script.Lines(CEventScript::kConnect).size(), 1);
    QFile::remove(m_folder.File(u"Tarvo_events.ini"_s));
    m_script.LoadEventScript();
    for (int section : {0, 1, 2})
        EXPECT_TRUE(m_script.Lines(section).isEmpty()) << section;

    Load(QByteArray());
    EXPECT_EQ(Sent(CEventScript::kConnect), QStringList());
    // Neither a folder nor a pipe of that name is a script; a pipe would never end.
    QFile::remove(m_folder.File(u"Tarvo_events.ini"_s));
    ASSERT_TRUE(QDir(m_folder.Path()).mkdir(u"Tarvo_events.ini"_s));
    m_script.LoadEventScript();
    EXPECT_EQ(Sent(CEventScript::kConnect), QStringList());
    // The folder has to go first, as mkfifo fails on a name that exists.
    ASSERT_TRUE(QDir(m_folder.Path()).rmdir(u"Tarvo_events.ini"_s));
    ASSERT_EQ(mkfifo(QFile::encodeName(m_folder.File(u"Tarvo_events.ini"_s)).constData(), 0600), 0);
    m_script.LoadEventScript();
    EXPECT_EQ(Sent(CEventScript::kConnect), QStringList());
    EXPECT_TRUE(m_session.shown.empty());
}

TEST_F(EventScriptTest, NulByteLosesNothing)
{
    // The NUL is appended as a char, because a literal with a NUL inside would end there. It acts
    // as a line end, and the last line counts without one.
    Load(QByteArray("[Connect]\n/join #a") + '\0' + "/join #b\n/join #c");
    EXPECT_EQ(Sent(CEventScript::kConnect),
              (QStringList{u"JOIN #a"_s, u"JOIN #b"_s, u"JOIN #c"_s}));
}

TEST_F(EventScriptTest, ReadInTheLocaleCodepageNotTheServers)
{
    theSettings.Codepage = kCodepageSymbol;
    const QByteArray name = "#caf\xc3\xa9";
    Load("[Join]\r\n/join " + name + "\r\n");
    // The expected name is decoded here in the same way, so the test does not depend on the locale
    // it runs in.
    EXPECT_EQ(Sent(CEventScript::kJoin),
              QStringList{u"JOIN "_s + DecodeFromCodepage(kCodepageAnsi, name)});
}

TEST_F(EventScriptTest, HugeFileLoadsWhole)
{
    QByteArray file = "[Connect]\n";
    constexpr int kLines = 200000;
    for (int i = 0; i < kLines; ++i)
        file += "/join #c" + QByteArray::number(i) + " ; comment\r\n";
    file += "[Join]\n/raw " + QByteArray(4 * 1024 * 1024, 'x') + "\n";
    Load(file);
    const QStringList& connect = m_script.Lines(CEventScript::kConnect);
    ASSERT_EQ(connect.size(), kLines);
    EXPECT_EQ(connect.last(), u"/join #c199999"_s);
    ASSERT_EQ(m_script.Lines(CEventScript::kJoin).size(), 1);
    // The 5 is the length of "/raw ", so the line has 4194309 characters and none is cut off.
    EXPECT_EQ(m_script.Lines(CEventScript::kJoin).first().size(), 5 + 4 * 1024 * 1024);
    EXPECT_EQ(Sent(CEventScript::kConnect).size(), kLines);
}

} // namespace
