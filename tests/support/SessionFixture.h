#pragma once

#include "CChannelBar.h"
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CSessionList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

// The client area of handheld size with its sessions, its own program folder
// and default settings: the first network's session, the list of all of
// them and the bar that shows their windows.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theSettings.ResetToDefaults();
        SetProgramFolder(m_folder.Path());
    }

    void Start(const QByteArray& ini = QByteArray())
    {
        if (!ini.isEmpty())
            m_folder.Write(QStringLiteral("Tarvo.ini"), ini);
        m_container = std::make_unique<CClientContainer>(nullptr);
        m_container->resize(240, 320);
        m_sessions = &m_container->Sessions();
        m_bar = &m_container->ChannelBar();
        ASSERT_TRUE(m_container->Create());
        m_session = &m_sessions->First();
    }

    // Ends every session as the program's exit does.
    void Stop()
    {
        m_container.reset();
        m_session = nullptr;
        m_sessions = nullptr;
        m_bar = nullptr;
    }

    void TearDown() override
    {
        Stop();
        theSettings.ResetToDefaults();
    }

    QStringList Names() const
    {
        QStringList names;
        for (const auto& window : m_sessions->Windows())
            names << window->Name();
        return names;
    }

    // A channel window's lines are those of its text view.
    static QStringList Texts(const CChatWindow* window)
    {
        QStringList texts;
        const auto* channel = qobject_cast<const CChannelWindow*>(window);
        const auto* text = channel ? channel->TextView() : qobject_cast<const CTextWindow*>(window);
        if (!text)
            return texts;
        for (int i = 0; i < text->Lines().Count(); ++i)
            texts << text->Lines().Text(i);
        return texts;
    }

    CTextWindow* StatusText() const { return static_cast<CTextWindow*>(m_session->StatusWindow()); }
    CTextWindow* DebugText() const { return static_cast<CTextWindow*>(m_sessions->DebugWindow()); }
    CChannelWindow* ChannelWindow(const QString& name) const
    {
        return static_cast<CChannelWindow*>(m_session->FindChannelWindow(name));
    }

    QString ShownName() const { return m_sessions->ShownWindow()->Name(); }

    CTempFolder m_folder;
    std::unique_ptr<CClientContainer> m_container;
    CSessionList* m_sessions = nullptr;
    CSession* m_session = nullptr;
    CChannelBar* m_bar = nullptr;
};
