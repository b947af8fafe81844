#pragma once

#include <QLineEdit>

// The one line the user types messages and commands into, whichever chat
// window is shown. Enter hands the line to the session.
class CInputLine : public QLineEdit
{
    Q_OBJECT

public:
    explicit CInputLine(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EnterLine(bool asPlainText);
};
