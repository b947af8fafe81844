#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <optional>

// One paint pass of one widget, opened inside its paintEvent. With
// OffscreenBuffering on, drawing goes to a pixmap (origin at the rectangle's
// top-left corner) that is copied to the widget when the pass closes, so no
// half-drawn state is ever visible.
class CPaintBuffer
{
public:
    // An empty rect (zero width) means the whole widget.
    CPaintBuffer(QWidget* window, const QRect& rect, bool redrawAfter);
    ~CPaintBuffer();
    CPaintBuffer(const CPaintBuffer&) = delete;
    CPaintBuffer& operator=(const CPaintBuffer&) = delete;

    QPainter& Surface();
    bool IsBuffered() const { return m_buffer.has_value(); }

private:
    QWidget* m_window;
    QRect m_rect;
    bool m_redrawAfter;
    QPainter m_screen;
    std::optional<QPixmap> m_buffer;
    std::optional<QPainter> m_offscreen;
};
