/*
 * Checks the log writer through real files: each test sets the global settings, writes records,
 * then reads the bytes back from a temporary folder. A record is first built as text (LineRecord,
 * SessionRecord), its path is worked out from a cleaned name and optional network folder, and
 * WriteLogLine or AppendToLog puts it on disk in the chosen code page. The later tests hold
 * records back in a CLogBatch and look at when they reach the file. Settings and program folder
 * are shared by the whole process, so the fixture sets both before a test starts.
 */
#include "Log.h"

#include "CSettings.h"
#include "Codepage.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// googletest builds a new fixture object for each test, so each one has its own m_folder. The
// tests rely on this when they expect a file to hold just the records they wrote themselves.
class Log : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        // Relative log directories are resolved against this folder, so without the call the
        // records would land wherever an earlier test had pointed it.
        SetProgramFolder(m_folder.Path());
    }
    void TearDown() override { theSettings.ResetToDefaults(); }

    QString LogFolder() const { return m_folder.File(u"logs"_s); }
    QByteArray ReadLog(const QString& name) const { return m_folder.Read(u"logs/"_s + name); }

    // Gives 0 when the path can't be examined. That equals none of the modes expected below, so a
    // missing file fails the comparison instead of passing unnoticed.
    static mode_t Mode(const QString& path)
    {
        struct stat info {
        };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0;
        // st_mode also carries the file type, which the mask removes: a folder's 040700 becomes
        // 0700.
        return info.st_mode & 0777;
    }

    CTempFolder m_folder;
};

TEST_F(Log, LineRecordWithAndWithoutTimestamp)
{
    const QString text = u"\u0002bold\u0002 <bob> hi"_s;
    EXPECT_EQ(LineRecord(QTime(23, 59, 58), text), u"[23:59:58] \u0002bold\u0002 <bob> hi\r\n"_s);
    EXPECT_EQ(LineRecord(QTime(9, 5, 7), u"x"_s), u"[09:05:07] x\r\n"_s);
    theSettings.LogTimestamps = 0;
    EXPECT_EQ(LineRecord(QTime(23, 59, 58), text), text + u"\r\n"_s);
}

TEST_F(Log, SessionRecordsStartAfterAnEmptyLine)
{
    const QDateTime when(QDate(2008, 12, 3), QTime(7, 4, 9));
    // Only Start brings the empty line. It separates a session from the one before it in the same
    // file, while Close follows straight after the last line.
    EXPECT_EQ(SessionRecord(u"Start"_s, when), u"\r\nSession Start: 2008/12/03 07:04:09\r\n"_s);
    EXPECT_EQ(SessionRecord(u"Close"_s, when), u"Session Close: 2008/12/03 07:04:09\r\n"_s);
}

TEST_F(Log, FileNamesLoseTheTenReservedCharacters)
{
    EXPECT_EQ(CleanLogFileName(u"a\\b/c?d*e:f|g\"h'i<j>k.log"_s), u"a_b_c_d_e_f_g_h_i_j_k.log"_s);
    EXPECT_EQ(CleanLogFileName(u"#chan.log"_s), u"#chan.log"_s);
    // The slash in the name is replaced before the path is put together, so a channel name can't
    // create a subfolder.
    EXPECT_EQ(LogFilePath(u"#a:b/c.log"_s), m_folder.Path() + u"/logs/#a_b_c.log"_s);
}

