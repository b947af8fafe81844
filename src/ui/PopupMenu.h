#pragma once

#include <QPoint>

class QMenu;

// Opens menu at globalPos until it closes, then frees it. The menu belongs
// to a widget that a line handled inside the menu's own loop can destroy (a
// kick closes the channel window); the menu then went with that widget, and
// nothing of either is touched again.
void ExecPopupMenu(QMenu* menu, const QPoint& globalPos);
