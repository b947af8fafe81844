#include "CInputLine.h"

#include "CChannelBar.h"

#include <QKeyEvent>

CInputLine::CInputLine(QWidget* parent) : QLineEdit(parent) {}

void CInputLine::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl sends a line that begins with "/" as a message.
        EnterLine(event->modifiers().testFlag(Qt::ControlModifier));
        event->accept();
        return;
    case Qt::Key_Back:
        // A handheld's Back key edits here instead of leaving the program.
        backspace();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void CInputLine::EnterLine(bool asPlainText)
{
    const QString line = text().trimmed();
    if (!line.isEmpty() && theChannelBar)
        theChannelBar->ExecuteCommand(line, asPlainText);
    clear();
}
