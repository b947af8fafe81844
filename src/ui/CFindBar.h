#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class CTextWindow;
class QLabel;
class QLineEdit;
class QPushButton;

// A slim bar that finds text in the lines of the shown window, newest
// first: typing finds the newest line holding it, Enter or "Older" the next
// older one, and the found line is scrolled into view and marked. Escape
// or the close button hides it.
class CFindBar : public QWidget
{
    Q_OBJECT

public:
    // shownWindow gives the text window shown now, or null.
    CFindBar(std::function<CTextWindow*()> shownWindow, QWidget* parent);

    // Shows the bar, its field focused, and searches the shown window.
    void Open();
    void Close();
    // From the newest line of the shown window, as after typing or after
    // another window is shown.
    void FindNewest();
    // From just before the line found, or anew in another window.
    void FindOlder();

    QLineEdit* Field() const { return m_field; }
    QPushButton* OlderButton() const { return m_older; }
    QPushButton* CloseButton() const { return m_close; }
    // The line found in the window searched; -1 for none, or once the
    // window dropped it.
    int FoundLine() const;
    // The last search found nothing, and the field shows it.
    bool ShowsNoMatch() const { return m_noMatch; }

Q_SIGNALS:
    void Closed();

private:
    void Mark(CTextWindow* window, int line);
    void SetNoMatch(bool noMatch);

    std::function<CTextWindow*()> m_shownWindow;
    QLineEdit* m_field;
    QLabel* m_noMatchLabel;
    QPushButton* m_older;
    QPushButton* m_close;
    QPointer<CTextWindow> m_window;
    // Counted from the window's first line ever, so that lines it drops
    // meanwhile do not move it; -1 for none.
    std::int64_t m_found = -1;
    bool m_noMatch = false;
};
