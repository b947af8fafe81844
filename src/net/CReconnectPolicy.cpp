#include "CReconnectPolicy.h"

#include <algorithm>

CReconnectPolicy::Wait CReconnectPolicy::Next()
{
    const Wait wait = std::min(m_next, m_ceiling);
    // Doubling stops at the ceiling, so it never overflows.
    m_next = std::min(wait * 2, m_ceiling);
    return wait;
}
