#include "CMessageBoxPrompt.h"

#include <QMessageBox>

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
    QMessageBox box(m_parent);
    // Texts can come from a server: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(MessageBoxIcon(icon));
    if (buttons == PromptButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return PromptAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Yes accepts something (a certificate, a download): it takes a deliberate
    // choice, and closing the box any other way means No.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? PromptAnswer::Yes
                                                               : PromptAnswer::No;
}
