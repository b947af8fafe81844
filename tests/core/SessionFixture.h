#pragma once

#include "CChannelBar.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"
#include "QtPrinters.h"
#include "TempFolder.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

// A session in a container of handheld size, with its own program folder and
// default settings. The bar is declared after the container so that it goes
// first, as it does in the program.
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
        m_container.resize(240, 320);
        m_bar = std::make_unique<CChannelBar>(&m_container);
        ASSERT_TRUE(m_bar->OnCreate());
        m_bar->setGeometry(0, 320 - theSettings.ChannelBarHeight, 240,
                           theSettings.ChannelBarHeight);
    }

    void TearDown() override
    {
        m_bar.reset();
        theSettings.ResetToDefaults();
    }

    QStringList Names() const
    {
        QStringList names;
        for (const auto& window : m_bar->Windows())
            names << window->Name();
        return names;
    }

    static QStringList Texts(const CTextWindow* window)
    {
        QStringList texts;
        for (int i = 0; i < window->Lines().Count(); ++i)
            texts << window->Lines().Text(i);
        return texts;
    }

    QString ShownName() const { return m_bar->Windows().GetAt(m_bar->CurrentIndex())->Name(); }

    CTempFolder m_folder;
    QWidget m_container;
    std::unique_ptr<CChannelBar> m_bar;
};
