/*
 * Drives a channel window and its nick list through their public calls, then compares members,
 * rows and chat lines with expected values. The window keeps two orders of the same people:
 * members in the order they were added, and rows sorted by prefix group and nick. A mode change
 * alters a member at once but its row only at the next rebuild, and listed names wait until they
 * are committed. Randomised tests apply the same steps to a simple linear model and compare both
 * after each step. Later tests send raw server lines through a session instead. The global
 * settings are shared, so the channel fixture resets them before and after each test.
 */
#include "SessionFixture.h"
#include "CChannelWindow.h"
#include "CNickList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "FirstWindowGeometry.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "TextCompare.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList LineTexts(const CTextWindow* view)
{
    QStringList texts;
    for (int i = 0; i < view->Lines().Count(); ++i)
        texts << view->Lines().Text(i);
    return texts;
}

// A channel window of its own, with the prefix symbols the test sets, in a
// temporary program folder.
class ChannelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        // The callback reads m_symbols each time it is called, so a test can assign other symbols
        // later and the existing window sees them at its next rebuild.
        m_window = std::make_unique<CChannelWindow>(u"#a"_s, nullptr, [this] { return m_symbols; });
    }
    void TearDown() override
    {
        // The window goes first, while the settings it was tested with, the folder and the symbols
        // its callback reads are all still in place.
        m_window.reset();
        theSettings.ResetToDefaults();
    }

    QStringList Rows() const { return m_window->NickList()->RowTexts(); }
    void RunRandomChanges(unsigned seed);
    // Gives the members in the window's own unsorted order, with the prefix text worked out again
    // from each mask. This can differ from Rows(): "+@carol" keeps that text as its row, but reads
    // "@+carol" here.
    QStringList Members() const
    {
        QStringList texts;
        for (const SMemberEntry& member : m_window->Members())
            texts << m_window->DisplayText(member);
        return texts;
    }

    CTempFolder m_folder;
    // Declared before m_window, so it is destroyed after it; the window's callback refers to this
    // string.
    QString m_symbols = u"@+"_s;
    std::unique_ptr<CChannelWindow> m_window;
};

TEST_F(ChannelWindowTest, CreationShowsNowTalkingWithoutActivity)
{
    EXPECT_EQ(LineTexts(m_window->TextView()), QStringList{u"* Now talking in #a"_s});
    EXPECT_EQ(m_window->TextView()->Lines().Colour(0), theSettings.ModeColor);
    EXPECT_EQ(m_window->TextView()->GetLogFileName(), u"#a.log"_s);
    EXPECT_EQ(m_window->Activity(), 0);
    EXPECT_EQ(m_window->Kind(), ChatWindowKind::Channel);
}

// Activity only climbs: a join raises it to 1 and a spoken line to 2, and the later part, a weaker
// event, does not bring it back down.
TEST_F(ChannelWindowTest, AddLineRaisesTheWindowsActivityByColour)
{
    m_window->AddLine(u"* bob has joined"_s, theSettings.JoinColor);
    EXPECT_EQ(m_window->Activity(), 1);
    m_window->AddLine(u"<bob> hi"_s, theSettings.ForegroundColor);
    EXPECT_EQ(m_window->Activity(), 2);
    m_window->AddLine(u"* bob has left"_s, theSettings.PartColor);
    EXPECT_EQ(m_window->Activity(), 2);
    EXPECT_EQ(LineTexts(m_window->TextView()).last(), u"* bob has left"_s);
}

TEST_F(ChannelWindowTest, TextViewLeftNickListRight)
{
    m_window->show();
    // What a common nick needs in the list's font: the old 50 pixels cut it.
    const int nick = m_window->NickList()->fontMetrics().horizontalAdvance(u"@abcdefghij"_s);
    // If a nick fitted into 50 pixels, the first case below would pass without any widening and
    // prove nothing.
    ASSERT_GT(nick, 50);
    struct SCase {
        // Stored in the settings before the resize, as the width the user had chosen.
        int nicklistWidth;
        int windowWidth;
        int minList; // the list is at least this wide, and
        int maxList; // at most this
    };
    // Each case gives a stored width, a window width and the accepted range. With 50 stored and a
    // window of 240, the list must grow to a nick's width but stay within 240 * 40 % = 96. With 70
    // stored in a window of 100, the list stays at 70 although 40 % would be 40. The two integer
    // limits check that extreme settings neither overflow nor push the list past the window.
    const SCase cases[] = {
        {50, 240, nick, 96},  // widened for nicks, within 40 % of the window
        {220, 600, 220, 220}, // wider than nicks need: kept
        {0, 100, 40, 40},     // too narrow a window: 40 % of it
        {70, 100, 70, 70},    // the kept width is never cut
        {std::numeric_limits<int>::max(), 100, 100, 100},
        {std::numeric_limits<int>::min(), 240, nick, 96},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nicklistWidth);
        theSettings.NicklistWidth = c.nicklistWidth;
        // Resizing to the size a widget already has does nothing, and three cases in a row are 100
        // wide. The detour by one pixel makes the second resize a real change, so the new setting
        // is laid out.
        m_window->resize(c.windowWidth + 1, 300);
        m_window->resize(c.windowWidth, 300);
        const QRect list = m_window->NickList()->geometry();
        EXPECT_GE(list.width(), c.minList);
        EXPECT_LE(list.width(), c.maxList);
        // QRect::right() is x + width - 1, so a list that ends flush with a window of 240 has its
        // right edge at 239.
        EXPECT_EQ(list.right(), c.windowWidth - 1);
        EXPECT_EQ(m_window->TextView()->geometry(), QRect(0, 0, list.x(), 300));
    }
}

