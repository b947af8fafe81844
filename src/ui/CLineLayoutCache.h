#pragma once

#include <QHash>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class QColor;
class QFontMetrics;
class QTextLayout;
struct SLineLook;

// The visible lines of a text view as they are drawn: long words broken and
// the height of the wrapped text. A line is laid out again only when its
// text, the view's rectangle or the font changes, not at every repaint and
// tap; lines that a pass over the view no longer visits are dropped. A line
// drawn with its colours and styles keeps its whole layout.
class CLineLayoutCache
{
public:
    struct SLaidOut {
        QString text; // with the spaces that break words wider than the view
        int height = 0;
        // Set for a line drawn with its styles; text is then the visible text.
        std::shared_ptr<const QTextLayout> styled;
    };

    // A pass over the visible lines laid out in rect with the font of that key.
    void BeginPass(const QRect& rect, const QString& fontKey);
    // The line at index, whose display text is text, during a pass.
    SLaidOut LayOut(int index, const QString& text, const QFontMetrics& metrics);
    // The same for a view that draws colours and styles, the line's own
    // colour being colour. The pass's font key must tell such passes apart.
    SLaidOut LayOutStyled(int index, const QString& text, const QColor& colour,
                          const QFontMetrics& metrics, const SLineLook& look);
    // The styled layout of a line of this pass, or null when it is plain.
    const QTextLayout* Styled(int index) const;
    void EndPass();
    // The view's oldest lines went: every index is that much lower.
    void DropOldest(std::uint64_t count);

private:
    SLaidOut Plain(const QString& text, const QFontMetrics& metrics) const;

    struct SEntry {
        QString source;
        SLaidOut laidOut;
        bool laidOutOnce = false;
        std::uint64_t pass = 0;
    };

    QHash<int, SEntry> m_lines;
    QRect m_rect;
    QString m_fontKey;
    std::uint64_t m_pass = 0;
};
