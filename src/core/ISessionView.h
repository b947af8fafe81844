#pragma once

#include "ChatWindowKind.h"

#include <QString>

#include <memory>

class CChatWindow;
class CSession;

// What the sessions need of the user interface, which implements it: the
// widgets they show their lines in and what only the main window knows.
class ISessionView
{
public:
    virtual ~ISessionView() = default;

    // A new window of that network (none for Debug), placed in the client
    // area below the input line and hidden until it is shown.
    virtual std::unique_ptr<CChatWindow> CreateChatWindow(ChatWindowKind kind, const QString& name,
                                                          CSession* session) = 0;
    // The program's window is the active one: the user sees the shown window.
    virtual bool IsProgramActive() const = 0;
    // The user has half a line typed.
    virtual bool InputHoldsText() const = 0;
    // Something the buttons show changed.
    virtual void RepaintBar() = 0;
    virtual void SetMainWindowTitle(const QString& title) = 0;
    // Every chat window and then the client area at their present size, so
    // that changed sizes take effect at once.
    virtual void LayOutAgain() = 0;
    // A line's text as a window with colours shown draws it, every
    // formatting code gone.
    virtual QString ShownText(const QString& text) const = 0;
    // The check after registering, when CheckForUpdates is on.
    virtual void QuietUpdateCheck() = 0;
};
