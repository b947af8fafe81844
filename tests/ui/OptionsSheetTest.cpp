/*
 * Exercises the options sheet as a whole: its tabs and menu, how pages are filled and stored, the
 * special input rules of some fields, scrolling, colour swatches and the two layouts. A page
 * creates its controls and reads theSettings when its tab is first shown, and OK or Apply stores
 * only pages that were shown before it saves Tarvo.ini. Tests therefore change theSettings before
 * they show a tab, or open a new sheet for each value. The screen area given to the sheet's
 * constructor chooses between the handheld form and the resizable desktop form.
 */
#include "CColorButton.h"
#include "CMainFrame.h"
#include "COptionsPages.h"
#include "COptionsSheet.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The available area of a handheld's screen.
const QRect kHandheld(0, 0, 480, 800);

// An open sheet in the handheld form over default settings in its own
// program folder.
class OptionsSheetTest : public ::testing::Test
{
protected:
    // The remark and the old server in Tarvo.ini let a test see that saving changes a line in
    // place and keeps the rest. The window has to be active because several tests depend on the
    // keyboard focus; if it does not become so, the fatal assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
        m_folder.Write(u"Tarvo.ini"_s, "; kept\r\nServer = irc.old.net\r\n");
        m_sheet = std::make_unique<COptionsSheet>(nullptr, kHandheld);
        m_sheet->show();
        QApplication::setActiveWindow(m_sheet.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
    }

    // The sheet goes before the global settings are reset for the next test.
    void TearDown() override
    {
        m_sheet.reset();
        theSettings.ResetToDefaults();
    }

    // The first call for a tab fills its page from theSettings as they are then; later calls only
    // bring it to the front. A failed ASSERT leaves this helper, not the test that called it.
    void ShowTab(int index)
    {
        m_sheet->Tabs()->setCurrentIndex(index);
        ASSERT_TRUE(m_sheet->Page(index)->IsCreated());
    }

    // Takes direct children only, so the inner parts of compound widgets are not counted as
    // controls of the page. The page must have been shown, or the list is empty.
    template <typename T> QList<T*> Controls(int page) const
    {
        return m_sheet->Page(page)->findChildren<T*>(Qt::FindDirectChildrenOnly);
    }

    // All keys go to the given field even if the focus moves away meanwhile. Where that move is
    // the point of a test, TypeIntoFocus is used.
    static void Retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // As a keyboard types: each key goes to the widget that has the focus then.
    static void TypeIntoFocus(const QString& text)
    {
        // The focus is looked up anew for each character, because a typed space moves it. Some
        // widget has to have the focus when this is called.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }

    CTempFolder m_folder;
    std::unique_ptr<COptionsSheet> m_sheet;
};

// Used as the index for Tabs() and for Page(), so the order must match that of the tabs, which the
// first test spells out. kNetworks has to stay last, since the loop in that test ends with it.
enum {
    kConnection,
    kNetwork,
    kNicks,
    kAppearance,
    kBehaviour,
    kLogging,
    kFonts,
    kColors,
    kNetworks
};

TEST_F(OptionsSheetTest, HasItsCaptionTabsAndMenu)
{
    EXPECT_EQ(m_sheet->windowTitle(), u"nyeeee"_s);
    QStringList tabs;
    for (int i = 0; i < m_sheet->Tabs()->count(); ++i)
        tabs << m_sheet->Tabs()->tabText(i);
    EXPECT_EQ(tabs,
              (QStringList{u"Connection"_s, u"Network"_s, u"Nicks"_s, u"Appearance"_s,
                           u"Behaviour"_s, u"Logging"_s, u"Fonts"_s, u"Colors"_s, u"Networks"_s}));
    EXPECT_EQ(m_sheet->MenuButton()->text(), u"&Options menu"_s);
    QStringList items;
    // The menu offers the same three actions that the tests trigger through OkAction, ApplyAction
    // and CancelAction.
    for (const QAction* action : m_sheet->MenuButton()->menu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{u"&OK"_s, u"&Apply"_s, u"&Cancel"_s}));
    // Only the first tab was shown, so only it has its controls.
    EXPECT_TRUE(m_sheet->Page(kConnection)->IsCreated());
    for (int page = kNetwork; page <= kNetworks; ++page)
        EXPECT_FALSE(m_sheet->Page(page)->IsCreated()) << page;
}

