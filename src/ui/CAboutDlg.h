#pragma once

#include <QDialog>
#include <QPoint>

#include <array>
#include <cstdint>
#include <vector>

class QLineEdit;

// One corner of the emblem, in model units: a flat emblem in the x-z plane.
struct SEmblemVertex {
    std::int16_t x;
    std::int16_t y;
    std::int16_t z;
};

struct SEmblemEdge {
    std::uint8_t from;
    std::uint8_t to;
};

// The emblem: an eight-pointed star with its lower face, a hub and eight
// blades. Every line is listed twice, once for each face it borders.
struct SEmblemMesh {
    std::vector<SEmblemVertex> vertices;
    std::vector<SEmblemEdge> edges;
};

const SEmblemMesh& EmblemMesh();

// Where a vertex lands in the 180 x 180 square of the emblem at the given
// tick counts (milliseconds): turned by tickSecond / 600 radians in the y-z
// plane, then by tickFirst / 870 radians in the y-x plane, then projected.
QPoint ProjectEmblemVertex(const SEmblemVertex& vertex, std::uint32_t tickFirst,
                           std::uint32_t tickSecond);

// The About box: name, credits and build version. Typing "qvx" (any letter
// case) shows a turning wireframe emblem until the box is closed.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLineEdit* BuildVersionEdit() const { return m_buildVersion; }
    bool IsEmblemShown() const { return m_emblemShown; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void TypeCharacter(QChar c);
    void DrawEmblem(QPainter& painter) const;

    QLineEdit* m_buildVersion = nullptr;
    std::array<QChar, 3> m_lastKeys{};
    bool m_emblemShown = false;
};
