#pragma once

#include <QByteArray>

#include <chrono>
#include <sys/types.h>

// Seconds from start until a top-level window of the process, at least
// minWidth x minHeight, shows something drawn on the display; negative when
// none did before the deadline. Watched from outside, the same way for any
// client: the window's pixels are read back until they hold more than the
// few colours of an empty or undrawn window.
double SecondsToFirstPaint(const QByteArray& display, pid_t pid,
                           std::chrono::steady_clock::time_point start,
                           std::chrono::steady_clock::time_point deadline, int minWidth,
                           int minHeight);