// A drag on the edge between text and list, as a finger or the mouse makes it.
// At the default font, a nick of sixteen letters and its prefix shows whole
// in the first window of a handheld and of a desktop, beside the scroll bar
// of a busy channel; a longer one is cut. On a window too narrow for both,
// the conversation keeps three fifths.
TEST_F(ChannelWindowTest, SixteenLetterNicksShowWholeOnEachForm)
{
    QString names = u"@tarvo-demo +tarvo-demo-users ~AbcdefghIjklmnop Sixteen_letters_ "
                    u"a-nick-of-twenty-four-ch"_s;
    // Two hundred more rows overflow the height of 400, which brings up the vertical scroll bar
    // and takes its width from the rows.
    for (int i = 0; i < 200; ++i)
        names += u" member"_s + QString::number(i);
    // Set before the names are handed over: with the default "@+", the "~" would count as the
    // first letter of the nick, not as a prefix.
    m_symbols = u"~@+"_s;
    m_window->AppendNames(names);
    m_window->CommitNames();
    m_window->show();
    const CNickList* list = m_window->NickList();

    struct SCase {
        const char* form;
        int windowWidth;
        bool sixteenWhole;
    };
    const SCase cases[] = {
        {"Handheld", FirstWindowGeometry(QRect(0, 0, 480, 800)).width(), true},
        {"Desktop", FirstWindowGeometry(QRect(0, 0, 1920, 1040)).width(), true},
        {"Narrow", 240, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.form);
        m_window->resize(c.windowWidth, 400);
        // Lets pending layout work finish, so that the scroll bar's visibility and the cut rows
        // are read in their final state.
        QApplication::processEvents();
        ASSERT_TRUE(list->verticalScrollBar()->isVisible());
        if (c.sixteenWhole) {
            for (const QString& row : {u"@tarvo-demo"_s, u"+tarvo-demo-users"_s,
                                       u"~AbcdefghIjklmnop"_s, u"Sixteen_letters_"_s})
                EXPECT_FALSE(list->IsRowCut(list->FindRow(row))) << row.toStdString();
        } else {
            EXPECT_TRUE(list->IsRowCut(list->FindRow(u"~AbcdefghIjklmnop"_s)));
        }
        EXPECT_TRUE(list->IsRowCut(list->FindRow(u"a-nick-of-twenty-four-ch"_s)));
        // For the narrow window this is 240 * 3 / 5 = 144 pixels of text, which leaves the list at
        // most 96.
        EXPECT_GE(m_window->TextView()->width(), c.windowWidth * 3 / 5);
    }
}

TEST_F(ChannelWindowTest, DraggedEdgeSetsTheListWidthOfEveryChannel)
{
    // Both windows are children of this widget, which deletes them when the test ends. They share
    // one parent so that a drag in the first can be seen to change the second.
    QWidget top;
    top.resize(400, 300);
    auto* first = new CChannelWindow(u"#a"_s, &top);
    auto* second = new CChannelWindow(u"#b"_s, &top);
    first->setGeometry(0, 0, 400, 300);
    second->setGeometry(0, 0, 400, 300);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    QWidget* handle = first->MemberListHandle();
    // The handle must be wide enough to catch, and it lies across the edge rather than beside it,
    // as the next two checks require.
    ASSERT_GE(handle->width(), 8);
    const int edge = first->NickList()->x();
    EXPECT_LE(handle->x(), edge);
    EXPECT_GE(handle->geometry().right(), edge);

    // Takes global positions because the handle itself moves during a drag: the local position is
    // worked out afresh for each event, so it stays true after the handle has shifted. The event
    // is delivered before sendEvent returns, so results can be checked directly afterwards.
    const auto send = [handle](QEvent::Type type, int globalX, Qt::MouseButtons buttons) {
        const QPointF global(globalX, handle->mapToGlobal(QPoint(0, 100)).y());
        QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    const int globalEdge = first->mapToGlobal(QPoint(edge, 0)).x();
    send(QEvent::MouseButtonPress, globalEdge, Qt::LeftButton);
    send(QEvent::MouseMove, globalEdge - 60, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalEdge - 60, Qt::NoButton);

    // The list reaches from the edge to the window's right side. With the edge at 300, dragging it
    // 60 to the left puts it at 240 and makes the list 400 - 240 = 160 wide.
    const int wider = 400 - (edge - 60);
    EXPECT_EQ(theSettings.NicklistWidth, wider);
    EXPECT_EQ(first->NickList()->width(), wider);
    EXPECT_EQ(second->NickList()->width(), wider);
    EXPECT_EQ(first->TextView()->width(), 400 - wider);
    // The handle follows the edge and stays centred on it: a handle 8 wide with the list at 240
    // starts at 236.
    EXPECT_EQ(handle->x(), first->NickList()->x() - handle->width() / 2);

    // Dragged far right: it stops at what a nick needs; far left: the
    // conversation keeps a strip.
    for (const int target : {globalEdge + 1000, globalEdge - 1000}) {
        // Read again in each round, because the round before has moved the handle and a press at
        // the old place could miss it.
        const int at = handle->mapToGlobal(QPoint(handle->width() / 2, 0)).x();
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseMove, target, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, target, Qt::NoButton);
        // The setting must hold the width after limiting, not the distance dragged; otherwise
        // other channels would be given a width the dragged one does not have.
        EXPECT_EQ(first->NickList()->width(), theSettings.NicklistWidth);
        EXPECT_GE(first->NickList()->width(),
                  first->NickList()->fontMetrics().horizontalAdvance(u"@abcdefghij"_s));
    }
    EXPECT_GT(first->TextView()->width(), 0);
    EXPECT_LT(first->NickList()->width(), 400);

    // A move without a press first is no drag.
    const int kept = theSettings.NicklistWidth;
    send(QEvent::MouseMove, globalEdge, Qt::NoButton);
    EXPECT_EQ(theSettings.NicklistWidth, kept);
}

