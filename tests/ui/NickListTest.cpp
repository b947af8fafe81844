/*
 * Checks the member list of a channel: how rows are ranked and placed, how a row is found, what
 * its menu and tooltip offer, and how away members are drawn. The fixture feeds the list its
 * prefix symbols and collects what its actions send, so most tests work on a bare list with no
 * session. Sorting is checked against a plain linear walk and against inserting row by row, on
 * random rows from fixed seeds. The window tests run a real session and destroy the list from
 * inside its own menu's event loop, then look at it only through a QPointer.
 */
#include "SessionFixture.h"
#include "CChannelWindow.h"
#include "CNickList.h"
#include "CSettings.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPointer>
#include <QTapAndHoldGesture>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// A nick list whose prefix symbols the test sets and whose actions it records.
class NickListTest : public ::testing::Test
{
protected:
    // The source reads m_symbols at each call, so a test changes the ranking by assigning the
    // member, with no need to tell the list.
    NickListTest()
    {
        m_list.SetPrefixSymbolsSource([this] { return m_symbols; });
        m_list.SetActions([this](const QString& nick) { m_queries << nick; },
                          [this](const QString& line) { m_sent << line; });
    }

    // Returns the result of each InsertSorted as a string, so that one comparison covers the whole
    // series. A result of -1 means the row went to the end.
    QStringList Insert(const QStringList& texts)
    {
        QStringList results;
        for (const QString& text : texts)
            results << QString::number(m_list.InsertSorted(text));
        return results;
    }

    // Builds a fresh menu each time, so it reflects the current selection. The text must match in
    // full, including the "&"; if no action matches, nothing happens.
    void Trigger(const QString& text)
    {
        const auto menu = m_list.BuildMenu();
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
    }

    QString m_symbols = u"@+"_s;
    QWidget m_parent;
    // Declared after m_parent so that it is destroyed first. The other way round, the parent would
    // delete a child that was never allocated with new.
    CNickList m_list{&m_parent};
    QStringList m_queries;
    QStringList m_sent;
};

TEST_F(NickListTest, OperatorsThenVoicedThenTheRestEachAlphabetical)
{
    // "alice" goes into an empty list, so -1; "@zed" goes before it at 0; "+bob" between the two
    // at 1; "Bob2" after "alice" at the end, -1; "@adam" before "@zed" at 0.
    EXPECT_EQ(Insert({u"alice"_s, u"@zed"_s, u"+bob"_s, u"Bob2"_s, u"@adam"_s}),
              (QStringList{u"-1"_s, u"0"_s, u"1"_s, u"-1"_s, u"0"_s}));
    EXPECT_EQ(m_list.RowTexts(),
              (QStringList{u"@adam"_s, u"@zed"_s, u"+bob"_s, u"alice"_s, u"Bob2"_s}));
}

TEST_F(NickListTest, EqualRowsKeepTheirOrderOfInsertion)
{
    m_list.InsertSorted(u"bob"_s, 1);
    m_list.InsertSorted(u"carl"_s, 2);
    // "BOB" equals "bob" when case is ignored, so it lands behind it at 1 and pushes "carl" to 2.
    EXPECT_EQ(m_list.InsertSorted(u"BOB"_s, 3), 1);
    EXPECT_EQ(m_list.RowTexts(), (QStringList{u"bob"_s, u"BOB"_s, u"carl"_s}));
}

TEST_F(NickListTest, OnlyTheFirstSymbolRanks)
{
    m_symbols = u"~@+"_s;
    // A row that is nothing but a symbol is valid too: "~" has an empty rest and so comes before
    // "~y".
    Insert({u"@a"_s, u"+z"_s, u"~y"_s, u"@+b"_s, u"x"_s, u"~"_s});
    // "@+b" sorts as "+b" after "@": "+" comes before "a".
    EXPECT_EQ(m_list.RowTexts(),
              (QStringList{u"~"_s, u"~y"_s, u"@+b"_s, u"@a"_s, u"+z"_s, u"x"_s}));
}

