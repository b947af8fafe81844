/*
 * Drives the input line with key presses, pastes and context menu events, and reads the effect
 * from its text, its history, the clipboard and the lines in the session's windows. Server lines
 * are handed straight to the session, so channels and members exist without a connection, and text
 * sent to them is shown locally while the status window answers "Not connected!". Tests that look
 * at the status window count its lines first and compare only what was added. Those that need a
 * channel call JoinTarvo() before they type.
 */
#include "SessionFixture.h"
#include "CChannelWindow.h"
#include "CInputLine.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "PopupMenuChoice.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The input line over a real session, in a container of handheld size with
// its own program folder. Own nick "tarvouser", no connection; the session
// is #tarvo with the members Alice and alfred, in that order.
class InputLineTest : public SessionTest
{
protected:
    // The base class has to be set up and started first, because the line is built on its
    // container and session list. The container is the line's parent and deletes it.
    void SetUp() override
    {
        SessionTest::SetUp();
        Start();
        m_input = new CInputLine(m_container.get());
        m_input->SetSessions(m_sessions);
        m_input->setGeometry(2, 2, 200, 20);
    }

    // The own JOIN opens the channel, 353 brings the names and 366 ends their list. Completion
    // takes the first member that fits, so the order of the names matters to the tests.
    void JoinTarvo()
    {
        m_session->HandleServerLine(u":tarvouser!t@h JOIN :#tarvo"_s);
        m_session->HandleServerLine(u":srv 353 tarvouser = #tarvo :Alice alfred"_s);
        m_session->HandleServerLine(u":srv 366 tarvouser #tarvo :End of /NAMES list."_s);
    }

    // Adds to whatever the line already holds and then presses Return. The line must be empty if
    // exactly this text is to run.
    void Type(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClicks(m_input, text);
        QTest::keyClick(m_input, Qt::Key_Return, modifiers);
    }

    void Key(Qt::Key key) { QTest::keyClick(m_input, key); }

    // A null window gives an empty list, so a window that was never opened looks like one without
    // lines. Callers that take last() must check for that first.
    static QStringList Texts(const CTextWindow* window)
    {
        QStringList texts;
        for (int i = 0; window && i < window->Lines().Count(); ++i)
            texts << window->Lines().Text(i);
        return texts;
    }

    // A channel window keeps its lines in its text view.
    QStringList Lines(const QString& window) const
    {
        if (const CChannelWindow* channel = ChannelWindow(window))
            return Texts(channel->TextView());
        // A window that is missing or is no text window becomes null in the cast, and so an empty
        // list.
        return Texts(qobject_cast<const CTextWindow*>(m_session->FindChatWindow(window)));
    }

    QStringList StatusLines() const { return Texts(StatusText()); }

    CInputLine* m_input = nullptr;
};

TEST_F(InputLineTest, CursorRestsWhenIdleAndBlinksAgainOnAKey)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    // With a flash time of 0 from the start, a resting cursor could not be told from a blinking
    // one.
    ASSERT_GT(flash, 0);
    m_input->SetCursorRest(50);
    Key(Qt::Key_A);
    EXPECT_EQ(hints->cursorFlashTime(), flash);
    // The rest is seen as a flash time of 0 in the application-wide style hints. It comes from a
    // timer, so the event loop has to run while waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hints->cursorFlashTime() == 0; }, 5000));
    Key(Qt::Key_B);
    EXPECT_EQ(hints->cursorFlashTime(), flash);
    // The key that wakes the cursor is typed as well, not used up by the waking.
    EXPECT_EQ(m_input->text(), u"ab"_s);
}

TEST_F(InputLineTest, EnterRunsTheTrimmedLine)
{
    const qsizetype before = StatusLines().size();
    Type(u"  /hallo  "_s);
    EXPECT_EQ(StatusLines().mid(before), QStringList{u"was?"_s});
    EXPECT_EQ(m_input->text(), QString());
    EXPECT_EQ(m_input->History(), QStringList{u"/hallo"_s});
    // After Enter the index stands one past the newest entry, here 1 with one entry, so that the
    // next Up shows the newest.
    EXPECT_EQ(m_input->HistoryIndex(), 1);

    // Only blanks: nothing runs, nothing is kept, the line is emptied.
    Type(u"   "_s);
    EXPECT_EQ(StatusLines().mid(before), QStringList{u"was?"_s});
    EXPECT_EQ(m_input->History(), QStringList{u"/hallo"_s});
    EXPECT_EQ(m_input->text(), QString());
}

