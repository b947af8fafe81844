/*
 * Holds the menu through a guarded pointer, which turns null if the menu dies during exec, so the
 * delete then does nothing.
 */
#include "PopupMenu.h"

#include <QMenu>
#include <QPointer>

void ExecPopupMenu(QMenu* menu, const QPoint& globalPos)
{
    const QPointer<QMenu> open = menu;
    open->exec(globalPos);
    delete open.data();
}
