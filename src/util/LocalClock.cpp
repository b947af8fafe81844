#include "LocalClock.h"

#include <QDateTime>

#include <ctime>

QTime CurrentLocalTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Zone offsets change only on whole seconds, so the start of this second
    // in local time plus the milliseconds since is exact.
    thread_local std::time_t cachedSecond = -1;
    thread_local int cachedMSecs = 0;
    if (now.tv_sec != cachedSecond) {
        cachedMSecs = QDateTime::fromSecsSinceEpoch(now.tv_sec).time().msecsSinceStartOfDay();
        cachedSecond = now.tv_sec;
    }
    return QTime::fromMSecsSinceStartOfDay(cachedMSecs + static_cast<int>(now.tv_nsec / 1000000));
}

namespace {

thread_local std::optional<QTime> tLineTime;

} // namespace

QTime LineTime()
{
    return tLineTime ? *tLineTime : CurrentLocalTime();
}

CLineTimeScope::CLineTimeScope(std::optional<QTime> time) : m_previous(tLineTime)
{
    tLineTime = time;
}

CLineTimeScope::~CLineTimeScope()
{
    tLineTime = m_previous;
}
