#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>

// Once the next popup menu runs its loop: its item labels go to labels, the
// item at choice is triggered and the menu is closed.
inline void ChooseFromNextMenu(int choice, QStringList& labels)
{
    QTimer::singleShot(0, [&labels, choice] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                labels << action->text();
            menu->actions().at(choice)->trigger();
            menu->close();
        }
    });
}
