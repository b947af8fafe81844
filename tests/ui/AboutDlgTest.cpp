/*
 * Checks the About box from three sides: the dialog driven by key presses and judged by its state
 * and grabbed pixels, the menu entry that opens it, and the emblem's mesh and projection as plain
 * numbers. The fixture gives its tests a new box that is shown and active, because typed keys
 * follow the keyboard focus. The settings are one shared object, so the fixture puts the defaults
 * back before and after a test.
 */
#include "AppIcon.h"
#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "VersionString.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the paints of one widget.
class CPaintCounter : public QObject
{
public:
    explicit CPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false lets the event go on to the widget; true would swallow the paint that is
    // being counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

class AboutDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        m_box = std::make_unique<CAboutDlg>();
        Open();
    }

    void TearDown() override { theSettings.ResetToDefaults(); }

    // Also used by tests to show the box again after it was closed. A fatal failure here during
    // SetUp keeps the test body from running.
    void Open()
    {
        m_box->show();
        QApplication::setActiveWindow(m_box.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_box.get()));
    }

    // Each character goes where the keyboard focus is, as typing does.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            // The focus is looked up again for each character, since a key may move it. Without a
            // focused widget the box itself gets the key.
            QWidget* target =
                QApplication::focusWidget() ? QApplication::focusWidget() : m_box.get();
            QTest::keyClick(target, c.toLatin1());
        }
    }

    std::unique_ptr<CAboutDlg> m_box;
};

TEST_F(AboutDlgTest, ShowsTheBuildVersion)
{
    EXPECT_EQ(m_box->windowTitle(), u"About Tarvo"_s);
    const QLineEdit* edit = m_box->BuildVersionEdit();
    EXPECT_EQ(edit->text(), u"Build version: "_s + VersionString());
    EXPECT_TRUE(edit->isReadOnly());
    // The alignment also carries vertical flags, so the horizontal one is masked out first.
    EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(AboutDlgTest, ShowsTarvosOwnIcon)
{
    // Every drawn size is in the program, not only in the installed files.
    const QIcon icon = TarvoIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;

    const auto* label = m_box->findChild<QLabel*>(u"icon"_s);
    ASSERT_NE(label, nullptr);
    const QImage shown = label->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // Not blank: the centre of the emblem is drawn.
    EXPECT_GT(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 0);
    EXPECT_FALSE(m_box->windowIcon().isNull());
}

TEST_F(AboutDlgTest, TheWordShowsTheEmblem)
{
    struct STyped {
        QString text;
        bool shown;
    };
    // The three letters must follow each other directly, in any case: "qvax" fails, while "qv!qvx"
    // succeeds because the broken start does not spoil the second one. Keys typed afterwards, as
    // in "qvxabc", do not hide the emblem.
    const STyped cases[] = {
        {u"qvx"_s, true},    {u"QVX"_s, true},  {u"abQvX"_s, true}, {u"qv!qvx"_s, true},
        {u"qvxabc"_s, true}, {u"qxv"_s, false}, {u"qvax"_s, false}, {u"qvqv"_s, false},
        {u"xqvxq"_s, true},  {u""_s, false},
    };
    for (const STyped& typed : cases) {
        SCOPED_TRACE(typed.text.toStdString());
        // Closing and reopening clears what the case before left; otherwise an emblem already
        // shown would fail the next case that expects none.
        m_box->hide();
        Open();
        Type(typed.text);
        EXPECT_EQ(m_box->IsEmblemShown(), typed.shown);
    }
}

TEST_F(AboutDlgTest, TypingReachesTheBoxFromItsControls)
{
    // The focused edit is read-only, so the keys must reach the box and leave the text as it was.
    m_box->BuildVersionEdit()->setFocus();
    Type(u"qVx"_s);
    EXPECT_TRUE(m_box->IsEmblemShown());
    EXPECT_EQ(m_box->BuildVersionEdit()->text(), u"Build version: "_s + VersionString());
}

TEST_F(AboutDlgTest, ReopeningStartsHidden)
{
    Type(u"qvx"_s);
    ASSERT_TRUE(m_box->IsEmblemShown());
    m_box->accept();
    Open();
    EXPECT_FALSE(m_box->IsEmblemShown());
    // The keys typed before are forgotten too.
    Type(u"qv"_s);
    m_box->accept();
    Open();
    Type(u"x"_s);
    EXPECT_FALSE(m_box->IsEmblemShown());
}

TEST_F(AboutDlgTest, BufferedEmblemTurnsWithoutEnd)
{
    // The box is already open, so the setting has to take effect without reopening it.
    theSettings.OffscreenBuffering = 1;
    Type(u"qvx"_s);
    // The counter starts after the typing and sees only the paints of the animation. More than 10
    // in 300 ms means one at least about every 30 ms.
    CPaintCounter paints(m_box.get());
    QTest::qWait(300);
    EXPECT_GT(paints.count, 10);
    const QImage image = m_box->grab().toImage();
    // The first point lies on the emblem's background, the second outside it on the bare window.
    // Unbuffered, the second point has the emblem's background instead.
    EXPECT_EQ(image.pixelColor(35, 115), m_box->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(2, 2), m_box->palette().color(QPalette::Window));
}

TEST_F(AboutDlgTest, UnbufferedEmblemIsDrawnOnceAtTheCorner)
{
    theSettings.OffscreenBuffering = 0;
    Type(u"qvx"_s);
    // Lets the single drawing finish before counting starts, so that zero paints afterwards means
    // nothing is turning.
    QTest::qWait(100);
    CPaintCounter paints(m_box.get());
    QTest::qWait(300);
    EXPECT_EQ(paints.count, 0);
    const QImage image = m_box->grab().toImage();
    // If the palette gave both roles the same colour, the pixel check below could not tell the
    // emblem from the window.
    ASSERT_NE(m_box->palette().color(QPalette::Base), m_box->palette().color(QPalette::Window));
    EXPECT_EQ(image.pixelColor(2, 2), m_box->palette().color(QPalette::Base));
}

TEST(AboutMenu, OpensTheBoxOverTheMainWindow)
{
    CTempFolder folder;
    theSettings.ResetToDefaults();
    // Set before the frame is built, so that the frame starts with the temporary folder as its
    // program folder.
    SetProgramFolder(folder.Path());
    CMainFrame frame;
    frame.PopupMenu()->actions().at(0)->trigger();
    auto* box = frame.findChild<CAboutDlg*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    // The box is deleted some time after it is accepted, so box must not be used from there on;
    // the guarded pointer turns null when that happens.
    const QPointer<CAboutDlg> closed(box);
    box->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }));
    frame.ShutDown();
}

