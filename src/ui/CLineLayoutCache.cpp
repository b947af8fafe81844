/*
 * Keeps the wrapped form and height of text lines by line index, so that a repeated pass lays out
 * only what changed. A pass runs from BeginPass through LayOut or LayOutStyled for its lines to
 * EndPass, which drops the entries that pass did not ask for. DropOldest renumbers the rest when
 * lines leave the front.
 */
#include "CLineLayoutCache.h"

#include "FormattedText.h"
#include "TextRender.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace {

// The forced breaking of long words is bounded per line.
constexpr int kMaxWordBreaks = 21;

} // namespace

void CLineLayoutCache::BeginPass(const QRect& rect, const QString& fontKey)
{
    // Breaks and heights depend on both the area and the font, so a change of either empties the
    // cache.
    if (rect != m_rect || fontKey != m_fontKey) {
        m_lines.clear();
        m_rect = rect;
        m_fontKey = fontKey;
    }
    ++m_pass;
}

CLineLayoutCache::SLaidOut CLineLayoutCache::Plain(const QString& text,
                                                   const QFontMetrics& metrics) const
{
    QString broken = text;
    // The condition does the work: it breaks words until BreakLongWord returns false or 21 breaks
    // are made.
    for (int breaks = 0; breaks < kMaxWordBreaks && BreakLongWord(broken, m_rect, metrics);
         ++breaks) {
    }
    const QRect layout(m_rect.left(), 0, m_rect.width(), m_rect.height());
    // An empty line still takes one row.
    const int height =
        std::max(metrics.height(), metrics.boundingRect(layout, Qt::TextWordWrap, broken).height());
    return {broken, height, nullptr};
}

CLineLayoutCache::SLaidOut CLineLayoutCache::LayOut(int index, const QString& text,
                                                    const QFontMetrics& metrics)
{
    SEntry& entry = m_lines[index];
    entry.pass = m_pass;
    // laidOutOnce tells a new entry from a cached empty line, as both have an empty source.
    if (entry.laidOutOnce && entry.source == text)
        return entry.laidOut;

    entry.source = text;
    entry.laidOut = Plain(text, metrics);
    entry.laidOutOnce = true;
    return entry.laidOut;
}

CLineLayoutCache::SLaidOut CLineLayoutCache::LayOutStyled(int index, const QString& text,
                                                          const QColor& colour,
                                                          const QFontMetrics& metrics,
                                                          const SLineLook& look)
{
    // A flood of lines without codes costs what it costs in a plain view.
    if (!HasFormatCodes(text))
        return LayOut(index, text, metrics);

    SEntry& entry = m_lines[index];
    entry.pass = m_pass;
    if (entry.laidOutOnce && entry.source == text)
        return entry.laidOut;

    entry.source = text;
    const SFormattedText formatted = FormatRuns(text);
    // Codes that leave nothing to style take the plain path, and Styled() gives null for the line.
    if (IsPlain(formatted)) {
        entry.laidOut = Plain(formatted.text, metrics);
    } else {
        std::shared_ptr<const QTextLayout> layout =
            ::LayOutStyled(formatted, colour, look, m_rect.width());
        const int height = std::max(metrics.height(), StyledHeight(*layout));
        entry.laidOut = {formatted.text, height, std::move(layout)};
    }
    entry.laidOutOnce = true;
    return entry.laidOut;
}

// The layout belongs to the cache; the pointer lasts only while the line's entry keeps it.
const QTextLayout* CLineLayoutCache::Styled(int index) const
{
    const auto entry = m_lines.constFind(index);
    return entry == m_lines.cend() ? nullptr : entry->laidOut.styled.get();
}

void CLineLayoutCache::EndPass()
{
    m_lines.removeIf([this](const auto& line) { return line.value().pass != m_pass; });
}

void CLineLayoutCache::DropOldest(std::uint64_t count)
{
    QHash<int, SEntry> kept;
    kept.reserve(m_lines.size());
    for (auto line = m_lines.begin(); line != m_lines.end(); ++line) {
        // Compared in 64 bits first, so count is narrowed to int only when it is no larger than a
        // key.
        if (static_cast<std::uint64_t>(line.key()) >= count)
            kept.insert(static_cast<int>(line.key() - static_cast<int>(count)),
                        std::move(line.value()));
    }
    m_lines = std::move(kept);
}
