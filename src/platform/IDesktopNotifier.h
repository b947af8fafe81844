#pragma once

#include <QString>

// Shows a short message on the desktop, outside the program's window.
class IDesktopNotifier
{
public:
    virtual ~IDesktopNotifier() = default;

    // Messages of one group (a chat window's name) replace each other
    // instead of piling up. Never blocks; does nothing when the desktop
    // cannot show it.
    virtual void Notify(const QString& group, const QString& title, const QString& body) = 0;
};
