#pragma once

#include "CChannelBar.h"

#include <QWidget>

// The main window's client area: the channel bar along its bottom and,
// above it, the chat windows, which are the bar's own business.
class CClientContainer : public QWidget
{
    Q_OBJECT

public:
    explicit CClientContainer(QWidget* parent);
    // Shuts the session down: QUIT, Disconnect, and every chat window closes
    // its log as the bar is destroyed with this container.
    ~CClientContainer() override;

    // The session's start-up. Connect to the bar's signals before this.
    bool Create();

    CChannelBar& ChannelBar() { return m_channelBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceChannelBar();

    // A member, not a child made with new: it owns the chat windows, which
    // are this container's children, and must go before QWidget's destructor
    // deletes whatever children are left.
    CChannelBar m_channelBar;
};
