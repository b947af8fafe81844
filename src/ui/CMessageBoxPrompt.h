#pragma once

#include "IPrompt.h"

#include <QPointer>
#include <QWidget>

// The prompt as a modal message box over the given window.
class CMessageBoxPrompt : public IPrompt
{
public:
    explicit CMessageBoxPrompt(QWidget* parent = nullptr);

    PromptAnswer Ask(const QString& text, const QString& caption, PromptButtons buttons,
                     PromptIcon icon) override;

private:
    QPointer<QWidget> m_parent;
};
