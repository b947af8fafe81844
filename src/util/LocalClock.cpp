/*
 * Reads the system clock for line stamps, unless a CLineTimeScope has set a time for the current
 * thread. A scope saves the values it finds and puts them back when it ends, so scopes nest and
 * must end in reverse order, on the thread that made them. Time and instant are separate: with
 * only one set, the other still comes from the clock.
 */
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
    // The division leaves 0 to 999, so the sum stays within the cached second.
    return QTime::fromMSecsSinceStartOfDay(cachedMSecs + static_cast<int>(now.tv_nsec / 1000000));
}

namespace {

thread_local std::optional<QTime> tLineTime;
thread_local std::optional<qint64> tLineInstant;

} // namespace

QTime LineTime()
{
    return tLineTime ? *tLineTime : CurrentLocalTime();
}

qint64 LineInstant()
{
    if (tLineInstant)
        return *tLineInstant;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

CLineTimeScope::CLineTimeScope(std::optional<QTime> time, std::optional<qint64> instant)
    : m_previous(tLineTime), m_previousInstant(tLineInstant)
{
    tLineTime = time;
    tLineInstant = instant;
}

CLineTimeScope::~CLineTimeScope()
{
    tLineTime = m_previous;
    tLineInstant = m_previousInstant;
}
