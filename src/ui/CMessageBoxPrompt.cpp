#include "CMessageBoxPrompt.h"

#include <QMessageBox>
#include <QPointer>

namespace {

QMessageBox::Icon MessageBoxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

CMessageBoxPrompt::CMessageBoxPrompt(QWidget* parent) : m_parent(parent) {}

PromptAnswer CMessageBoxPrompt::Ask(const QString& text, const QString& caption,
                                    PromptButtons buttons, PromptIcon icon)
{
    // The window the box belongs to may go while the box is open (it then
    // takes the box with it), so the box is not on this stack and nothing of
    // it is read once it has gone.
    const QPointer<QMessageBox> box = new QMessageBox(m_parent);
    // Texts can come from a server: never let them be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(caption);
    box->setText(text);
    box->setIcon(MessageBoxIcon(icon));
    if (buttons == PromptButtons::Ok) {
        box->setStandardButtons(QMessageBox::Ok);
        box->exec();
        delete box.data();
        return PromptAnswer::Ok;
    }
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Yes accepts something (a certificate, a download): it takes a deliberate
    // choice, and closing the box any other way means No.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->exec();
    const bool yes = box && box->clickedButton() == box->button(QMessageBox::Yes);
    delete box.data();
    return yes ? PromptAnswer::Yes : PromptAnswer::No;
}
