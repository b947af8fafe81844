#pragma once

#include "SaslServer.h"
#include "SessionFixture.h"

#include <gtest/gtest.h>

// A session beside a real network (inspircd with atheme services) started
// for each test; skipped where those servers are not installed. A test
// that needs more of the network (TLS) sets it up in BeforeStart.
class RealNetworkTest : public SessionTest
{
protected:
    explicit RealNetworkTest(CSaslServer::EModules modules = CSaslServer::EModules::SaslOnly)
        : m_server(modules)
    {
    }

    void SetUp() override
    {
        SessionTest::SetUp();
        const QString missing = CSaslServer::Missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        ASSERT_TRUE(m_server.Start()) << m_server.Error().toStdString();
    }

    virtual void BeforeStart() {}

    CSaslServer m_server;
};

// The same network with the IRCv3 modules of a network of today.
class Ircv3NetworkTest : public RealNetworkTest
{
protected:
    Ircv3NetworkTest() : RealNetworkTest(CSaslServer::EModules::Ircv3) {}
};
