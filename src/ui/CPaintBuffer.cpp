#include "CPaintBuffer.h"

#include "CSettings.h"

#include <QPaintEngine>

CPaintBuffer::CPaintBuffer(QWidget* window, const QRect& rect, bool redrawAfter)
    : m_window(window), m_rect(rect), m_redrawAfter(redrawAfter), m_screen(window)
{
    if (theSettings.OffscreenBuffering == 0 || !m_screen.isActive())
        return;
    if (m_rect.width() == 0)
        m_rect = window->rect();
    if (m_rect.isEmpty())
        return;
    // The widget's own ratio is wrong when it is rendered into another
    // device (grab, print), so take the one of the real target.
    const qreal ratio = m_screen.paintEngine()->paintDevice()->devicePixelRatioF();
    m_buffer.emplace(m_rect.size() * ratio);
    m_buffer->setDevicePixelRatio(ratio);
    // Nothing of what was in memory may reach the screen if a caller leaves
    // a corner undrawn.
    m_buffer->fill(window->palette().color(window->backgroundRole()));
    m_offscreen.emplace(&*m_buffer);
    // The caller expects the state a painter on the widget starts with.
    m_offscreen->setFont(m_screen.font());
    m_offscreen->setPen(m_screen.pen());
    m_offscreen->setBrush(m_screen.brush());
    m_offscreen->setBackground(m_screen.background());
    m_offscreen->setLayoutDirection(m_screen.layoutDirection());
}

CPaintBuffer::~CPaintBuffer()
{
    if (m_offscreen) {
        m_offscreen->end();
        m_offscreen.reset();
        m_screen.drawPixmap(m_rect.topLeft(), *m_buffer);
        m_buffer.reset();
    }
    m_screen.end();
    if (m_redrawAfter && theSettings.OffscreenBuffering != 0)
        m_window->update();
}

QPainter& CPaintBuffer::Surface()
{
    return m_offscreen ? *m_offscreen : m_screen;
}