TEST_F(OptionsSheetTest, ConnectionPageShowsTheSettings)
{
    QStringList labels;
    for (const QLabel* label : Controls<QLabel>(kConnection))
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{u"Server:"_s, u"Server port:"_s, u"If certificate is unknown:"_s,
                                   u"Password:"_s, u"Ident:"_s, u"Real name:"_s}));
    const CConnectionPage* page = m_sheet->ConnectionPage();
    EXPECT_EQ(page->ServerEdit()->text(), theSettings.Server);
    // The default port. The number is shown as plain text and turned back into an int when the
    // page is stored.
    EXPECT_EQ(page->PortEdit()->text(), u"6667"_s);
    EXPECT_EQ(page->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->ServerEdit()->maxLength(), 1023);
    QStringList items;
    // The order matters as well as the wording, since the lists are compared item by item.
    for (int i = 0; i < page->CertificateList()->count(); ++i)
        items << page->CertificateList()->itemText(i);
    EXPECT_EQ(items,
              (QStringList{u"Prompt user for action"_s, u"Always accept"_s, u"Never accept"_s}));
    // Placed in the template's dialog units.
    EXPECT_EQ(page->HomeGeometry(page->PortEdit()),
              MapDialogRect(page->fontMetrics(), QRect(50, 20, 30, 12)));
}