TEST(EmblemMesh, IsAStarWithHubAndBlades)
{
    const SEmblemMesh& mesh = EmblemMesh();
    ASSERT_EQ(mesh.vertices.size(), 164u);
    ASSERT_EQ(mesh.edges.size(), 480u);
    const auto row = [&](int i) {
        const SEmblemVertex v = mesh.vertices[i];
        return std::tuple{v.x, v.y, v.z};
    };
    using R = std::tuple<int, int, int>;
    EXPECT_EQ(row(1), (R{22943, 25, 0}));
    EXPECT_EQ(row(2), (R{9272, 0, 2484}));
    EXPECT_EQ(row(3), (R{8313, 0, 4800}));
    EXPECT_EQ(row(4), (R{16223, 25, 16223}));
    EXPECT_EQ(row(51), (R{4480, -1340, 0}));
    EXPECT_EQ(row(75), (R{4480, -2620, 0}));
    EXPECT_EQ(row(103), (R{-47, -2560, 19175}));
    // The limits are reached by corners checked above: 22943 by corner 1, -2620 by corner 75.
    // Corner 4 is as far out, at 45 degrees: 16223 times the square root of 2 is about 22943.
    for (const SEmblemVertex& v : mesh.vertices) {
        EXPECT_LE(std::abs(v.x), 22943);
        EXPECT_LE(std::abs(v.z), 22943);
        EXPECT_GE(v.y, -2620);
        EXPECT_LE(v.y, 25);
    }

    // 240 lines, each listed twice; the corners 0, 49, 50 and 99 are unused.
    std::map<std::pair<int, int>, int> lines;
    std::set<int> used;
    for (const SEmblemEdge& edge : mesh.edges) {
        // minmax puts the smaller corner first, so 2 to 1 and 1 to 2 count as the same line. Its
        // result refers to temporaries and is therefore used up within this statement.
        ++lines[std::minmax<int>(edge.from, edge.to)];
        used.insert({edge.from, edge.to});
    }
    EXPECT_EQ(lines.size(), 240u);
    EXPECT_TRUE(
        std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.second == 2; }));
    for (int unused : {0, 49, 50, 99})
        EXPECT_EQ(used.count(unused), 0u) << unused;
    EXPECT_EQ(used.size(), 160u);
    EXPECT_EQ(std::pair(int(mesh.edges[0].from), int(mesh.edges[0].to)), std::pair(2, 1));
    EXPECT_EQ(std::pair(int(mesh.edges[3].from), int(mesh.edges[3].to)), std::pair(5, 4));
}

TEST(EmblemProjection, TurnsByBothTickReadings)
{
    struct SProjection {
        int vertex;
        std::uint32_t tickFirst;
        std::uint32_t tickSecond;
        QPoint point;
    };
    // A = tickSecond / 600 turns in the y-z plane, B = tickFirst / 870 in y-x.
    const SProjection cases[] = {
        {1, 0, 0, {90, 90}},           {4, 0, 0, {107, 90}},           {103, 0, 0, {122, 85}},
        {4, 0, 942, {90, 72}},         {103, 0, 942, {85, 57}},        {1, 1367, 0, {90, 51}},
        {4, 1367, 0, {117, 62}},       {75, 1367, 0, {90, 81}},        {4, 2500, 4000, {149, 96}},
        {103, 2500, 4000, {120, 106}}, {4, 123456, 654321, {31, 100}},
    };
    for (const SProjection& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.vertex << " at " << c.tickFirst << "/" << c.tickSecond);
        EXPECT_EQ(ProjectEmblemVertex(EmblemMesh().vertices[c.vertex], c.tickFirst, c.tickSecond),
                  c.point);
    }
}

TEST(EmblemProjection, StaysWithinSixtyPixelsOfTheCentre)
{
    // 20000 ticks are more than three full turns of one angle and five of the other, in steps of
    // 0.11 and 0.16 radians. The limit checked is 61, one pixel beyond the sixty of the name.
    for (std::uint32_t tick = 0; tick < 20000; tick += 97) {
        for (const SEmblemVertex& v : EmblemMesh().vertices) {
            const QPoint p = ProjectEmblemVertex(v, tick, tick + 1);
            ASSERT_LE(std::abs(p.x() - 90), 61) << tick;
            ASSERT_LE(std::abs(p.y() - 90), 61) << tick;
        }
    }
}

} // namespace