TEST_F(NickListTest, CompareRows)
{
    const QString s = u"@+"_s;
    EXPECT_LT(CNickList::CompareRows(u"@b"_s, u"+a"_s, s), 0);
    // The rank decides before the letters do: "+z" comes before "a" because "a" has no symbol.
    EXPECT_GT(CNickList::CompareRows(u"a"_s, u"+z"_s, s), 0);
    EXPECT_EQ(CNickList::CompareRows(u"@Bob"_s, u"@bOB"_s, s), 0);
    EXPECT_LT(CNickList::CompareRows(u"alice"_s, u"Bob"_s, s), 0);
    EXPECT_EQ(CNickList::CompareRows(QString(), QString(), s), 0);
}

// The place found by halving must be the place the walk from the top finds,
// also after the symbols change under a list that is no longer in order.
TEST_F(NickListTest, InsertSortedEqualsTheLinearWalk)
{
    // The fixed seed makes each run produce the same rows, so a failing round and step can be
    // repeated.
    std::mt19937 random(42);
    const QStringList pieces{u"@"_s, u"+"_s, u"~"_s, u"a"_s, u"A"_s, u"b"_s, u"B"_s, u"c"_s};
    // The sets add a symbol, swap the order of two, or leave none, in which case no row has a
    // rank.
    const QStringList symbolSets{u"@+"_s, u"~@+"_s, u"+@"_s, QString()};
    for (int round = 0; round < 40; ++round) {
        m_symbols = u"@+"_s;
        m_list.ClearRows();
        QStringList expected;
        for (int step = 0; step < 120; ++step) {
            // About one step in 25 switches the symbols. Rows already placed stay where they are,
            // so from then on the list may be out of order under the new ranking.
            if (random() % 25 == 0)
                m_symbols = symbolSets.at(static_cast<qsizetype>(random() % symbolSets.size()));
            QString text;
            // One to three pieces from a small set, so equal rows and rows differing only in case
            // turn up often.
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
                text += pieces.at(static_cast<qsizetype>(random() % pieces.size()));
            qsizetype at = expected.size();
            for (qsizetype i = 0; i < expected.size(); ++i) {
                // Stops at the first row that is strictly greater, so a new row goes behind its
                // equals. If there is none, the place stays at the end.
                if (CNickList::CompareRows(expected.at(i), text, m_symbols) > 0) {
                    at = i;
                    break;
                }
            }
            const int result = m_list.InsertSorted(text);
            // The end is reported as -1, not as an index: with five rows, place 5 must come back
            // as -1, place 4 as 4.
            ASSERT_EQ(result, at == expected.size() ? -1 : at) << round << " " << step;
            expected.insert(at, text);
        }
        ASSERT_EQ(m_list.RowTexts(), expected);
    }
}

