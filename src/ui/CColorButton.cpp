#include "CColorButton.h"

#include "CSettings.h"
#include "TextRender.h"
#include "Theme.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CColorButton::CColorButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CColorButton::SetColor(std::int32_t value)
{
    m_color = value;
    update();
}

QColorDialog* CColorButton::Picker() const
{
    return m_picker;
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    // As the theme in use draws it: a light default shows its dark
    // counterpart under the dark theme.
    const QColor shown = ThemedColour(m_color);
    painter.fillRect(rect(), shown);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(frame);
    if (hasFocus()) {
        // Inside the frame, in a colour that shows on any fill.
        QPen dotted(shown.lightness() < 128 ? Qt::white : Qt::black);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        painter.drawRect(frame.adjusted(2, 2, -2, -2));
    }
}

void CColorButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Opens only when the pen is lifted over the swatch it went down on.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped)
        OpenPicker();
}

void CColorButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenPicker();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CColorButton::OpenPicker()
{
    if (m_picker)
        return;
    // Custom colours are not kept from one opening to the next.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::black);
    m_picker = new QColorDialog(ThemedColour(m_color), window());
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_picker, &QColorDialog::colorSelected, this, [this](const QColor& color) {
        SetColor(MakeColor(color.red(), color.green(), color.blue()));
    });
    connect(m_picker, &QObject::destroyed, this, [this] { m_picker = nullptr; });
    m_picker->open();
}
