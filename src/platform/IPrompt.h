#pragma once

#include <QString>

enum class PromptButtons {
    Ok,
    YesNo,
};

enum class PromptIcon {
    None,
    Information,
    Warning,
    Question,
    Error,
};

enum class PromptAnswer {
    Ok,
    Yes,
    No,
};

// A modal question to the user. The few places that ask (the certificate
// question, the update check) take one of these, so tests can answer for the
// user. The text is always shown as plain text: it may come from the network.
class IPrompt
{
public:
    virtual ~IPrompt() = default;

    virtual PromptAnswer Ask(const QString& text, const QString& caption, PromptButtons buttons,
                             PromptIcon icon) = 0;
};
