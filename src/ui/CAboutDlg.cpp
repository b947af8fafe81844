#include "CAboutDlg.h"

#include "AppIcon.h"
#include "COptionsPage.h"
#include "CPaintBuffer.h"
#include "VersionString.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// The emblem's square in the box, in pixels.
const QRect kEmblemRect(30, 110, 180, 180);

constexpr double kStarTip = 22943;
constexpr double kStarInner = 9600;
constexpr double kHubRadius = 4480;
constexpr double kBladeRoot = 4480;
constexpr double kBladeTip = 19175;
constexpr double kBladeRootHalfWidth = 1400;
constexpr double kBladeTipHalfWidth = 47;

// Toward zero, after a nudge away from it, so that a coordinate that is
// whole but for rounding noise keeps its value.
std::int16_t Coordinate(double value)
{
    return static_cast<std::int16_t>(std::trunc(value + (value < 0 ? -1e-6 : 1e-6)));
}

SEmblemVertex AtAngle(double radius, double degrees, double y)
{
    const double radians = degrees * std::numbers::pi / 180;
    return {Coordinate(radius * std::cos(radians)), static_cast<std::int16_t>(y),
            Coordinate(radius * std::sin(radians))};
}

// The outline of a ring of count vertices from first, then the side quads
// down to the ring below it: each line borders two faces and so is listed twice.
void AddPrism(std::vector<SEmblemEdge>& edges, int first, int count)
{
    const auto at = [](int i) { return static_cast<std::uint8_t>(i); };
    for (int ring : {first, first + count}) {
        for (int i = 0; i < count; ++i)
            edges.push_back({at(ring + (i + 1) % count), at(ring + i)});
    }
    for (int i = 0; i < count; ++i) {
        const int a = first + i;
        const int b = first + (i + 1) % count;
        edges.push_back({at(a), at(b)});
        edges.push_back({at(b), at(b + count)});
        edges.push_back({at(b + count), at(a + count)});
        edges.push_back({at(a + count), at(a)});
    }
}

SEmblemMesh MakeEmblemMesh()
{
    SEmblemMesh mesh;
    std::vector<SEmblemVertex>& v = mesh.vertices;
    v.push_back({0, 0, 0});
    // The star, upper face then lower: a tip every 45 degrees and two inner
    // corners between two tips.
    for (const auto& [tipY, innerY] : {std::pair{25, 0}, std::pair{-1295, -1280}}) {
        for (int sector = 0; sector < 8; ++sector) {
            v.push_back(AtAngle(kStarTip, sector * 45, tipY));
            v.push_back(AtAngle(kStarInner, sector * 45 + 15, innerY));
            v.push_back(AtAngle(kStarInner, sector * 45 + 30, innerY));
        }
    }
    v.push_back({0, 0, 0});
    v.push_back({0, 0, 0});
    // The hub: 24 sides.
    for (int y : {-1340, -2620}) {
        for (int side = 0; side < 24; ++side)
            v.push_back(AtAngle(kHubRadius, side * 15, y));
    }
    v.push_back({0, 0, 0});
    // Eight blades from the hub outwards, narrowing to their tips.
    for (int blade = 0; blade < 8; ++blade) {
        const double radians = (90 + blade * 45) * std::numbers::pi / 180;
        const double cosine = std::cos(radians);
        const double sine = std::sin(radians);
        const auto corner = [&](double along, double across, int y) {
            return SEmblemVertex{Coordinate(along * cosine - across * sine),
                                 static_cast<std::int16_t>(y),
                                 Coordinate(along * sine + across * cosine)};
        };
        for (int y : {-2560, -1280}) {
            v.push_back(corner(kBladeRoot, kBladeRootHalfWidth, y));
            v.push_back(corner(kBladeRoot, -kBladeRootHalfWidth, y));
            v.push_back(corner(kBladeTip, -kBladeTipHalfWidth, y));
            v.push_back(corner(kBladeTip, kBladeTipHalfWidth, y));
        }
    }

    AddPrism(mesh.edges, 1, 24);
    AddPrism(mesh.edges, 51, 24);
    for (int blade = 0; blade < 8; ++blade)
        AddPrism(mesh.edges, 100 + blade * 8, 4);
    return mesh;
}

// Milliseconds since the first use. Counting from the start of the process
// rather than of the machine keeps the single-precision angles smooth.
std::uint32_t TickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<std::uint32_t>(clock.elapsed());
}

} // namespace

const SEmblemMesh& EmblemMesh()
{
    static const SEmblemMesh mesh = MakeEmblemMesh();
    return mesh;
}