// The position of a symbol in "@+" is its bit in the mask: "@" gives 1 and "+" gives 2, so
// "@+alice" has mask 3. Empty text adds nobody. Lookups take the bare nick in any case, so
// "@alice" finds no one.
TEST_F(ChannelWindowTest, AddMemberReadsLeadingSymbols)
{
    m_window->AddMember(u"@+alice"_s);
    m_window->AddMember(u"bob"_s);
    m_window->AddMember(QString());
    ASSERT_EQ(m_window->MemberCount(), 2);
    EXPECT_EQ(m_window->FindMember(u"ALICE"_s)->nick, u"alice"_s);
    EXPECT_EQ(m_window->FindMember(u"alice"_s)->prefixModes, 3u);
    EXPECT_EQ(m_window->FindMember(u"bob"_s)->prefixModes, 0u);
    EXPECT_EQ(Rows(), (QStringList{u"@+alice"_s, u"bob"_s}));
    EXPECT_FALSE(m_window->HasMember(u"@alice"_s));

    // The row is the text as given, even when it reads otherwise as a member.
    m_window->AddMember(u"+@carol"_s);
    // The mask of "+@carol" is also 3, and display text follows the order of the symbols, not the
    // order typed.
    EXPECT_EQ(m_window->DisplayText(*m_window->FindMember(u"carol"_s)), u"@+carol"_s);
    EXPECT_EQ(Rows(), (QStringList{u"@+alice"_s, u"+@carol"_s, u"bob"_s}));

    // The prefix is taken off before the nick is cut to its maximum length. New members are
    // appended, so back() is the one just added.
    m_window->AddMember(u"@"_s + QString(300, u'n'));
    EXPECT_EQ(m_window->Members().back().nick.size(), SMemberEntry::kMaxNickLength);
}

TEST_F(ChannelWindowTest, RemoveMemberIgnoresCase)
{
    m_window->AddMember(u"@alice"_s);
    m_window->AddMember(u"bob"_s);
    m_window->RemoveMember(u"zed"_s);
    EXPECT_EQ(Rows(), (QStringList{u"@alice"_s, u"bob"_s}));
    m_window->RemoveMember(u"ALICE"_s);
    EXPECT_EQ(Members(), QStringList{u"bob"_s});
    EXPECT_EQ(Rows(), QStringList{u"bob"_s});
}

// AddMember does not look for an existing nick, so both entries stay. RemoveMember takes the one
// added first, which has no prefix, and must then drop the row "bob" and not "+bob", although
// "+bob" stands higher.
TEST_F(ChannelWindowTest, DuplicateNickGivesTwoEntriesAndTwoRows)
{
    m_window->AddMember(u"bob"_s);
    m_window->AddMember(u"+bob"_s);
    EXPECT_EQ(Rows(), (QStringList{u"+bob"_s, u"bob"_s}));
    m_window->RemoveMember(u"bob"_s);
    EXPECT_EQ(Members(), QStringList{u"+bob"_s});
    EXPECT_EQ(Rows(), QStringList{u"+bob"_s});
}

