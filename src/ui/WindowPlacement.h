#pragma once

#include <QList>
#include <QRect>

// A screen area (device-independent pixels) roomy enough for the desktop
// form of the windows; smaller ones get the handheld form.
bool IsDesktopArea(const QRect& available);

// The rectangle of the four kept numbers, which a hand edit may have made
// anything: bounded far outside any screen, so no sum with them overflows.
QRect KeptWindowRect(int left, int top, int width, int height);

// Where the main window opens: the rectangle kept from the last run when
// enough of it lies on one of the screens' available areas, moved and
// shrunk into that screen; otherwise the first-start size on home, the
// available area of the screen the user is looking at. A kept rectangle
// of no width means none was kept.
QRect RestoredWindowGeometry(const QRect& saved, const QList<QRect>& screens, const QRect& home);

// The member list's width in a channel window windowWidth wide: the kept
// width, widened to nickWidth (what a common nick needs) as far as 40 % of
// the window allows, never outside the window. kept is any int /set took.
int MemberListWidth(int kept, int nickWidth, int windowWidth);

// How much wider than the handheld template the Options pages are laid out
// on a screen whose available area is available: on a desktop, enough for
// a field of fieldWidth pixels to show a text needing textWidth, as long as
// a page of pageWidth pixels stays within most of the screen; elsewhere 1,
// the handheld form.
double OptionsWidthScale(const QRect& available, int pageWidth, int fieldWidth, int textWidth);
