#pragma once

#include <QRect>

// Where the main window opens when no size was kept from before, on a
// screen whose available area (device-independent pixels) is available:
// the handheld form on a small screen, a comfortable share of a desktop
// otherwise; always wholly inside available.
QRect FirstWindowGeometry(const QRect& available);