// The logins of today's networks and the reconnect switch, with the SASL
// password hidden as it is typed and the first nick offered as the user.
TEST_F(OptionsSheetTest, NetworkPageEditsLoginAndReconnect)
{
    // Set before the tab is shown, because that is when the page reads them. No SASL user is set,
    // which leaves the first nick visible as the placeholder.
    theSettings.Nick1 = u"alice"_s;
    theSettings.SaslPassword = u"old"_s;
    ShowTab(kNetwork);
    const CNetworkPage* page = m_sheet->NetworkPage();
    EXPECT_TRUE(page->ReconnectCheck()->isChecked());
    EXPECT_EQ(page->SaslUserEdit()->placeholderText(), u"alice"_s);
    EXPECT_EQ(page->SaslPasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->SaslPasswordEdit()->text(), u"old"_s);

    page->ReconnectCheck()->setChecked(false);
    Retype(page->SaslUserEdit(), u"acct"_s);
    Retype(page->SaslPasswordEdit(), u"s3cret"_s);
    Retype(page->CertificateEdit(), u"certs/me.pem"_s);
    m_sheet->OkAction()->trigger();

    // The check box is stored as the number 0 or 1, in the settings as in the file.
    EXPECT_EQ(theSettings.AutoReconnect, 0);
    EXPECT_EQ(theSettings.SaslUser, u"acct"_s);
    EXPECT_EQ(theSettings.SaslPassword, u"s3cret"_s);
    EXPECT_EQ(theSettings.ClientCertificate, u"certs/me.pem"_s);
    const QByteArray saved = m_folder.Read(u"Tarvo.ini"_s);
    for (const char* line : {"AutoReconnect = 0\r\n", "SaslUser = acct\r\n",
                             "SaslPassword = s3cret\r\n", "ClientCertificate = certs/me.pem\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line;
}

// After a /server elsewhere, OK for any other reason leaves the passwords
// with the server they were entered for, and the Network page says which;
// a password typed anew is for the server the sheet holds.
TEST_F(OptionsSheetTest, PasswordsStayWithTheirServerUntilTypedAnew)
{
    theSettings.Server = u"irc.home.example"_s;
    theSettings.ServerSecure = 1;
    theSettings.ServerPass = u"pw"_s;
    theSettings.SaslPassword = u"sasl"_s;
    theSettings.BindPasswordsToServer();
    theSettings.Server = u"other.example"_s; // as /server leaves it
    theSettings.ServerSecure = 0;
    // Opened now, over these settings.
    m_sheet = std::make_unique<COptionsSheet>(nullptr, kHandheld);
    m_sheet->show();
    // Both pages are shown, so OK stores the server and the passwords again. Storing unchanged
    // passwords must not bind them to the new server.
    ShowTab(kConnection);
    ShowTab(kNetwork);
    EXPECT_EQ(m_sheet->NetworkPage()->PasswordServerLabel()->text(),
              u"Passwords are for irc.home.example (TLS only)"_s);
    m_sheet->OkAction()->trigger();
    EXPECT_EQ(theSettings.PasswordServer, u"ircs://irc.home.example"_s);
    EXPECT_TRUE(m_folder.Read(u"Tarvo.ini"_s).contains("PasswordServer = ircs://irc.home.example"));

    // OK has hidden the sheet but not destroyed it, so its fields can still be typed in and OK can
    // run a second time.
    Retype(m_sheet->NetworkPage()->SaslPasswordEdit(), u"new"_s);
    m_sheet->OkAction()->trigger();
    EXPECT_EQ(theSettings.PasswordServer, u"irc://other.example"_s);
    EXPECT_EQ(m_sheet->NetworkPage()->PasswordServerLabel()->text(),
              u"Passwords are for other.example"_s);
}

// Flood protection is on unless switched off here, and the switch is kept.
TEST_F(OptionsSheetTest, NetworkPageSwitchesFloodProtection)
{
    ShowTab(kNetwork);
    QCheckBox* flood = m_sheet->NetworkPage()->FloodProtectionCheck();
    // Nothing was set beforehand, so this is the default.
    EXPECT_TRUE(flood->isChecked());
    flood->setChecked(false);
    m_sheet->OkAction()->trigger();
    EXPECT_EQ(theSettings.FloodProtection, 0);
    EXPECT_TRUE(m_folder.Read(u"Tarvo.ini"_s).contains("FloodProtection = 0\r\n"));
}

TEST_F(OptionsSheetTest, OkStoresOnlyTheShownPagesAndSaves)
{
    // Changed elsewhere while the sheet is open: pages never shown keep it.
    theSettings.Nick1 = u"changedmeanwhile"_s;
    theSettings.NicklistWidth = 77;
    Retype(m_sheet->ConnectionPage()->ServerEdit(), u"irc.new.net"_s);
    m_sheet->OkAction()->trigger();

    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(theSettings.Server, u"irc.new.net"_s);
    // The port sits on the shown page and goes through its text field, yet comes back as the same
    // number. The nick and the list width belong to pages that were never opened, so storing must
    // not put older values over them.
    EXPECT_EQ(theSettings.ServerPort, 6667);
    EXPECT_EQ(theSettings.Nick1, u"changedmeanwhile"_s);
    EXPECT_EQ(theSettings.NicklistWidth, 77);
    const QByteArray saved = m_folder.Read(u"Tarvo.ini"_s);
    // The new server takes the place of the old line, right below the remark. Settings with no
    // line of their own in the file, such as Nick1, are written as well.
    EXPECT_TRUE(saved.startsWith("; kept\r\nServer = irc.new.net\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Nick1 = changedmeanwhile\r\n"));
}

TEST_F(OptionsSheetTest, PageIsFilledWhenFirstShownAndKeepsWhatWasTyped)
{
    // Changed after the sheet was opened but before this tab was shown, so finding it in the field
    // proves that pages are filled late.
    theSettings.Nick2 = u"second"_s;
    ShowTab(kNicks);
    QLineEdit* nick2 = m_sheet->NicksPage()->NickEdit(2);
    EXPECT_EQ(nick2->text(), u"second"_s);
    Retype(nick2, u"typed"_s);
    // Leaving the tab and coming back neither rebuilds nor refills the page: the pointer to the
    // field stays valid and the typed text stays in it.
    ShowTab(kConnection);
    ShowTab(kNicks);
    EXPECT_EQ(nick2->text(), u"typed"_s);
}

TEST_F(OptionsSheetTest, ApplyStoresNumbersAndKeepsTheSheetOpen)
{
    struct SNumber {
        QString typed;
        int stored;
    };
    // The whole text has to be a number that fits an int, otherwise 0 is stored. "12px" therefore
    // gives 0 and not 12, and 99999999999 is not cut down to the largest int. Negative numbers are
    // kept, since this field, unlike the port, takes any character.
    const SNumber numbers[] = {{u""_s, 0},     {u"14"_s, 14}, {u"-3"_s, -3},
                               {u"12px"_s, 0}, {u"abc"_s, 0}, {u"99999999999"_s, 0}};
    ShowTab(kFonts);
    for (const SNumber& number : numbers) {
        SCOPED_TRACE(number.typed.toStdString());
        Retype(m_sheet->FontsPage()->ConversationSizeEdit(), number.typed);
        // Apply runs once for each number on the same sheet, so this also shows that it can be
        // repeated without closing.
        m_sheet->ApplyAction()->trigger();
        EXPECT_TRUE(m_sheet->isVisible());
        EXPECT_EQ(theSettings.ConversationFontSize, number.stored);
        EXPECT_TRUE(m_folder.Read(u"Tarvo.ini"_s)
                        .contains(QByteArray("ConversationFontSize = " +
                                             QByteArray::number(number.stored))));
    }
}

TEST_F(OptionsSheetTest, DigitsFieldTakesOnlyDigits)
{
    QLineEdit* port = m_sheet->ConnectionPage()->PortEdit();
    // The keys a and - are dropped one by one while the others go in: 7, 0, 0, 1 make 7001.
    Retype(port, u"70a0-1"_s);
    EXPECT_EQ(port->text(), u"7001"_s);
}

TEST_F(OptionsSheetTest, CancelStoresNothing)
{
    Retype(m_sheet->ConnectionPage()->ServerEdit(), u"irc.new.net"_s);
    // Typed text lives in the controls until a page is stored, so Cancel has nothing to undo in
    // the settings or the file.
    m_sheet->CancelAction()->trigger();
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_NE(theSettings.Server, u"irc.new.net"_s);
    EXPECT_FALSE(m_folder.Read(u"Tarvo.ini"_s).contains("irc.new.net"));
}

TEST_F(OptionsSheetTest, TypedSpaceMovesTheFocusToTheFirstField)
{
    QLineEdit* server = m_sheet->ConnectionPage()->ServerEdit();
    QLineEdit* password = m_sheet->ConnectionPage()->PasswordEdit();
    Retype(password, u"ab"_s);
    // The first space moves the focus from the password to the server field, where c arrives. The
    // second space finds the focus there already and is swallowed, and d follows. The server gains
    // "cd" without a space, and the password stays "ab".
    TypeIntoFocus(u" c d"_s);
    EXPECT_EQ(password->text(), u"ab"_s);
    EXPECT_EQ(server->text(), theSettings.Server + u"cd"_s);
    EXPECT_EQ(QApplication::focusWidget(), server);

    // A check box is not ticked by it either.
    ShowTab(kBehaviour);
    // A focused check box normally toggles on the space key. The sheet takes the key before that
    // happens and moves the focus to the page's first control.
    auto* box = Controls<QCheckBox>(kBehaviour).at(0);
    const bool ticked = box->isChecked();
    box->setFocus();
    TypeIntoFocus(u" "_s);
    EXPECT_EQ(box->isChecked(), ticked);
    EXPECT_EQ(QApplication::focusWidget(), m_sheet->Page(kBehaviour)->FirstControl());
}

TEST_F(OptionsSheetTest, CodepageListSelectsTheSettingsName)
{
    struct SCodepage {
        int setting;
        QString shown;
        int stored;
    };
    // A codepage without an entry in the list is shown as acp and is stored as 0 from then on:
    // 1252 goes in and 0 comes out once the page has been shown and applied.
    const SCodepage codepages[] = {
        {42, u"sym"_s, 42}, {65001, u"utf8"_s, 65001}, {0, u"acp"_s, 0}, {1252, u"acp"_s, 0}};
    for (const SCodepage& codepage : codepages) {
        SCOPED_TRACE(codepage.setting);
        theSettings.Codepage = codepage.setting;
        // Each case needs a sheet of its own, because a page reads the settings only once, when it
        // is first shown.
        COptionsSheet sheet;
        sheet.show();
        sheet.Tabs()->setCurrentIndex(kBehaviour);
        const QComboBox* list = sheet.BehaviourPage()->CodepageList();
        EXPECT_EQ(list->count(), 6);
        EXPECT_EQ(list->currentText(), codepage.shown);
        // Stores the shown pages directly, without going through the menu.
        sheet.ApplySettings();
        EXPECT_EQ(theSettings.Codepage, codepage.stored);
    }
}

// What windows keep: a number within the bounds is stored as typed, one
// outside them as the nearest bound, and an empty field changes nothing.
TEST_F(OptionsSheetTest, ScrollbackLinesFieldStoresWhatWindowsKeep)
{
    struct SCase {
        QString typed;
        int stored;
    };
    // 250000 lies within the bounds and is kept, 5 is raised to the minimum and 99999999 lowered
    // to the maximum. The empty field leaves the 1234567 set before the sheet opened, unlike the
    // font size field, where empty means 0.
    const SCase cases[] = {{u"250000"_s, 250000},
                           {u"5"_s, CTextWindow::kMinScrollbackLines},
                           {u"99999999"_s, CTextWindow::kMaxScrollbackLines},
                           {QString(), 1234567}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Set again in each round, since the round before may have stored another number.
        theSettings.ScrollbackLines = 1234567;
        COptionsSheet sheet;
        sheet.show();
        sheet.Tabs()->setCurrentIndex(kBehaviour);
        QLineEdit* field = sheet.BehaviourPage()->ScrollbackLinesEdit();
        EXPECT_EQ(field->text(), u"1234567"_s);
        // Puts the text in at once, without key events. The bounds are applied when the page is
        // stored, not while typing.
        field->setText(c.typed);
        sheet.ApplySettings();
        EXPECT_EQ(theSettings.ScrollbackLines, c.stored);
    }
}

TEST_F(OptionsSheetTest, TallPageScrollsOnePixelALine)
{
    // Low enough that the nick fields cannot all fit; the assertions below stop the test if that
    // should ever not hold.
    m_sheet->resize(m_sheet->width(), 120);
    ShowTab(kNicks);
    COptionsPage* page = m_sheet->Page(kNicks);
    QScrollBar* bar = page->ScrollBar();
    ASSERT_GT(page->ContentHeight(), page->height());
    ASSERT_TRUE(bar->isVisible());
    QLineEdit* nick9 = m_sheet->NicksPage()->NickEdit(9);
    // Where the field sits when nothing is scrolled. Each step below is checked against this
    // rectangle.
    const QRect home = page->HomeGeometry(nick9);
    // The furthest offset is one pixel more than the hidden part: content 300 high in a page of
    // 100 gives 300 - 100 + 1 = 201.
    const int limit = page->ContentHeight() - page->height() + 1;

    struct SStep {
        QAbstractSlider::SliderAction action;
        int position;
    };
    // The steps build on each other, so their order matters: 0 goes to 1, 2, 1, 0 and stays at 0
    // at the upper end, then jumps to the limit and stays there too. The last row starts from 0
    // again and moves by one page height, or by the limit if that is smaller.
    const SStep steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 1},
        {QAbstractSlider::SliderSingleStepAdd, 2},
        {QAbstractSlider::SliderSingleStepSub, 1},
        {QAbstractSlider::SliderSingleStepSub, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
        {QAbstractSlider::SliderToMaximum, limit},
        {QAbstractSlider::SliderSingleStepAdd, limit},
        {QAbstractSlider::SliderToMinimum, 0},
        {QAbstractSlider::SliderPageStepAdd, std::min(page->height(), limit)},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.action);
        bar->triggerAction(step.action);
        EXPECT_EQ(page->ScrollOffset(), step.position);
        // Scrolling moves the controls themselves: at offset 2 the field lies 2 pixels above its
        // home. HomeGeometry is not affected by it.
        EXPECT_EQ(nick9->geometry(), home.translated(0, -step.position));
    }

    // A resize puts every control back in its place.
    m_sheet->resize(m_sheet->width(), 130);
    // The page is still scrolled from the last step, so falling back to 0 is a real change. It may
    // arrive with a later event, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->ScrollOffset() == 0; }));
    EXPECT_EQ(nick9->geometry(), home);
}