// A network's folder, one name or a bouncer's "ENTRY/ID", stays inside the
// log folder; one that would lead out of it is not used.
TEST_F(Log, NetworkFoldersStayInsideTheLogFolder)
{
    // In a folder the slash separates parts and is kept, while other reserved characters are
    // replaced, as in a:b. An empty part (work//7, /work) or one starting with a dot makes the
    // whole folder fall away, and the file goes directly into the log folder.
    const struct {
        QString folder;
        QString path;
    } cases[] = {
        {u"oftc"_s, u"/logs/oftc/#a.log"_s}, {u"work/7"_s, u"/logs/work/7/#a.log"_s},
        {u"a:b"_s, u"/logs/a_b/#a.log"_s},   {u"work/.."_s, u"/logs/#a.log"_s},
        {u"../x"_s, u"/logs/#a.log"_s},      {u"work//7"_s, u"/logs/#a.log"_s},
        {u"/work"_s, u"/logs/#a.log"_s},     {u".hidden"_s, u"/logs/#a.log"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogFilePath(u"#a.log"_s, c.folder), m_folder.Path() + c.path)
            << c.folder.toStdString();
}

TEST_F(Log, ChannelWithColonAndSlashWritesOneFileInTheLogFolder)
{
    WriteLogLine(QTime(12, 0, 0), u"hello"_s, u"#a:b/c.log"_s);
    EXPECT_EQ(ReadLog(u"#a_b_c.log"_s), QByteArray("[12:00:00] hello\r\n"));
    EXPECT_EQ(QDir(LogFolder()).entryList(QDir::Files), QStringList{u"#a_b_c.log"_s});
}

TEST_F(Log, NameWithAZeroCharacterIsNotCutShort)
{
    // A C-style path would end at the zero and create "#a". No file at all is expected, not even
    // one under a cleaned name.
    WriteLogLine(QTime(12, 0, 0), u"hello"_s, u"#a"_s + QChar(0) + u"b.log"_s);
    EXPECT_TRUE(QDir(LogFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(Log, RecordsAppendInOrderAcrossSessions)
{
    const QDateTime start(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QDateTime close(QDate(2024, 1, 2), QTime(3, 9, 0));
    AppendToLog(u"bob.log"_s, SessionRecord(u"Start"_s, start));
    WriteLogLine(QTime(3, 4, 6), u"<bob> one"_s, u"bob.log"_s);
    WriteLogLine(QTime(3, 4, 7), u"<me> two"_s, u"bob.log"_s);
    AppendToLog(u"bob.log"_s, SessionRecord(u"Close"_s, close));
    // The second Start brings its own empty line, so the expected text has one between the two
    // sessions.
    AppendToLog(u"bob.log"_s, SessionRecord(u"Start"_s, close));
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("\r\nSession Start: 2024/01/02 03:04:05\r\n"
                                                "[03:04:06] <bob> one\r\n"
                                                "[03:04:07] <me> two\r\n"
                                                "Session Close: 2024/01/02 03:09:00\r\n"
                                                "\r\nSession Start: 2024/01/02 03:09:00\r\n"));
}

TEST_F(Log, EveryRecordFollowsTheCurrentFolderAndName)
{
    CTempFolder other;
    WriteLogLine(QTime(1, 0, 0), u"one"_s, u"bob.log"_s);
    // From here on the same name must lead to a new file: the path is worked out for each record,
    // not remembered from the first.
    theSettings.LogDirectory = u"elsewhere"_s;
    WriteLogLine(QTime(1, 0, 1), u"two"_s, u"bob.log"_s);
    WriteLogLine(QTime(1, 0, 2), u"three"_s, u"bob2.log"_s);
    SetProgramFolder(other.Path());
    WriteLogLine(QTime(1, 0, 3), u"four"_s, u"bob2.log"_s);
    // Points the global folder back at the fixture's before the local one goes out of scope.
    SetProgramFolder(m_folder.Path());
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("[01:00:00] one\r\n"));
    EXPECT_EQ(m_folder.Read(u"elsewhere/bob.log"_s), QByteArray("[01:00:01] two\r\n"));
    EXPECT_EQ(m_folder.Read(u"elsewhere/bob2.log"_s), QByteArray("[01:00:02] three\r\n"));
    EXPECT_EQ(other.Read(u"elsewhere/bob2.log"_s), QByteArray("[01:00:03] four\r\n"));
}

TEST_F(Log, LoggingOffCreatesNoFolderAndNoFile)
{
    theSettings.Logging = 0;
    WriteLogLine(QTime(1, 2, 3), u"secret"_s, u"bob.log"_s);
    AppendToLog(u"_Status.log"_s, SessionRecord(u"Start"_s, QDateTime::currentDateTime()));
    EXPECT_FALSE(QFileInfo::exists(LogFolder()));
    // Looks at the whole program folder, so a log folder made under another name would be noticed
    // too.
    EXPECT_TRUE(QDir(m_folder.Path()).isEmpty());
}

TEST_F(Log, FolderAndFileAreOwnerOnly)
{
    theSettings.LogDirectory = u"deep/er/logs"_s;
    WriteLogLine(QTime(1, 2, 3), u"private"_s, u"bob.log"_s);
    EXPECT_EQ(m_folder.Read(u"deep/er/logs/bob.log"_s), QByteArray("[01:02:03] private\r\n"));
    // The parent folders created on the way must be private as well, not just the innermost one.
    EXPECT_EQ(Mode(m_folder.File(u"deep"_s)), 0700u);
    EXPECT_EQ(Mode(m_folder.File(u"deep/er/logs"_s)), 0700u);
    EXPECT_EQ(Mode(m_folder.File(u"deep/er/logs/bob.log"_s)), 0600u);
}

TEST_F(Log, WritesTheCodepageWithoutByteOrderMark)
{
    const QString text = u"h\u00e4ll\u00f6 \u20ac"_s;
    // Without timestamps the time is not used, so an invalid QTime() will do.
    theSettings.LogTimestamps = 0;
    theSettings.Codepage = kCodepageUtf8;
    WriteLogLine(QTime(), text, u"utf8.log"_s);
    EXPECT_EQ(ReadLog(u"utf8.log"_s), (text + u"\r\n"_s).toUtf8());

    theSettings.Codepage = kCodepageOem;
    WriteLogLine(QTime(), u"\u00e4"_s, u"oem.log"_s);
    // The OEM code page has this letter as the single byte 0x84, where UTF-8 needs two.
    EXPECT_EQ(ReadLog(u"oem.log"_s), QByteArray("\x84\r\n"));
}

TEST_F(Log, LongRecordIsWrittenWhole)
{
    // 2500 two-byte characters: 5000 bytes, far past any fixed buffer.
    const QString text(2500, QChar(0x00e9));
    theSettings.LogTimestamps = 0;
    theSettings.Codepage = kCodepageUtf8;
    WriteLogLine(QTime(), text, u"long.log"_s);
    WriteLogLine(QTime(), u"next"_s, u"long.log"_s);
    const QByteArray bytes = ReadLog(u"long.log"_s);
    // 5000 bytes of text, 2 for its line end and 6 for "next" with its own.
    EXPECT_EQ(bytes.size(), 5000 + 2 + 6);
    EXPECT_EQ(bytes, (text + u"\r\nnext\r\n"_s).toUtf8());
}

TEST_F(Log, ZeroCharacterEndsTheRecord)
{
    theSettings.LogTimestamps = 0;
    // AppendToLog cuts at the zero, so even the line end is lost. WriteLogLine differs: LineRecord
    // has already turned a zero in the text into "?".
    AppendToLog(u"z.log"_s, u"before"_s + QChar(0) + u"after\r\n"_s);
    EXPECT_EQ(ReadLog(u"z.log"_s), QByteArray("before"));
}

TEST_F(Log, FolderThatCannotBeMadeLosesTheRecordSilently)
{
    // A file where the log folder should be.
    m_folder.Write(u"logs"_s, "not a folder");
    WriteLogLine(QTime(1, 2, 3), u"lost"_s, u"bob.log"_s);
    EXPECT_EQ(m_folder.Read(u"logs"_s), QByteArray("not a folder"));

    // The next record tries again and succeeds once the obstacle is gone.
    ASSERT_TRUE(QFile::remove(m_folder.File(u"logs"_s)));
    // The lost record isn't kept for later: only "kept" may be in the file.
    WriteLogLine(QTime(1, 2, 4), u"kept"_s, u"bob.log"_s);
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("[01:02:04] kept\r\n"));
}

// A log read with cat or tail -f must not drive the terminal: controls
// become "?", but tab and the IRC formatting codes stay as they are.
TEST_F(Log, ControlCharactersAreWrittenAsQuestionMarks)
{
    struct SCase {
        QString text;
        QString logged;
    };
    // Some literals are split because \x takes as many hex digits as follow: "\x02b" would be one
    // character, not a control and a letter. The _s suffix passes the length on, so the zero in
    // the second case survives.
    const SCase cases[] = {
        {u"\x1b]0;owned\x07\x1b[2J"_s, u"?]0;owned??[2J"_s},
        {u"a\rb\nc\x00"
         u"d\x7f"_s,
         u"a?b?c?d?"_s},
        {u"\x01\x04\x08\x0b\x0c\x0e\x10\x1a\x1c\x1e"_s, u"??????????"_s},
        {u"\t\x02"
         u"b\x02 \x03"
         u"4,5c\x0f\x16r\x1di\x1fu"_s,
         u"\t\x02"
         u"b\x02 \x03"
         u"4,5c\x0f\x16r\x1di\x1fu"_s},
        {u"caf\u00e9 \u20ac \U0001F600"_s, u"caf\u00e9 \u20ac \U0001F600"_s},
        // C1 controls: U+009B is CSI to a terminal, like ESC [.
        {u"\u009b2J\u0080x\u009f\u00a0\u00bf"_s, u"?2J?x?\u00a0\u00bf"_s},
    };
    theSettings.Codepage = kCodepageUtf8;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        EXPECT_EQ(LineRecord(QTime(1, 2, 3), c.text), u"[01:02:03] "_s + c.logged + u"\r\n"_s);
        // Records append, so the previous case's file has to go first. In the first round there is
        // none, and the failed removal doesn't matter.
        QFile::remove(LogFilePath(u"c.log"_s));
        WriteLogLine(QTime(1, 2, 3), c.text, u"c.log"_s);
        EXPECT_EQ(ReadLog(u"c.log"_s), (u"[01:02:03] "_s + c.logged + u"\r\n"_s).toUtf8());
    }
}

TEST_F(Log, PlantedLinkAtTheLogFileIsNotFollowed)
{
    CTempFolder outside;
    outside.Write(u"victim"_s, "not yours");
    // Nothing has been logged yet, so the folder must be made by hand for the link to be in place
    // before the first write.
    ASSERT_TRUE(QDir(m_folder.Path()).mkdir(u"logs"_s));
    ASSERT_TRUE(QFile::link(outside.File(u"victim"_s), m_folder.File(u"logs/bob.log"_s)));

    WriteLogLine(QTime(1, 2, 3), u"secret"_s, u"bob.log"_s);
    AppendToLog(u"bob.log"_s, SessionRecord(u"Close"_s, QDateTime::currentDateTime()));
    EXPECT_EQ(outside.Read(u"victim"_s), QByteArray("not yours"));

    // Other logs are written as ever.
    WriteLogLine(QTime(1, 2, 3), u"fine"_s, u"carol.log"_s);
    EXPECT_EQ(ReadLog(u"carol.log"_s), QByteArray("[01:02:03] fine\r\n"));
}

} // namespace