TEST_F(ChannelWindowTest, NamesAccumulateUntilCommitted)
{
    m_window->AddMember(u"early"_s);
    m_window->AppendNames(u"@op +v"_s);
    m_window->AppendNames(u"x  y"_s);
    // A space is added after each piece, so the last name of one reply cannot run into the first
    // of the next. The double space inside "x  y" is kept here and must not become an empty member
    // at the commit.
    EXPECT_EQ(m_window->PendingNames(), u"@op +v x  y "_s);
    EXPECT_EQ(Rows(), QStringList{u"early"_s});
    m_window->CommitNames();
    EXPECT_EQ(m_window->MemberNicks(), (QStringList{u"op"_s, u"v"_s, u"x"_s, u"y"_s}));
    EXPECT_EQ(Rows(), (QStringList{u"@op"_s, u"+v"_s, u"x"_s, u"y"_s}));
    EXPECT_TRUE(m_window->PendingNames().isEmpty());

    // A commit replaces the whole list, so one with nothing pending leaves the channel empty.
    m_window->CommitNames();
    EXPECT_EQ(m_window->MemberCount(), 0);
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(ChannelWindowTest, NamesWithoutTheirEndStopAtTheCap)
{
    // Lines of 999 names, never ended: the cap falls inside a line.
    const qsizetype cap = CChannelWindow::kMaxPendingNames;
    for (qsizetype first = 0; first < cap + 5000; first += 999) {
        QStringList names;
        for (qsizetype n = first; n < first + 999; ++n)
            names << u"n"_s + QString::number(n);
        m_window->AppendNames(names.join(u' '));
    }
    // Once the cap is reached further names are dropped on arrival, so the pending text stops
    // growing instead of being trimmed at the commit.
    const qsizetype pending = m_window->PendingNames().size();
    m_window->AppendNames(u"late"_s);
    EXPECT_EQ(m_window->PendingNames().size(), pending);

    m_window->CommitNames();
    EXPECT_EQ(m_window->MemberCount(), cap);
    // Names count from n0, so the first cap names end at n(cap - 1), and the next one, from the
    // same line, must be missing.
    EXPECT_TRUE(m_window->HasMember(u"n"_s + QString::number(cap - 1)));
    EXPECT_FALSE(m_window->HasMember(u"n"_s + QString::number(cap)));

    // The next list starts afresh.
    m_window->AppendNames(u"a  b"_s);
    m_window->CommitNames();
    EXPECT_EQ(m_window->MemberNicks(), (QStringList{u"a"_s, u"b"_s}));
}

// A nick listed again, in the same reply or a later one of the list, is the
// member as first listed: the index holds it once, so finding it stays quick.
TEST_F(ChannelWindowTest, NamesListingANickAgainGiveOneMember)
{
    m_window->AppendNames(u"@Dup alice bob"_s);
    for (int reply = 0; reply < 250; ++reply) {
        QStringList copies;
        // Half of the copies carry "+" and half carry no prefix. Neither may change the first
        // entry, which keeps its spelling "Dup" and its "@".
        for (int k = 0; k < 400; ++k)
            copies << (k % 2 ? u"dup"_s : u"+DUP"_s);
        m_window->AppendNames(copies.join(u' '));
    }
    m_window->CommitNames();
    EXPECT_EQ(m_window->MemberCount(), 3);
    EXPECT_EQ(Members(), (QStringList{u"@Dup"_s, u"alice"_s, u"bob"_s}));
    EXPECT_EQ(Rows(), (QStringList{u"@Dup"_s, u"alice"_s, u"bob"_s}));

    // Removed once, the nick is gone: no copy is left in the index.
    m_window->RemoveMember(u"dUP"_s);
    EXPECT_FALSE(m_window->HasMember(u"dup"_s));
    EXPECT_EQ(Rows(), (QStringList{u"alice"_s, u"bob"_s}));
    m_window->AddMember(u"carol"_s);
    EXPECT_TRUE(m_window->HasMember(u"CAROL"_s));
}

TEST_F(ChannelWindowTest, ModeChangeMovesTheRowIntoItsGroup)
{
    m_window->AppendNames(u"@op alice bob carol"_s);
    m_window->CommitNames();
    // Mask 2 is bit 1, the second symbol of "@+", so bob becomes "+bob".
    ASSERT_TRUE(m_window->SetMemberModes(u"bob"_s, 2));
    // The rows follow only at the rebuild.
    EXPECT_EQ(Rows(), (QStringList{u"@op"_s, u"alice"_s, u"bob"_s, u"carol"_s}));
    m_window->RebuildMemberList();
    EXPECT_EQ(Rows(), (QStringList{u"@op"_s, u"+bob"_s, u"alice"_s, u"carol"_s}));
    EXPECT_FALSE(m_window->SetMemberModes(u"zed"_s, 1));

    // New symbols: the masks read against them at the next rebuild.
    m_symbols = u"+@"_s;
    // The masks stay as they are: op has 1, now the first symbol "+", and bob has 2, now "@". The
    // "+" group also sorts first now, while the members keep their order.
    m_window->RebuildMemberList();
    EXPECT_EQ(Rows(), (QStringList{u"+op"_s, u"@bob"_s, u"alice"_s, u"carol"_s}));
    EXPECT_EQ(Members(), (QStringList{u"+op"_s, u"alice"_s, u"@bob"_s, u"carol"_s}));
}

// The member list and rows as the literal algorithm keeps them: a linear
// insert for every row, and a rebuild that clears and inserts every member.
class CLiteralChannel
{
public:
    explicit CLiteralChannel(const QString& symbols) : m_symbols(symbols) {}

    // Writes the symbols in their own order, so mask 3 with "@+" gives "@+bob". The mask has 32
    // bits, hence the limit on the shift. A set bit without a symbol shows nothing but stays in
    // the mask, and appears once a longer symbol set is in use.
    QString Display(const SMemberEntry& member) const
    {
        QString text;
        for (int bit = 0; bit < std::min<int>(32, m_symbols.size()); ++bit) {
            if (member.prefixModes & (1u << bit))
                text += m_symbols.at(bit);
        }
        return text + member.nick;
    }
    // Inserts before the first row that compares greater, so rows that compare equal stay in the
    // order they were inserted. The scan does not need sorted rows, which matters after the
    // symbols change and before a rebuild.
    void InsertSorted(const QString& text)
    {
        qsizetype at = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (CNickList::CompareRows(rows.at(i), text, m_symbols) > 0) {
                at = i;
                break;
            }
        }
        rows.insert(at, text);
    }
    void AddMember(const QString& text)
    {
        if (text.isEmpty())
            return;
        SMemberEntry member;
        qsizetype at = 0;
        // Reads symbols until the first other character. A symbol at position 32 or beyond is
        // still taken off the nick but sets no bit, as the mask has no room for it.
        for (qsizetype bit; at < text.size() && (bit = m_symbols.indexOf(text.at(at))) >= 0; ++at)
            member.prefixModes |= bit < 32 ? 1u << bit : 0u;
        member.nick = text.mid(at);
        members.push_back(member);
        // The row takes the text as given, not Display(member): "+@bob" stays "+@bob" until a
        // rebuild writes "@+bob".
        InsertSorted(text);
    }
    // Returns the first match in the order added, or null. The pointer leads into the vector, so
    // it must not be used after a member is added or removed.
    SMemberEntry* FindMember(const QString& nick)
    {
        for (SMemberEntry& member : members) {
            if (TextEqualsNoCase(member.nick, nick))
                return &member;
        }
        return nullptr;
    }
    void RemoveMember(const QString& nick)
    {
        SMemberEntry* member = FindMember(nick);
        if (!member)
            return;
        // Taken before the erase, which leaves the pointer referring to another member or to
        // nothing.
        const QString display = Display(*member);
        members.erase(members.begin() + (member - members.data()));
        // The search starts at row 1 and looks at row 0 last; three rows are tried as 1, 2, 0.
        // This decides between several matches: with rows "bob" and "BOB", the second one goes. If
        // no row matches, for example "+@bob" against "@+bob", the member is gone but the row
        // stays until the next rebuild.
        for (qsizetype step = 1; step <= rows.size(); ++step) {
            if (TextEqualsNoCase(rows.at(step % rows.size()), display)) {
                rows.removeAt(step % rows.size());
                return;
            }
        }
    }
    // Inserting in member order fixes the order of rows that compare equal, and each text is
    // written anew with the current symbols.
    void Rebuild()
    {
        rows.clear();
        for (const SMemberEntry& member : members)
            InsertSorted(Display(member));
    }
    void Commit(const QString& names)
    {
        members.clear();
        rows.clear();
        // Splitting at each space yields empty pieces for double and trailing spaces; AddMember
        // ignores them.
        for (const QString& piece : QString(names + u' ').split(u' ')) {
            const QString text = piece.trimmed();
            qsizetype at = 0;
            while (at < text.size() && m_symbols.contains(text.at(at)))
                ++at;
            // A nick listed again is the member as first listed.
            if (!FindMember(text.mid(at)))
                AddMember(text);
        }
    }

    std::vector<SMemberEntry> members;
    QStringList rows;

private:
    // A reference, not a copy: when a test assigns new symbols to the fixture, the window and this
    // model see them at the same moment. The string must outlive the model.
    const QString& m_symbols;
};