TEST_F(OptionsSheetTest, ShortPageDoesNotScroll)
{
    // More room than this page needs, so there must be no scroll bar.
    m_sheet->resize(m_sheet->width(), 800);
    ShowTab(kLogging);
    EXPECT_FALSE(m_sheet->Page(kLogging)->ScrollBar()->isVisible());
}

TEST_F(OptionsSheetTest, SwatchKeepsItsColourWhenThePickerIsCancelled)
{
    theSettings.ForegroundColor = MakeColor(10, 20, 30);
    ShowTab(kColors);
    // Swatch 1 belongs to the foreground colour, swatch 0 to the background.
    CColorButton* swatch = m_sheet->ColorsPage()->Swatch(1);
    EXPECT_EQ(swatch->GetColor(), MakeColor(10, 20, 30));

    // The click returns while the picker is open, so the test can choose a colour and then close
    // it either way.
    QTest::mouseClick(swatch, Qt::LeftButton);
    QColorDialog* picker = swatch->Picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentColor(), QColor(10, 20, 30));
    picker->setCurrentColor(QColor(200, 0, 0));
    // The new colour was already current in the picker; rejecting has to leave the swatch with the
    // old one.
    picker->reject();
    EXPECT_EQ(swatch->GetColor(), MakeColor(10, 20, 30));

    QTest::mouseClick(swatch, Qt::LeftButton);
    // Fetched again, as each click opens the picker anew and the earlier pointer should not be
    // relied on.
    picker = swatch->Picker();
    ASSERT_NE(picker, nullptr);
    picker->setCurrentColor(QColor(200, 0, 0));
    picker->accept();
    EXPECT_EQ(swatch->GetColor(), MakeColor(200, 0, 0));
    // Accepting changes the swatch alone. The setting follows when the page is stored.
    m_sheet->ApplySettings();
    EXPECT_EQ(theSettings.ForegroundColor, MakeColor(200, 0, 0));
}