TEST_F(InputLineTest, CtrlEnterSendsTheSlashAsText)
{
    JoinTarvo();
    const qsizetype before = StatusLines().size();
    Type(u"/hallo"_s, Qt::ControlModifier);
    ASSERT_FALSE(Lines(u"#tarvo"_s).isEmpty());
    EXPECT_EQ(Lines(u"#tarvo"_s).last(), u"<tarvouser> /hallo"_s);
    // "was?" is the answer to the command /hallo. Its absence here shows that the slash was not
    // taken as a command.
    EXPECT_EQ(StatusLines().mid(before), QStringList{u"Not connected!"_s});
}

TEST_F(InputLineTest, HistoryKeepsTheLast21)
{
    QStringList entered;
    for (int i = 0; i < 25; ++i) {
        entered << u"line %1"_s.arg(i);
        Type(entered.last());
    }
    // Of 25 lines the first 4 drop out, which leaves 21, and the index again stands behind the
    // newest.
    EXPECT_EQ(m_input->History(), entered.mid(4));
    EXPECT_EQ(m_input->HistoryIndex(), CInputLine::kMaxHistory);
}

TEST_F(InputLineTest, UpAndDownWalkTheHistory)
{
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    EXPECT_TRUE(m_input->History().isEmpty()); // nothing to walk yet

    for (const QString& line : {u"a"_s, u"b"_s, u"c"_s})
        Type(line);
    // With a, b, c kept, the walk starts behind c. The second Down in a row finds nothing newer
    // and leaves c standing; the third treats c as a typed line, stores it again and empties the
    // line.
    const std::vector<std::pair<Qt::Key, QString>> steps{{Qt::Key_Up, u"c"_s},
                                                         {Qt::Key_Up, u"b"_s},
                                                         {Qt::Key_Down, u"c"_s},
                                                         {Qt::Key_Down, u"c"_s},
                                                         {Qt::Key_Down, QString()}};
    for (const auto& [key, text] : steps) {
        Key(key);
        EXPECT_EQ(m_input->text(), text);
    }
    // The last Down kept the line as a new entry.
    EXPECT_EQ(m_input->History(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"c"_s}));

    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    // The fifth Up for four entries: the walk stops at the oldest and doesn't wrap round.
    Key(Qt::Key_Up);
    EXPECT_EQ(m_input->text(), u"a"_s); // not below the oldest
}

TEST_F(InputLineTest, DownOnATypedLineKeepsIt)
{
    Type(u"first"_s);
    QTest::keyClicks(m_input, u" half typed "_s);
    Key(Qt::Key_Down);
    EXPECT_EQ(m_input->text(), QString());
    // Down stores the line trimmed but doesn't run it. Unlike Enter, it also stores an empty line,
    // as the next step shows.
    EXPECT_EQ(m_input->History(), (QStringList{u"first"_s, u"half typed"_s}));
    Key(Qt::Key_Down); // an empty line is kept too
    EXPECT_EQ(m_input->History(), (QStringList{u"first"_s, u"half typed"_s, QString()}));
    Key(Qt::Key_Up);
    EXPECT_EQ(m_input->text(), QString());
    Key(Qt::Key_Up);
    EXPECT_EQ(m_input->text(), u"half typed"_s);
}

TEST_F(InputLineTest, TabCompletesMembersInMemberOrder)
{
    JoinTarvo();
    m_input->setFocus();
    // Both members start with "al"; Alice wins because she comes first in the member list.
    // Matching ignores case, and the member's own spelling replaces what was typed.
    QTest::keyClicks(m_input, u"hi al"_s);
    Key(Qt::Key_Tab);
    EXPECT_EQ(m_input->text(), u"hi Alice"_s);
    EXPECT_EQ(m_input->cursorPosition(), 8);

    // The text after the caret stays behind the word.
    m_input->setText(u"hi ALF there"_s);
    // Position 6 is right after "ALF". After completion the caret stands at 9, behind "alfred" and
    // before the blank.
    m_input->setCursorPosition(6);
    Key(Qt::Key_Tab);
    EXPECT_EQ(m_input->text(), u"hi alfred there"_s);
    EXPECT_EQ(m_input->cursorPosition(), 9);

    // No match, and an empty word, change nothing.
    for (const QString& text : {u"hi zed"_s, u"hi "_s}) {
        // setText() puts the caret at the end, so the word to complete is "zed" in one case and
        // empty in the other.
        m_input->setText(text);
        Key(Qt::Key_Tab);
        EXPECT_EQ(m_input->text(), text);
    }
}

