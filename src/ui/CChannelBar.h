#pragma once

#include <QWidget>

#include <cstdint>

class CChatWindow;
class CSessionList;
class QMenu;

// The row of buttons at the bottom of the client area: one per window of
// every network, in the sessions' order, each label coloured by what
// arrived in its window. It draws and switches; the sessions do the rest.
class CChannelBar : public QWidget
{
    Q_OBJECT

public:
    CChannelBar(CSessionList& sessions, QWidget* parent);

    // The bar's strip in a container of that height: ChannelBarHeight, kept
    // within it, whatever /set put there.
    static int StripHeight(int containerHeight);

    // The buttons: their number, width, and the window index of button i.
    int ButtonCount() const;
    int ButtonWidth() const;
    int ButtonWindowIndex(int button) const;
    // The label colour of button i as drawn now (0x00BBGGRR).
    std::int32_t ButtonLabelColour(int button) const;

    // Shows button i's window, as a tap on it does; nothing past the last.
    void PressButton(int button);
    const CSessionList& Sessions() const { return m_sessions; }

    // The bar's menu: "&Close", greyed for Debug and Status; owned by the bar.
    QMenu* BuildCloseMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ShowCloseMenu(const QPoint& globalPos);

    CSessionList& m_sessions;
};