// Random joins, parts, renames, mode changes, NAMES replies and new symbols:
// the window's members and rows stay those of the literal algorithm.
TEST_F(ChannelWindowTest, FollowsTheLiteralAlgorithmOnRandomChanges)
{
    for (const unsigned seed : {5u, 14u, 23u}) {
        SCOPED_TRACE(seed);
        RunRandomChanges(seed);
    }
}

// Starts with fresh symbols and a new window, because the run before may have ended with another
// symbol set and leftover members.
void ChannelWindowTest::RunRandomChanges(unsigned seed)
{
    m_symbols = u"@+"_s;
    m_window = std::make_unique<CChannelWindow>(u"#r"_s, nullptr, [this] { return m_symbols; });
    std::mt19937 random(seed);
    const auto pick = [&random](const QStringList& list) {
        return list.at(static_cast<qsizetype>(random() % list.size()));
    };
    // Letters that differ only in case, also beyond ASCII and beyond 16 bits,
    // and a sign that folds to an ASCII letter.
    const QStringList nicks{u"a"_s,          u"A"_s,        u"bob"_s, u"Bob"_s,
                            u"carl"_s,       u"x"_s,        u"zed"_s, u"\u00c4rger"_s,
                            u"\u00e4RGER"_s, u"\u212aat"_s, u"kAT"_s, u"\U00010400x"_s,
                            u"\U00010428X"_s};
    // The empty prefix stands twice to make plain nicks more common. "~" is a prefix only while
    // the symbols include it; otherwise "~bob" is a nick of its own.
    const QStringList prefixes{QString(), QString(), u"@"_s, u"+"_s, u"@+"_s, u"+@"_s, u"~"_s};
    const QStringList symbolSets{u"@+"_s, u"~@+"_s, u"+@"_s};
    const auto randomText = [&]() -> QString { return pick(prefixes) + pick(nicks); };
    CLiteralChannel literal(m_symbols);

    for (int step = 0; step < 3000; ++step) {
        // Of 100 values, 30 add a member, 15 remove one, 40 change a mode and rebuild, 7 rename, 5
        // commit a names list and 3 switch the symbols.
        const unsigned op = random() % 100;
        if (op < 30) {
            const QString text = randomText();
            m_window->AddMember(text);
            literal.AddMember(text);
        } else if (op < 45) {
            const QString nick = pick(nicks);
            m_window->RemoveMember(nick);
            literal.RemoveMember(nick);
        } else if (op < 85) {
            const QString nick = pick(nicks);
            if (SMemberEntry* member = literal.FindMember(nick)) {
                // Toggles bit 0, 1 or 2. Bit 2 has no symbol in "@+" but is "+" in "~@+", so masks
                // with bits that do not show are covered too.
                member->prefixModes ^= 1u << (random() % 3);
                ASSERT_TRUE(m_window->SetMemberModes(nick, member->prefixModes));
            }
            // Runs even if the nick was not found, so a change of symbols also reaches the rows
            // without a change of mode.
            m_window->RebuildMemberList();
            literal.Rebuild();
        } else if (op < 92) {
            const QString oldNick = pick(nicks);
            const QString newNick = pick(nicks);
            if (const SMemberEntry* member = literal.FindMember(oldNick)) {
                // Copied out first, since removing the member makes the pointer invalid.
                const std::uint32_t modes = member->prefixModes;
                m_window->RemoveMember(oldNick);
                literal.RemoveMember(oldNick);
                m_window->AddMember(newNick);
                literal.AddMember(newNick);
                // If the new nick was already present, this reaches the older entry and not the
                // one just added. The model does the same through its FindMember, so both must
                // pick the first match.
                m_window->SetMemberModes(newNick, modes);
                literal.FindMember(newNick)->prefixModes = modes;
                m_window->RebuildMemberList();
                literal.Rebuild();
            }
        } else if (op < 97) {
            QString names;
            // Between 0 and 11 names, one in four on average followed by two spaces. With none,
            // the commit must empty the list.
            for (int n = static_cast<int>(random() % 12); n > 0; --n)
                names += randomText() + (random() % 4 ? u" "_s : u"  "_s);
            m_window->AppendNames(names);
            m_window->CommitNames();
            literal.Commit(names);
        } else {
            // Nothing is rebuilt here: old rows keep their texts, and additions that follow are
            // placed among them under the new symbols.
            m_symbols = pick(symbolSets);
        }
        // A failed ASSERT leaves only this function, so the first differing step ends this seed
        // and the caller goes on with the next one.
        ASSERT_EQ(Rows(), literal.rows) << "step " << step;
        ASSERT_EQ(m_window->MemberNicks().size(), static_cast<qsizetype>(literal.members.size()));
        for (std::size_t i = 0; i < literal.members.size(); ++i) {
            ASSERT_EQ(m_window->Members()[i].nick, literal.members[i].nick) << "step " << step;
            ASSERT_EQ(m_window->Members()[i].prefixModes, literal.members[i].prefixModes);
        }
    }
}