QPoint ProjectEmblemVertex(const SEmblemVertex& vertex, std::uint32_t tickFirst,
                           std::uint32_t tickSecond)
{
    const float a = static_cast<float>(tickSecond) * 0.0016666667f;
    const float b = static_cast<float>(tickFirst) * 0.0011494253f;
    const double sinA = std::sin(static_cast<double>(a));
    const double cosA = std::cos(static_cast<double>(a));
    const double sinB = std::sin(static_cast<double>(b));
    const double cosB = std::cos(static_cast<double>(b));
    const float x = vertex.x;
    const float y = vertex.y;
    const float z = vertex.z;
    const auto y1 = static_cast<float>(y * cosA - z * sinA);
    const auto z1 = static_cast<float>(y * sinA + z * cosA);
    const auto y2 = static_cast<float>(y1 * cosB - x * sinB);
    const auto x2 = static_cast<float>(y1 * sinB + x * cosB);
    const float depth = x2 + 30000.0f;
    const float screenX = 90.0f + 50.0f * z1 / depth;
    const float screenY = 90.0f + 50.0f * y2 / depth;
    return QPoint(static_cast<int>(screenX), static_cast<int>(screenY));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Tarvo"));
    const QFontMetrics metrics = fontMetrics();
    const auto place = [&](QWidget* control, const QRect& units) {
        control->setGeometry(MapDialogRect(metrics, units));
    };

    setWindowIcon(TarvoIcon());
    auto* icon = new QLabel(this);
    icon->setObjectName(u"icon"_s);
    const QRect iconRect = MapDialogRect(metrics, QRect(11, 17, 20, 20));
    icon->setGeometry(iconRect);
    icon->setPixmap(TarvoIcon().pixmap(iconRect.size()));

    const auto addLabel = [&](const QString& text, const QRect& units, bool wrap) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(wrap);
        place(label, units);
    };
    addLabel(u"Tarvo"_s, QRect(40, 10, 65, 8), false);
    addLabel(tr("By the Tarvo developers,"), QRect(40, 20, 93, 8), false);
    addLabel(tr("for everyone who chats on the go."), QRect(40, 30, 75, 20), true);

    m_buildVersion = new QLineEdit(this);
    m_buildVersion->setReadOnly(true);
    m_buildVersion->setAlignment(Qt::AlignCenter);
    m_buildVersion->setFocusPolicy(Qt::ClickFocus);
    m_buildVersion->setText(tr("Build version: %1").arg(VersionString()));
    QRect edit = MapDialogRect(metrics, QRect(10, 55, 120, 10));
    // Never lower than the edit needs to show its text whole.
    edit.setHeight(std::max(edit.height(), m_buildVersion->minimumSizeHint().height()));
    m_buildVersion->setGeometry(edit);

    // Window managers differ in what a dialog caption offers: a button closes it.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    const QSize templateSize = MapDialogRect(metrics, QRect(0, 0, 140, 111)).size();
    const int width = std::max({templateSize.width(), kEmblemRect.right() + 31, edit.right() + 11});
    const int buttonsTop = std::max(templateSize.height(), kEmblemRect.bottom() + 7);
    buttons->setGeometry(0, buttonsTop, width - 8, buttons->sizeHint().height());
    setFixedSize(width, buttonsTop + buttons->height() + 8);
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Every opening starts with the emblem hidden.
    m_lastKeys = {};
    m_emblemShown = false;
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    for (QChar c : event->text())
        TypeCharacter(c);
    QDialog::keyPressEvent(event);
}

void CAboutDlg::TypeCharacter(QChar c)
{
    m_lastKeys = {m_lastKeys[1], m_lastKeys[2], c};
    const QString word(m_lastKeys.data(), static_cast<qsizetype>(m_lastKeys.size()));
    if (!m_emblemShown && word.compare(u"qvx"_s, Qt::CaseInsensitive) == 0) {
        m_emblemShown = true;
        update();
    }
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    if (!m_emblemShown) {
        QDialog::paintEvent(event);
        return;
    }
    // Buffered, the pass asks for the next paint as it closes, so the emblem
    // turns for as long as the box is open; unbuffered it is drawn once, at
    // the box's top-left corner, whenever the box is painted.
    CPaintBuffer pass(this, kEmblemRect, true);
    DrawEmblem(pass.Surface());
}

void CAboutDlg::DrawEmblem(QPainter& painter) const
{
    painter.fillRect(QRect(0, 0, kEmblemRect.width(), kEmblemRect.height()),
                     palette().color(QPalette::Base));
    const SEmblemMesh& mesh = EmblemMesh();
    std::vector<QPoint> points;
    points.reserve(mesh.vertices.size());
    for (const SEmblemVertex& vertex : mesh.vertices) {
        const std::uint32_t first = TickCount();
        const std::uint32_t second = TickCount();
        points.push_back(ProjectEmblemVertex(vertex, first, second));
    }
    painter.setPen(QPen(palette().color(QPalette::Text), 1));
    for (const SEmblemEdge& edge : mesh.edges)
        painter.drawLine(points[edge.from], points[edge.to]);
}
