#pragma once

#include "CLogLines.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStringList>

class QTextLayout;

// One log file, read-only, in its own window: plain text of each line
// (formatting codes left out), wrapped, one line marked. The file is read
// only where it is shown, so a log of any size opens at once; the scroll
// bar stands for the place in the file, the keys, the wheel and a drag
// move by rows and reach every line.
class CLogViewer : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // markOffset is the start of the line to mark and show; -1 for none,
    // which shows the end of the log.
    CLogViewer(const QString& file, const QString& network, const QString& window,
               qint64 markOffset, QWidget* parent = nullptr);
    ~CLogViewer() override;

    // The lines with a row in view, top first, as drawn.
    QStringList VisibleLines();
    QString MarkedLine();
    qint64 BytesRead() const { return m_lines.BytesRead(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A row of a wrapped line.
    struct SPlace {
        qint64 line = 0;
        int row = 0;
    };
    static bool Before(const SPlace& a, const SPlace& b)
    {
        return a.line < b.line || (a.line == b.line && a.row < b.row);
    }

    QString DisplayText(qint64 line);
    int LayOut(QTextLayout& layout, qint64 line);
    int RowCount(qint64 line);
    int RowHeight() const;
    int VisibleRows() const;
    int TextWidth() const;
    bool Step(SPlace& place, int direction);
    // The top that shows the log's last row at the bottom.
    SPlace LastTop();
    void ScrollRows(int rows);
    void SetTop(const SPlace& top);
    int ScrollValueFor(const SPlace& top, const SPlace& last) const;
    void UpdateScrollBar(const SPlace& last);

    CLogLines m_lines;
    QString m_file;
    qint64 m_mark = -1;
    SPlace m_top;
    bool m_placed = false;
    bool m_syncing = false;
    QHash<qint64, int> m_rowCounts;
    int m_wheelAngle = 0;
    int m_dragY = 0;
};