// Many members of equal and case-equal nicks come and go: the lookups stay
// those of the literal algorithm while departed members pile up and are
// cleared away, and mode changes still find their member.
TEST_F(ChannelWindowTest, LookupsHoldAsMembersComeAndGo)
{
    std::mt19937 random(3);
    QStringList nicks;
    for (int i = 0; i < 60; ++i) {
        const QString nick = u"nick"_s + QString::number(i);
        // Four spellings make two nicks that differ by more than case: "nick7" with "NICK7", and
        // the pair ending in the two cases of the same letter. The 240 spellings thus stand for
        // 120 nicks.
        nicks << nick << nick.toUpper() << nick + u"\u00c4"_s << nick + u"\u00e4"_s;
    }
    const auto pick = [&] { return nicks.at(static_cast<qsizetype>(random() % nicks.size())); };
    QString names;
    for (int i = 0; i < 400; ++i)
        names += (random() % 5 == 0 ? u"@"_s : QString()) + pick() + u' ';
    m_window->AppendNames(names);
    m_window->CommitNames();
    CLiteralChannel literal(m_symbols);
    literal.Commit(names);

    for (int step = 0; step < 2000; ++step) {
        const QString nick = pick();
        const unsigned op = random() % 10;
        if (op < 5) {
            m_window->RemoveMember(nick);
            literal.RemoveMember(nick);
        } else if (op < 7) {
            m_window->AddMember(nick);
            // The remaining values change a mode if the nick is present. If it is absent, the last
            // branch requires the window to agree, which would expose a departed member still
            // being found.
            literal.AddMember(nick);
        } else if (SMemberEntry* member = literal.FindMember(nick)) {
            member->prefixModes ^= 1u << (random() % 2);
            ASSERT_TRUE(m_window->SetMemberModes(nick, member->prefixModes));
            m_window->RebuildMemberList();
            literal.Rebuild();
        } else {
            ASSERT_FALSE(m_window->HasMember(nick));
        }
        ASSERT_EQ(Rows(), literal.rows) << "step " << step;
        const std::vector<SMemberEntry> members = m_window->Members();
        ASSERT_EQ(members.size(), literal.members.size()) << "step " << step;
        // The count is held against the returned list, so departed members must not be included in
        // either.
        ASSERT_EQ(m_window->MemberCount(), static_cast<int>(members.size()));
        for (std::size_t i = 0; i < members.size(); ++i) {
            ASSERT_EQ(members[i].nick, literal.members[i].nick) << "step " << step;
            ASSERT_EQ(members[i].prefixModes, literal.members[i].prefixModes);
        }
    }
}

