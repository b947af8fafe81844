#pragma once

#include <QTime>

#include <optional>

// The local time of day, to the millisecond. The time zone is looked up once
// a second: a line stamp must not cost a read of the zone file.
QTime CurrentLocalTime();

// The time a new line is stamped with, on screen and in the log: the time
// the server gave the line being handled, else now.
QTime LineTime();

// The same moment in milliseconds since the epoch, for what compares lines
// across days and devices.
qint64 LineInstant();

// While it lives, LineTime gives the time it was made with (none: now), and
// LineInstant the instant (none: now).
class CLineTimeScope
{
public:
    explicit CLineTimeScope(std::optional<QTime> time, std::optional<qint64> instant = {});
    ~CLineTimeScope();
    CLineTimeScope(const CLineTimeScope&) = delete;
    CLineTimeScope& operator=(const CLineTimeScope&) = delete;

private:
    std::optional<QTime> m_previous;
    std::optional<qint64> m_previousInstant;
};
