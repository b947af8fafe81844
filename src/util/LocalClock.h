#pragma once

#include <QTime>

// The local time of day, to the millisecond. The time zone is looked up once
// a second: a line stamp must not cost a read of the zone file.
QTime CurrentLocalTime();