// A whole list sorted in one go must give what inserting each row in turn
// gives, also for names that agree in their first eight units or more, that
// differ only in case there, or that leave plain ASCII early or late.
TEST_F(NickListTest, FillSortedEqualsInsertingEachRow)
{
    std::mt19937 random(7);
    // The empty prefix is listed twice, so a third of the rows carry no symbol. "~" ranks only in
    // the second pass; in the first it is an ordinary character.
    const QStringList prefixes{QString(), QString(), u"@"_s, u"+"_s, u"@+"_s, u"~"_s};
    // "userabcd" has exactly eight units, and "userabc" reaches eight with its null, which the _s
    // literal keeps. Others leave ASCII at the fifth or seventh unit, or start with a surrogate
    // pair.
    const QStringList stems{QString(),      u"user"_s,         u"User"_s,        u"userabcd"_s,
                            u"USERABCD"_s,  u"userabcdefgh"_s, u"user\u00e4b"_s, u"userab\u00c4"_s,
                            u"userabc\0"_s, u"\U00010400ab"_s};
    // U+10428 and U+10400 are the two cases of one letter outside the basic plane, so ignoring
    // case has to work across surrogate pairs as well.
    const QStringList tails{QString(), u"a"_s,      u"B"_s,      u"1"_s,          u"9"_s,
                            u"\0"_s,   u"\u00e4"_s, u"\u00c4"_s, u"\U00010428"_s, u"\U00010400"_s};
    for (const QString& symbols : {u"@+"_s, u"~@+"_s}) {
        m_symbols = symbols;
        m_list.ClearRows();
        std::vector<CNickList::SRow> rows;
        for (std::uint64_t tag = 0; tag < 1500; ++tag) {
            QString text = prefixes.at(static_cast<qsizetype>(random() % prefixes.size())) +
                           stems.at(static_cast<qsizetype>(random() % stems.size()));
            for (int n = static_cast<int>(random() % 4); n > 0; --n)
                text += tails.at(static_cast<qsizetype>(random() % tails.size()));
            m_list.InsertSorted(text, tag);
            rows.push_back({text, tag});
        }
        // Taken before FillSorted, which replaces the rows of this same list. Rows that differ
        // only in case compare equal, so the texts also show whether ties keep their order.
        const QStringList inserted = m_list.RowTexts();
        m_list.FillSorted(std::move(rows));
        ASSERT_EQ(m_list.RowTexts(), inserted) << symbols.toStdString();
    }
}

TEST_F(NickListTest, FindRowStartsAtTheSecondRowAndWraps)
{
    EXPECT_EQ(m_list.FindRow(u"a"_s), -1);
    Insert({u"x"_s});
    // With a single row, the search reaches it only by wrapping round to 0.
    EXPECT_EQ(m_list.FindRow(u"X"_s), 0);
    Insert({u"a"_s, u"A"_s});
    EXPECT_EQ(m_list.RowTexts(), (QStringList{u"a"_s, u"A"_s, u"x"_s}));
    // Both "a" and "A" match, and row 1 is looked at before row 0.
    EXPECT_EQ(m_list.FindRow(u"a"_s), 1);
    EXPECT_EQ(m_list.FindRow(u"x"_s), 2);
    // The whole row text is compared, symbol included, so "@x" does not find "x".
    EXPECT_EQ(m_list.FindRow(u"@x"_s), -1);
    m_list.DeleteRow(1);
    // The rows are now "a" and "x": row 1 fails, and the wrap finds row 0.
    EXPECT_EQ(m_list.FindRow(u"A"_s), 0);
}

TEST_F(NickListTest, SelectedNickLosesItsSymbols)
{
    Insert({u"@+carol"_s, u"dave"_s});
    EXPECT_EQ(m_list.GetSelectedNick(), QString());
    m_list.SelectRow(0);
    // All leading symbols are dropped, not just the one that ranks.
    EXPECT_EQ(m_list.GetSelectedNick(), u"carol"_s);
    m_list.SelectRow(1);
    EXPECT_EQ(m_list.GetSelectedNick(), u"dave"_s);
}

TEST_F(NickListTest, MenuActsOnTheSelectedNick)
{
    const auto menu = m_list.BuildMenu();
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{u"&Query"_s, u"&Whois"_s, u"&Whois (extended)"_s}));

    Insert({u"@carol"_s});
    for (const QString& text : texts)
        Trigger(text);
    // With nothing selected the items are still there, but triggering them must do nothing.
    EXPECT_TRUE(m_queries.isEmpty());
    EXPECT_TRUE(m_sent.isEmpty());

    m_list.SelectRow(0);
    for (const QString& text : texts)
        Trigger(text);
    EXPECT_EQ(m_queries, QStringList{u"carol"_s});
    // The extended form sends the nick twice.
    EXPECT_EQ(m_sent, (QStringList{u"WHOIS carol"_s, u"WHOIS carol carol"_s}));
}

