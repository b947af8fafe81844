#pragma once

#include <QWidget>

#include <cstdint>

class QColorDialog;

// A colour swatch (0x00BBGGRR) that opens the colour picker on its current
// colour when tapped; a cancelled picker changes nothing.
class CColorButton : public QWidget
{
    Q_OBJECT

public:
    explicit CColorButton(QWidget* parent = nullptr);

    void SetColor(std::int32_t value);
    std::int32_t GetColor() const { return m_color; }

    // The picker opened by the last tap while it is open, else null.
    QColorDialog* Picker() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenPicker();

    std::int32_t m_color = 0;
    bool m_pressed = false;
    QColorDialog* m_picker = nullptr;
};