// After each mode change the rows are a full rebuild's rows, reached by
// moving one row, not by inserting them all again.
TEST_F(ChannelWindowTest, ModeChangeMovesOneRowAndEqualsAFullRebuild)
{
    std::mt19937 random(11);
    QString names;
    for (int i = 0; i < 400; ++i) {
        static const QStringList prefixes{QString(), QString(), QString(), u"@"_s, u"+"_s};
        names += prefixes.at(static_cast<qsizetype>(random() % prefixes.size())) + u"n"_s +
                 QString::number(random() % 300) + u' ';
    }
    m_window->AppendNames(names);
    m_window->CommitNames();
    CLiteralChannel literal(m_symbols);

    // The spies are attached after the commit, so the signals from building the list are not
    // counted.
    const QAbstractItemModel* model = m_window->NickList()->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    for (int change = 0; change < 200; ++change) {
        // A copy, because the reference taken from it below must stay valid while the window
        // changes its own members.
        const std::vector<SMemberEntry> members = m_window->Members();
        const SMemberEntry& member = members[random() % members.size()];
        m_window->SetMemberModes(member.nick, member.prefixModes ^ (1u << (random() % 2)));
        m_window->RebuildMemberList();
        // The model takes over the window's members, so only the rows are compared: the window's
        // moved row against inserting every member again.
        literal.members = m_window->Members();
        literal.Rebuild();
        ASSERT_EQ(Rows(), literal.rows) << "change " << change;
    }
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(removed.size(), 0);
    // At most one move for each of the 200 changes. It can be fewer, as a changed row may already
    // stand in the right place: "@n5" turned into "@+n5" stays in the "@" group.
    EXPECT_LE(moved.size(), 200);
}

TEST_F(ChannelWindowTest, BigNamesReplyBuildsTheListOnce)
{
    QString names;
    // Every fiftieth user is an operator, which makes 50000 / 50 = 1000 of them. They fill rows 0
    // to 999, so "user1", the first plain nick, is at row 1000.
    for (int i = 0; i < 50000; ++i)
        names += (i % 50 == 0 ? u"@"_s : QString()) + u"user"_s + QString::number(i) + u' ';
    const QAbstractItemModel* model = m_window->NickList()->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    m_window->AppendNames(names);
    m_window->CommitNames();
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(inserted.size(), 0);
    ASSERT_EQ(m_window->NickList()->RowCount(), 50000);
    EXPECT_EQ(m_window->NickList()->RowText(0), u"@user0"_s);
    EXPECT_EQ(m_window->NickList()->RowText(1000), u"user1"_s);

    // One more operator makes 1001 and pushes "user1" down to row 1001, by a single move and
    // without a second reset.
    m_window->SetMemberModes(u"user49999"_s, 1);
    m_window->RebuildMemberList();
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(m_window->NickList()->RowText(1001), u"user1"_s);
    // FindRow compares the whole row text with its prefix, so the old text is no longer found and
    // gives -1.
    EXPECT_EQ(m_window->NickList()->FindRow(u"user49999"_s), -1);
    EXPECT_GE(m_window->NickList()->FindRow(u"@user49999"_s), 0);
}

// A real session: the lines of a join, the names, a mode change and parts
// reach the channel window and its nick list.
class ChannelSessionTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        Start();
        // With the container on screen the current window is really shown, which the checks on
        // activity and on list views depend on.
        m_container->show();
    }

    void Handle(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_session->HandleServerLine(line);
    }
};

TEST_F(ChannelSessionTest, ChannelLinesReachTheWindowAndNickList)
{
    // Numeric 353 carries names and 366 ends the list, so the names of both 353 lines must be
    // collected into one. The nick with angle brackets must appear letter for letter, not as
    // formatted text.
    Handle({u":tarvouser!u@h JOIN :#a"_s, u":srv 353 tarvouser = #a :@tarvouser +bob carol"_s,
            u":srv 353 tarvouser = #a :<i>dave</i>"_s, u":srv 366 tarvouser #a :End"_s});
    CChannelWindow* window = ChannelWindow(u"#a"_s);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_sessions->Windows().GetAt(m_sessions->CurrentIndex()), window);
    EXPECT_EQ(window->NickList()->RowTexts(),
              (QStringList{u"@tarvouser"_s, u"+bob"_s, u"<i>dave</i>"_s, u"carol"_s}));

    // The arguments pair with the signs in order: +o goes to carol and -v to bob. Carol rises to
    // the "@" group, and bob, now plain, then leaves.
    Handle({u":tarvouser!u@h MODE #a +o-v carol bob"_s, u":erin!e@h JOIN #a"_s,
            u":bob!b@h PART #a :later"_s});
    EXPECT_EQ(window->NickList()->RowTexts(),
              (QStringList{u"@carol"_s, u"@tarvouser"_s, u"<i>dave</i>"_s, u"erin"_s}));
    EXPECT_EQ(LineTexts(window->TextView()),
              (QStringList{u"* Now talking in #a"_s, u"* tarvouser sets mode: +o-v carol bob"_s,
                           u"* erin (e@h) has joined #a"_s, u"* bob (b@h) has left #a (later)"_s}));
    // The shown window keeps no activity.
    EXPECT_EQ(window->Activity(), 0);

    // When the user's own nick parts, the window itself goes, leaving the two that were there
    // before the join.
    Handle({u":tarvouser!u@h PART #a"_s});
    EXPECT_EQ(m_session->FindChatWindow(u"#a"_s), nullptr);
    EXPECT_EQ(m_sessions->Windows().GetCount(), 2);
}