// This test and those after it stand outside the unnamed namespace, but its names, Log among them,
// remain visible in the rest of the file.
TEST_F(Log, BatchWritesEachFileOnceWhenItEnds)
{
    {
        const CLogBatch batch;
        WriteLogLine(QTime(1, 0, 0), u"one"_s, u"#a.log"_s);
        WriteLogLine(QTime(1, 0, 1), u"two"_s, u"bob.log"_s);
        {
            const CLogBatch inner;
            WriteLogLine(QTime(1, 0, 2), u"three"_s, u"#a.log"_s);
        }
        // An inner batch's end writes nothing: the outer one is still open.
        EXPECT_FALSE(QFileInfo::exists(LogFolder()));
        // The cut at a zero applies to each waiting record by itself: "four" loses its line end,
        // and the records before it stay whole.
        AppendToLog(u"#a.log"_s, u"four\u0000lost\r\n"_s);
    }
    EXPECT_EQ(ReadLog(u"#a.log"_s), QByteArray("[01:00:00] one\r\n[01:00:02] three\r\nfour"));
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("[01:00:01] two\r\n"));
}

TEST_F(Log, FlushInsideABatchWritesWhatWaitsAndALostFileComesBack)
{
    const CLogBatch batch;
    WriteLogLine(QTime(1, 0, 0), u"one"_s, u"bob.log"_s);
    FlushLogs();
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("[01:00:00] one\r\n"));
    // The next flush must create the file again. Writing through a handle kept open would send
    // "two" to the deleted file, and the read below would find nothing.
    ASSERT_TRUE(QFile::remove(LogFolder() + u"/bob.log"_s));
    WriteLogLine(QTime(1, 0, 1), u"two"_s, u"bob.log"_s);
    FlushLogs();
    EXPECT_EQ(ReadLog(u"bob.log"_s), QByteArray("[01:00:01] two\r\n"));
}