TEST_F(OptionsSheetTest, SwatchIsItsColourInABlackFrame)
{
    theSettings.BackgroundColor = MakeColor(0, 128, 255);
    ShowTab(kColors);
    CColorButton* swatch = m_sheet->ColorsPage()->Swatch(0);
    // Renders the button into an image and reads single pixels: the centre has to be the colour
    // itself, two opposite corners the frame. The colour is far from black, so the two cannot be
    // confused.
    const QImage image = swatch->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 128, 255));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::black));
}

TEST(OptionsMenu, OpensANewSheetOverTheMainWindowEachTime)
{
    CTempFolder folder;
    theSettings.ResetToDefaults();
    SetProgramFolder(folder.Path());
    CMainFrame frame;
    // The options entry is found by its position in the menu, so a new entry above it would shift
    // this index.
    QAction* options = frame.PopupMenu()->actions().at(1);
    for (const QString& server : {u"irc.one.net"_s, u"irc.two.net"_s}) {
        theSettings.Server = server;
        // Returns with the sheet open, although it is modal. The two servers show that each
        // opening reads the settings afresh.
        options->trigger();
        auto* sheet = frame.findChild<COptionsSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isModal());
        EXPECT_EQ(sheet->ConnectionPage()->ServerEdit()->text(), server);
        // Turns null when the sheet is deleted, which may happen only after Cancel has returned,
        // hence the wait. It also makes sure that findChild in the next round cannot meet the old
        // sheet.
        const QPointer<COptionsSheet> closed(sheet);
        sheet->CancelAction()->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
    }
    frame.ShutDown();
    theSettings.ResetToDefaults();
}