// With multi-prefix a NAMES entry carries every prefix: taking one away
// leaves the others, and the member moves to the group of the highest left.
TEST_F(ChannelSessionTest, SeveralPrefixesPerMember)
{
    // The capability is acknowledged before the join, so it is already in force when the names
    // arrive.
    Handle({u":srv CAP * LS :multi-prefix"_s, u":srv CAP * ACK :multi-prefix"_s,
            u":tarvouser!u@h JOIN :#a"_s, u":srv 353 tarvouser = #a :@+bob alice +carol @dave"_s,
            u":srv 366 tarvouser #a :End"_s});
    CChannelWindow* window = ChannelWindow(u"#a"_s);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->NickList()->RowTexts(),
              (QStringList{u"@+bob"_s, u"@dave"_s, u"+carol"_s, u"alice"_s}));

    // Bob goes from mask 3 to 2: his row moves from the "@" group into "+", ahead of carol by
    // nick. Losing "+" as well then puts him after alice among the plain nicks.
    Handle({u":op!o@h MODE #a -o bob"_s});
    EXPECT_EQ(window->NickList()->RowTexts(),
              (QStringList{u"@dave"_s, u"+bob"_s, u"+carol"_s, u"alice"_s}));
    Handle({u":op!o@h MODE #a -v bob"_s});
    EXPECT_EQ(window->NickList()->RowTexts(),
              (QStringList{u"@dave"_s, u"+carol"_s, u"alice"_s, u"bob"_s}));
}

TEST_F(ChannelSessionTest, DoubleTapOpensAQueryOnce)
{
    Handle({u":tarvouser!u@h JOIN :#a"_s, u":srv 353 tarvouser = #a :@carol"_s,
            u":srv 366 tarvouser #a :End"_s});
    CChannelWindow* window = ChannelWindow(u"#a"_s);
    ASSERT_NE(window, nullptr);
    window->resize(240, 280);
    CNickList* list = window->NickList();
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();
    // A real double tap begins with a single one, so both are sent; together they must open just
    // one query.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    ASSERT_EQ(m_sessions->Windows().GetCount(), 4);
    EXPECT_EQ(m_sessions->Windows().GetAt(3)->Name(), u"carol"_s);
    EXPECT_EQ(m_sessions->CurrentIndex(), 3);

    m_sessions->ActivateWindow(2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(m_sessions->Windows().GetCount(), 4);
    // The second double tap finds the query already open: it neither opens another nor leaves the
    // channel window.
    EXPECT_EQ(m_sessions->CurrentIndex(), 2);
}

} // namespace

namespace {

// Joining many channels at once shows each new window in turn; only the one
// still shown afterwards gets its member list's view, the others when they
// are first shown.
TEST_F(ChannelSessionTest, OnlyAShownChannelHasAMemberListView)
{
    for (const QString& channel : {u"#a"_s, u"#b"_s, u"#c"_s})
        Handle({u":tarvouser!u@h JOIN :"_s + channel,
                u":srv 353 tarvouser = "_s + channel + u" :@tarvouser bob"_s,
                u":srv 366 tarvouser "_s + channel + u" :End"_s});
    QCoreApplication::processEvents();
    // Counts the child widgets directly instead of asking NickList(), so the count does not depend
    // on what that call does.
    const auto views = [&](const QString& name) {
        return ChannelWindow(name)->findChildren<CNickList*>().size();
    };
    EXPECT_EQ(views(u"#a"_s), 0);
    EXPECT_EQ(views(u"#b"_s), 0);
    EXPECT_EQ(views(u"#c"_s), 1);
    EXPECT_EQ(ChannelWindow(u"#c"_s)->NickList()->RowTexts(),
              (QStringList{u"@tarvouser"_s, u"bob"_s}));

    // The names arrived while this window had no list view, so the view made on first showing must
    // be filled from the members kept until then.
    m_sessions->ShowWindow(ChannelWindow(u"#a"_s));
    EXPECT_EQ(views(u"#a"_s), 1);
    EXPECT_EQ(ChannelWindow(u"#a"_s)->NickList()->RowTexts(),
              (QStringList{u"@tarvouser"_s, u"bob"_s}));
}

} // namespace