TEST_F(Log, ALongBatchIsWrittenInPartsAndLosesNothing)
{
    const QString text(1000, u'x');
    const CLogBatch batch;
    // Each record is 11 + 1000 + 2 = 1013 bytes, about three million in all.
    for (int i = 0; i < 3000; ++i)
        WriteLogLine(QTime(1, 0, 0), text, u"big.log"_s);
    // More than a megabyte has waited: some of it is already on disk.
    EXPECT_GT(ReadLog(u"big.log"_s).size(), 0);
    FlushLogs();
    EXPECT_EQ(ReadLog(u"big.log"_s), LineRecord(QTime(1, 0, 0), text).toUtf8().repeated(3000));
}

// Logs in UTF-8 take a shorter way to the file; the bytes must be those of
// the record made the long way.
TEST_F(Log, Utf8RecordsAreTheRecordsEncoded)
{
    theSettings.Codepage = kCodepageUtf8;
    const QStringList texts{u"<bob> plain"_s,
                            u"\u0002bold\u0003"
                            "04,12c\u000fend\u0016r\u001di\u001fu"_s,
                            u"esc \u001b[31m bell \u0007 del \u007f nul \u0000 tab \t"_s,
                            u"gr\u00fc\u00dfe \u263a \U0001F600"_s,
                            u"lone \xd800 half"_s,
                            QString()};
    QByteArray expected;
    for (const QString& text : texts) {
        WriteLogLine(QTime(7, 8, 9), text, u"u.log"_s);
        // The long way: build the record as text, then encode it. The sum over all texts is
        // compared once at the end, so the order counts too.
        expected += EncodeToCodepage(kCodepageUtf8, LineRecord(QTime(7, 8, 9), text));
    }
    theSettings.LogTimestamps = 0;
    {
        // Covers the batched path without timestamps. The block must close before the read, since
        // the batch's end is what writes the record.
        const CLogBatch batch;
        WriteLogLine(QTime(), texts[1], u"u.log"_s);
    }
    expected += EncodeToCodepage(kCodepageUtf8, LineRecord(QTime(), texts[1]));
    EXPECT_EQ(ReadLog(u"u.log"_s), expected);
}
