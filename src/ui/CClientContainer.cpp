#include "CClientContainer.h"

#include "CSettings.h"

#include <QPalette>

CClientContainer::CClientContainer(QWidget* parent) : QWidget(parent), m_channelBar(this)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

CClientContainer::~CClientContainer()
{
    m_channelBar.OnDestroy();
    theChannelBar = nullptr;
}

bool CClientContainer::Create()
{
    PlaceChannelBar();
    return m_channelBar.OnCreate();
}

void CClientContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceChannelBar();
    m_channelBar.OnSize();
}

void CClientContainer::PlaceChannelBar()
{
    const int barHeight = CChannelBar::StripHeight(height());
    m_channelBar.setGeometry(0, height() - barHeight, width(), barHeight);
}
