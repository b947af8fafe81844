/*
 * Checks that painting through a CPaintBuffer gives the same picture whether
 * theSettings.OffscreenBuffering is on or off. A small widget paints itself through the buffer and
 * notes whether it was buffered; the fixture sets the setting, renders the widget into a black
 * pixmap and returns the image to compare. The setting is global, so it is reset after each test.
 * The last test shows the widget on screen and counts its paints instead.
 */
#include "CPaintBuffer.h"

#include "CSettings.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kFill(255, 255, 224);

// Draws the way the text views (the whole widget) and the About box (a part
// of it, in the pass's own coordinates) do.
class CPassWidget : public QWidget
{
public:
    QRect m_area;
    bool m_redrawAfter = false;
    bool m_wasBuffered = false;
    int m_paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++m_paints;
        CPaintBuffer pass(this, m_area, m_redrawAfter);
        m_wasBuffered = pass.IsBuffered();
        QPainter& surface = pass.Surface();
        // Unbuffered, the painter works in widget coordinates, so the origin moves to the area's
        // corner to match the buffer's own coordinates.
        if (!pass.IsBuffered())
            surface.translate(m_area.topLeft());
        const QRect area(QPoint(0, 0), m_area.isEmpty() ? size() : m_area.size());
        surface.fillRect(area, kFill);
        surface.setPen(Qt::darkBlue);
        surface.drawLine(area.topLeft(), area.bottomRight());
        surface.drawText(area.adjusted(4, 4, -4, -4), Qt::TextWordWrap,
                         u"The quick brown fox & the lazy dog, twice over."_s);
    }
};

class PaintBuffer : public ::testing::Test
{
protected:
    void TearDown() override { theSettings.ResetToDefaults(); }

    QImage Painted(bool buffering, qreal ratio = 1.0)
    {
        theSettings.OffscreenBuffering = buffering ? 1 : 0;
        QPixmap target(m_widget.size() * ratio);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::black);
        m_widget.render(&target);
        // Without this check two direct paints would compare equal and prove nothing.
        EXPECT_EQ(m_widget.m_wasBuffered, buffering);
        return target.toImage().convertToFormat(QImage::Format_RGB32);
    }

    CPassWidget m_widget;
};

TEST_F(PaintBuffer, WholeWidgetLooksTheSameWithAndWithoutBuffer)
{
    m_widget.resize(160, 90);
    const QImage direct = Painted(false);
    EXPECT_EQ(direct.pixelColor(150, 5), kFill);
    EXPECT_EQ(Painted(true), direct);
}

TEST_F(PaintBuffer, PartOfTheWidgetIsCopiedToItsOwnPlace)
{
    m_widget.resize(240, 320);
    // Both corners belong to the rectangle, so it is 180 by 180; (20, 100) and (215, 295) lie just
    // outside it.
    m_widget.m_area = QRect(QPoint(30, 110), QPoint(209, 289));
    const QImage direct = Painted(false);
    EXPECT_EQ(direct.pixelColor(200, 120), kFill);
    EXPECT_NE(direct.pixelColor(20, 100), kFill);
    EXPECT_NE(direct.pixelColor(215, 295), kFill);
    EXPECT_EQ(Painted(true), direct);
}

TEST_F(PaintBuffer, SharpOnAHighDensityTarget)
{
    m_widget.resize(120, 60);
    EXPECT_EQ(Painted(true, 2.0), Painted(false, 2.0));
}

TEST_F(PaintBuffer, RedrawAfterKeepsRepaintingOnlyWithBuffer)
{
    m_widget.resize(100, 100);
    m_widget.m_redrawAfter = true;
    theSettings.OffscreenBuffering = 0;
    m_widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_widget));
    QTest::qWait(50);
    // Paints still owed to showing the window are over by now, so a higher count later means the
    // pass asked for another.
    const int settled = m_widget.m_paints;
    QTest::qWait(100);
    EXPECT_EQ(m_widget.m_paints, settled);

    theSettings.OffscreenBuffering = 1;
    m_widget.update();
    QTest::qWait(200);
    EXPECT_GT(m_widget.m_paints, settled + 3);
}

} // namespace
