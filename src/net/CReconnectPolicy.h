#pragma once

#include <chrono>

// How long to wait before each attempt to get a lost connection back: the
// base wait, doubled after every attempt that failed, up to a ceiling, and
// the base again once the server has welcomed us.
class CReconnectPolicy
{
public:
    using Wait = std::chrono::milliseconds;
    static constexpr Wait kBase{5000};
    static constexpr Wait kCeiling{300000};

    explicit CReconnectPolicy(Wait base = kBase, Wait ceiling = kCeiling)
        : m_base(base), m_ceiling(ceiling), m_next(base)
    {
    }

    // The wait before the next attempt; each call doubles the one after.
    Wait Next();
    void Reset() { m_next = m_base; }

    void SetBase(Wait base)
    {
        m_base = base;
        Reset();
    }

private:
    Wait m_base;
    Wait m_ceiling;
    Wait m_next;
};
