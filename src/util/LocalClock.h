#pragma once

#include <QTime>

#include <optional>

// The local time of day, to the millisecond. The time zone is looked up once
// a second: a line stamp must not cost a read of the zone file.
QTime CurrentLocalTime();

// The time a new line is stamped with, on screen and in the log: the time
// the server gave the line being handled, else now.
QTime LineTime();

// While it lives, LineTime gives the time it was made with (none: now).
class CLineTimeScope
{
public:
    explicit CLineTimeScope(std::optional<QTime> time);
    ~CLineTimeScope();
    CLineTimeScope(const CLineTimeScope&) = delete;
    CLineTimeScope& operator=(const CLineTimeScope&) = delete;

private:
    std::optional<QTime> m_previous;
};