// While the member menu is open, a line handled inside its loop takes the
// channel window, and the list with it, away.
struct SWindowGoesCase {
    // Used as the suffix of the generated test's name.
    const char* name;
    std::function<void(CSession&)> takeWindow;
};

class NickListMenuWhileWindowGoes : public SessionTest,
                                    public ::testing::WithParamInterface<SWindowGoesCase>
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        Start();
    }

    // Joins a channel as the server would tell it and selects bob. The QPointer turns null when
    // the list is destroyed, which is what the tests wait to see; it is also null if no window
    // opened.
    QPointer<CNickList> OpenChannelWithMemberSelected()
    {
        // The lost connection case needs this, as it expects the window to go on disconnect.
        theSettings.RejoinOnConnect = 0;
        const QString own = m_session->OwnNick();
        m_session->HandleServerLine(u":"_s + own + u"!u@h JOIN :#chan"_s);
        // The names reply must bring bob in before FindRow looks for him below.
        m_session->HandleServerLine(u":srv 353 "_s + own + u" = #chan :@op bob "_s + own);
        m_session->HandleServerLine(u":srv 366 "_s + own + u" #chan :End of /NAMES list."_s);
        CChannelWindow* window = ChannelWindow(u"#chan"_s);
        if (!window)
            return nullptr;
        CNickList* list = window->NickList();
        list->SelectRow(list->FindRow(u"bob"_s));
        m_container->show();
        return list;
    }

    // Run from inside the menu's loop: the window goes, then the menu is
    // closed if it is still there.
    void TakeWindowUnderTheMenu()
    {
        // Held in a QPointer because taking the window may delete the menu too.
        const QPointer<QWidget> menu = QApplication::activePopupWidget();
        // Noted before the window goes, as afterwards there may be no menu left to ask.
        m_menuWasOpen = qobject_cast<QMenu*>(menu.data()) != nullptr;
        GetParam().takeWindow(*m_session);
        if (menu)
            menu->close();
    }

    bool m_menuWasOpen = false;
};

TEST_P(NickListMenuWhileWindowGoes, ClosingTheMenuAfterwardsIsSafe)
{
    const QPointer<CNickList> list = OpenChannelWithMemberSelected();
    ASSERT_FALSE(list.isNull());
    // Queued before the event is sent: sendEvent returns only after the menu has closed, so the
    // timer has to fire inside the menu's loop.
    QTimer::singleShot(0, [this] { TakeWindowUnderTheMenu(); });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->viewport(), &event);

    EXPECT_TRUE(m_menuWasOpen);
    // From here on the list may only be asked whether it is null.
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(m_session->FindChatWindow(u"#chan"_s), nullptr);
}

