#include "CLineLayoutCache.h"

#include "TextRender.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// The forced breaking of long words is bounded per line.
constexpr int kMaxWordBreaks = 21;

} // namespace

void CLineLayoutCache::BeginPass(const QRect& rect, const QString& fontKey)
{
    if (rect != m_rect || fontKey != m_fontKey) {
        m_lines.clear();
        m_rect = rect;
        m_fontKey = fontKey;
    }
    ++m_pass;
}

CLineLayoutCache::SLaidOut CLineLayoutCache::LayOut(int index, const QString& text,
                                                    const QFontMetrics& metrics)
{
    SEntry& entry = m_lines[index];
    entry.pass = m_pass;
    if (entry.laidOutOnce && entry.source == text)
        return entry.laidOut;

    entry.source = text;
    QString broken = text;
    for (int breaks = 0; breaks < kMaxWordBreaks && BreakLongWord(broken, m_rect, metrics);
         ++breaks) {
    }
    const QRect layout(m_rect.left(), 0, m_rect.width(), m_rect.height());
    // An empty line still takes one row.
    const int height =
        std::max(metrics.height(), metrics.boundingRect(layout, Qt::TextWordWrap, broken).height());
    entry.laidOut = {broken, height};
    entry.laidOutOnce = true;
    return entry.laidOut;
}

void CLineLayoutCache::EndPass()
{
    m_lines.removeIf([this](const auto& line) { return line.value().pass != m_pass; });
}