TEST_F(InputLineTest, TabCompletesChannelsAndTheShownWindow)
{
    JoinTarvo();
    m_session->HandleServerLine(u":tarvouser!t@h JOIN :#TAB"_s);
    m_sessions->ActivateWindow(1);
    // A lone "#" stands for the name of the shown window. "#ta" fits both channels and takes the
    // one joined first, while "#tab" fits only the second and takes on its spelling.
    const std::vector<std::pair<QString, QString>> cases{
        {u"#"_s, u"Status"_s},
        {u"#ta"_s, u"#tarvo"_s},
        {u"/join #TAB"_s, u"/join #TAB"_s},
        {u"/part #tab"_s, u"/part #TAB"_s},
        {u"al"_s, u"al"_s}, // members only in a channel window
    };
    for (const auto& [typed, completed] : cases) {
        m_input->setText(typed);
        Key(Qt::Key_Tab);
        EXPECT_EQ(m_input->text(), completed) << typed.toStdString();
    }
    m_sessions->ActivateWindow(2);
    m_input->setText(u"/invite bob #"_s);
    Key(Qt::Key_Tab);
    EXPECT_EQ(m_input->text(), u"/invite bob #tarvo"_s);
}

TEST_F(InputLineTest, PasteOfSeveralLinesRunsEach)
{
    const qsizetype before = StatusLines().size();
    // The first pasted line joins the text already there, so "/hal" and "lo" run as /hallo. Empty
    // lines are skipped, and the last line runs although text without a line break could follow
    // it.
    m_input->setText(u"/hal"_s);
    QGuiApplication::clipboard()->setText(u"lo\r\n\r\n/q bob\n  hi bob  \n"_s);
    m_input->OnPaste();
    EXPECT_EQ(m_input->text(), QString());
    EXPECT_TRUE(m_input->History().isEmpty());
    EXPECT_EQ(StatusLines().mid(before), (QStringList{u"was?"_s, u"Not connected!"_s}));
    EXPECT_EQ(ShownName(), u"bob"_s);
    // /q bob opened this window and showed it, so the next pasted line went there. The lines must
    // run one after the other, each in the window that the one before left open.
    EXPECT_EQ(Lines(u"bob"_s), QStringList{u"<tarvouser> hi bob"_s});
}

TEST_F(InputLineTest, PasteOfOneLineInsertsAndSelectsIt)
{
    m_input->setText(u"a[old]b"_s);
    // Selects "[old]", which the paste replaces. Blanks at both ends of the clipboard text are
    // dropped, those inside it are kept.
    m_input->setSelection(1, 5);
    QGuiApplication::clipboard()->setText(u"  x  y \t"_s);
    m_input->OnPaste();
    EXPECT_EQ(m_input->text(), u"ax  yb"_s);
    EXPECT_EQ(m_input->selectedText(), u"x  y"_s);
    EXPECT_EQ(m_input->selectionStart(), 1);

    // Blanks alone change nothing.
    QGuiApplication::clipboard()->setText(u" \n "_s);
    m_input->OnPaste();
    EXPECT_EQ(m_input->text(), u"ax  yb"_s);

    // The keyboard's paste is the same paste.
    m_input->clear();
    QGuiApplication::clipboard()->setText(u"/hallo\n/nosuch"_s);
    QTest::keyClick(m_input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_input->text(), QString());
    // Only the last two status lines count here; the pastes before these ran no command.
    EXPECT_EQ(StatusLines().mid(StatusLines().size() - 2),
              (QStringList{u"was?"_s, u"Command not found: nosuch"_s}));
}

TEST_F(InputLineTest, CopyAndCutTakeTheSelection)
{
    m_input->setText(u"hello world"_s);
    m_input->setSelection(6, 5);
    m_input->OnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"world"_s);
    EXPECT_EQ(m_input->text(), u"hello world"_s);

    // Six characters take the blank along, so cutting leaves "world" with the caret at its start.
    m_input->setSelection(0, 6);
    m_input->OnCut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hello "_s);
    EXPECT_EQ(m_input->text(), u"world"_s);
    EXPECT_EQ(m_input->cursorPosition(), 0);
}

TEST_F(InputLineTest, RightClickOpensTheEditMenu)
{
    m_container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_container.get()));
    m_input->setText(u"hello world"_s);
    m_input->setSelection(0, 5);
    QStringList labels;
    // Has to be prepared before the event is sent: the menu opens and closes while sendEvent()
    // runs. Entry 1 is Copy, counted from 0, which is why the clipboard holds the selection
    // afterwards.
    ChooseFromNextMenu(1, labels);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_input->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_input, &event);
    EXPECT_EQ(labels, (QStringList{u"&Cut"_s, u"C&opy"_s, u"&Paste"_s}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"hello"_s);
}

TEST_F(InputLineTest, CarriageReturnIsSwallowed)
{
    m_input->setText(u"ab"_s);
    // Ctrl+M arrives as a key with the text "\r". It must neither put that character into the line
    // nor act as Enter, so both text and history are checked.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, u"\r"_s);
    QApplication::sendEvent(m_input, &press);
    EXPECT_EQ(m_input->text(), u"ab"_s);
    EXPECT_TRUE(m_input->History().isEmpty());
}

} // namespace