TEST_P(NickListMenuWhileWindowGoes, HoldingAMemberIsSafeToo)
{
    const QPointer<CNickList> list = OpenChannelWithMemberSelected();
    ASSERT_FALSE(list.isNull());
    // The timeout is shared by the whole application, so it is shortened for this test and put
    // back at the end.
    const int holdTimeout = QTapAndHoldGesture::timeout();
    QTapAndHoldGesture::setTimeout(50);
    // The menu opens from the hold's timer; look for it from inside its loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activePopupWidget()) {
            // Stopped first, so that a later tick cannot run the step again and overwrite
            // m_menuWasOpen.
            poll.stop();
            TakeWindowUnderTheMenu();
        }
    });
    poll.start(5);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Runs the event loop for up to five seconds, which lets the hold, the menu and the poll all
    // happen.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_menuWasOpen; }, 5000));
    // Released on the container, since the viewport that took the press is gone with the list.
    QTest::mouseRelease(m_container.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTapAndHoldGesture::setTimeout(holdTimeout);

    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(m_session->FindChatWindow(u"#chan"_s), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    NickList, NickListMenuWhileWindowGoes,
    ::testing::Values(SWindowGoesCase{"KickOfTheOwnNick",
                                      [](CSession& bar) {
                                          bar.HandleServerLine(u":op!u@h KICK #chan "_s +
                                                               bar.OwnNick() + u" :bye"_s);
                                      }},
                      SWindowGoesCase{"OwnPart",
                                      [](CSession& bar) {
                                          bar.HandleServerLine(u":"_s + bar.OwnNick() +
                                                               u"!u@h PART #chan"_s);
                                      }},
                      SWindowGoesCase{"ConnectionLostWithoutRejoin",
                                      [](CSession& bar) { bar.Disconnect(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The darkest pixel drawn in a row of the member list: its text's colour.
int DarkestIn(const QImage& image, const QRect& row)
{
    // Starts at white, so a row below the image gives 255. This reads the text's colour only where
    // text is darker than its background.
    int darkest = 255;
    for (int y = row.top(); y <= row.bottom() && y < image.height(); ++y) {
        for (int x = row.left(); x <= row.right() && x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

// An away member's row is drawn between the text and the background, the
// others as before, and a change is drawn once the window is told.
TEST(MemberStates, AwayMemberIsDrawnDimmed)
{
    QWidget top;
    top.resize(600, 300);
    auto* window = new CChannelWindow(u"#a"_s, &top);
    window->resize(600, 300);
    // Covers three situations: bob is away, carol has an entry but is not away, and dave has no
    // entry, so the lookup gives null for him.
    std::map<QString, SMemberState> states;
    states[u"bob"_s].away = true;
    states[u"carol"_s];
    window->SetMemberStates([&states](const QString& nick) -> const SMemberState* {
        const auto found = states.find(nick);
        return found == states.end() ? nullptr : &found->second;
    });
    window->AddMember(u"@bob"_s);
    window->AddMember(u"carol"_s);
    window->AddMember(u"dave"_s);
    top.show();
    window->show();
    CNickList* list = window->NickList();
    QApplication::processEvents();

    // Grabs the viewport anew at each call, so the same lambda serves before and after the change.
    const auto darkest = [&](int row) {
        const QImage image = list->viewport()->grab().toImage();
        return DarkestIn(image, list->visualRect(list->model()->index(row, 0)));
    };
    ASSERT_EQ(list->RowTexts(), (QStringList{u"@bob"_s, u"carol"_s, u"dave"_s}));
    const QColor dimmed = list->DimmedColour();
    const int text = qGray(list->palette().color(QPalette::Text).rgb());
    const int base = qGray(list->palette().color(QPalette::Base).rgb());
    EXPECT_GT(qGray(dimmed.rgb()), text);
    EXPECT_LT(qGray(dimmed.rgb()), base);
    // The row is "@bob" but the state is kept under "bob". The margin of 12 grey levels leaves
    // room for how glyph edges are drawn.
    EXPECT_NEAR(darkest(0), qGray(dimmed.rgb()), 12);
    EXPECT_NEAR(darkest(1), text, 12);

    // The map changes without the window knowing; MemberStateChanged is what gets the rows drawn
    // again. Dave gains his entry only here.
    states[u"bob"_s].away = false;
    states[u"dave"_s].away = true;
    window->MemberStateChanged();
    QApplication::processEvents();
    EXPECT_NEAR(darkest(0), text, 12);
    EXPECT_NEAR(darkest(2), qGray(dimmed.rgb()), 12);
}

// The menu's first item says the account, disabled; nothing when no
// capability told.
TEST_F(NickListTest, MenuShowsTheAccount)
{
    std::map<QString, SMemberState> states;
    states[u"bob"_s].account = u"bobacct"_s;
    // An account set to an empty string means known to be logged out. Dave's entry leaves the
    // account unset and eve has no entry, so neither gets an account line.
    states[u"carol"_s].account = QString();
    states[u"dave"_s].away = true;
    m_list.SetMemberStates([&states](const QString& nick) -> const SMemberState* {
        const auto found = states.find(nick);
        return found == states.end() ? nullptr : &found->second;
    });
    Insert({u"@bob"_s, u"carol"_s, u"dave"_s, u"eve"_s});
    const struct {
        int row;
        QString first;
    } cases[] = {
        {0, u"Account: bobacct"_s}, {1, u"Not logged in"_s}, {2, u"&Query"_s}, {3, u"&Query"_s}};
    for (const auto& c : cases) {
        m_list.SelectRow(c.row);
        const auto menu = m_list.BuildMenu();
        ASSERT_FALSE(menu->actions().isEmpty());
        const QAction* first = menu->actions().first();
        EXPECT_EQ(first->text(), c.first) << c.row;
        // Only the account line is disabled; where the menu starts with Query, that item can be
        // used.
        EXPECT_EQ(first->isEnabled(), c.first == u"&Query"_s) << c.row;
    }
    // Query still acts on the member under the account line.
    m_list.SelectRow(0);
    Trigger(u"&Query"_s);
    EXPECT_EQ(m_queries, QStringList{u"bob"_s});
}

// What a tooltip's text reads as, the way the tooltip takes it.
QString ShownText(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// A row the list cuts shows whole in its tooltip and at the top of its
// menu, disabled; a row shown whole has neither.
TEST_F(NickListTest, CutRowShowsWholeInTooltipAndMenu)
{
    const QString longRow = u"@a-nick-much-longer-than-the-list"_s;
    const QString ampersandRow = u"+b&c-nick-much-longer-than-the-list"_s;
    const QString markupRow = u"<b>bold</b>-nick-much-longer-than-the-list"_s;
    Insert({u"@bob"_s, longRow, ampersandRow, markupRow});
    // Narrow enough to cut the three long rows while "@bob" still fits.
    m_list.resize(120, 200);
    m_parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));

    const struct {
        QString row;
        // An "&" in a menu text marks a shortcut, so the title must double it to show one.
        QString menuTitle; // empty: the menu starts with Query
    } cases[] = {
        {u"@bob"_s, QString()},
        {longRow, longRow},
        {ampersandRow, u"+b&&c-nick-much-longer-than-the-list"_s},
        {markupRow, markupRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // Looked up by text, because sorting puts the rows in another order than they were
        // inserted.
        const int row = m_list.FindRow(c.row);
        ASSERT_GE(row, 0);
        EXPECT_EQ(m_list.IsRowCut(row), !c.menuTitle.isEmpty());

        const QPoint at = m_list.visualRect(m_list.model()->index(row, 0)).center();
        // Sent by hand at the middle of the row, so the test need not hover and wait.
        QHelpEvent help(QEvent::ToolTip, at, m_list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(m_list.viewport(), &help);
        // "@bob" is the first case, so no tooltip from an earlier row can still be showing here.
        if (c.menuTitle.isEmpty())
            EXPECT_FALSE(QToolTip::isVisible());
        else
            EXPECT_EQ(ShownText(QToolTip::isVisible() ? QToolTip::text() : QString()), c.row);

        m_list.SelectRow(row);
        const auto menu = m_list.BuildMenu();
        ASSERT_FALSE(menu->actions().isEmpty());
        const QAction* first = menu->actions().first();
        EXPECT_EQ(first->text(), c.menuTitle.isEmpty() ? u"&Query"_s : c.menuTitle);
        EXPECT_EQ(first->isEnabled(), c.menuTitle.isEmpty());
    }
    QToolTip::hideText();
    // The actions still act on the nick under the title.
    Trigger(u"&Whois"_s);
    // The last case left markupRow selected. "<" is not a prefix symbol, so the whole row is the
    // nick, and the exact match in Trigger leaves the extended item out.
    EXPECT_EQ(m_sent, QStringList{u"WHOIS "_s + markupRow});
}

} // namespace