TEST_F(OptionsSheetTest, DesktopShowsEveryTabLabelAndFieldWhole)
{
    // A narrow and a wide desktop. Both have to give the desktop form, and the sheet must not grow
    // beyond either.
    for (const QRect& desktop : {QRect(0, 0, 800, 700), QRect(0, 0, 1920, 1040)}) {
        SCOPED_TRACE(desktop.width());
        COptionsSheet sheet(nullptr, desktop);
        sheet.show();
        // Geometry is read only after the window is exposed, when its layout has been carried out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_LE(sheet.width(), desktop.width());
        EXPECT_LE(sheet.height(), desktop.height());
        EXPECT_LT(sheet.minimumWidth(), sheet.maximumWidth()); // resizable

        const QTabBar* tabBar = sheet.Tabs()->tabBar();
        for (int i = 0; i < tabBar->count(); ++i) {
            SCOPED_TRACE(i);
            // A tab has to lie wholly inside the bar and be at least as wide as its label, so no
            // label is cut off or out of reach.
            const QRect tab = tabBar->tabRect(i);
            EXPECT_TRUE(tabBar->rect().contains(tab));
            EXPECT_GE(tab.width(), tabBar->fontMetrics().horizontalAdvance(tabBar->tabText(i)));
        }
        // The arrows for scrolling through tabs are tool buttons inside the bar; with all tabs in
        // view none may show.
        for (const QToolButton* arrow : tabBar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());

        // Proves that the loop really came across the real name. Without it, a search that found
        // no fields would pass as well.
        bool realnameSeen = false;
        for (int page = 0; page < sheet.Tabs()->count(); ++page) {
            // Has to come before the search for fields, since a page has none until it is shown.
            sheet.Tabs()->setCurrentIndex(page);
            for (const QLineEdit* edit :
                 sheet.Page(page)->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
                SCOPED_TRACE(edit->text().toStdString());
                realnameSeen = realnameSeen || edit->text() == theSettings.Realname;
                EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()));
                // Measured at the home position, so that scrolling plays no part in whether the
                // field ends within the page.
                EXPECT_LE(sheet.Page(page)->HomeGeometry(edit).right(), sheet.Page(page)->width());
            }
        }
        EXPECT_TRUE(realnameSeen);
    }
}

TEST_F(OptionsSheetTest, SmallScreenKeepsTheHandheldForm)
{
    // 1366x768 at 1.5 scaling, and the handheld of the fixture.
    for (const QRect& small : {QRect(0, 0, 910, 512), kHandheld}) {
        SCOPED_TRACE(small.height());
        COptionsSheet sheet(nullptr, small);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_TRUE(sheet.Tabs()->tabBar()->usesScrollButtons());
        // Both areas give the same size as the fixture's sheet, so the handheld form has a size of
        // its own and is not stretched to the screen.
        EXPECT_EQ(sheet.size(), m_sheet->size());
        const COptionsPage* page = sheet.ConnectionPage();
        // The field keeps its place and width from the template, converted from dialog units with
        // the page's font.
        EXPECT_EQ(page->HomeGeometry(sheet.ConnectionPage()->ServerEdit()),
                  MapDialogRect(page->fontMetrics(), QRect(50, 5, 60, 12)));
    }
}

} // namespace
