/*
 * Stands in for the user in tests: Ask logs its arguments and takes the oldest scripted answer,
 * and the test then checks the log and the count of answers left.
 */
#pragma once

#include "IPrompt.h"

#include <QString>

#include <deque>
#include <initializer_list>
#include <vector>

struct SPromptQuestion {
    QString text;
    QString caption;
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;

    bool operator==(const SPromptQuestion&) const = default;
};

// Answers questions from a script and records every question asked. When
// the script has run out, a Yes/No question is answered No.
class CScriptedPrompt : public IPrompt
{
public:
    CScriptedPrompt(std::initializer_list<PromptAnswer> answers = {}) : m_answers(answers) {}

    void AddAnswer(PromptAnswer answer) { m_answers.push_back(answer); }

    PromptAnswer Ask(const QString& text, const QString& caption, PromptButtons buttons,
                     PromptIcon icon) override
    {
        // Recorded before an answer is chosen, so questions asked after the script ran out are
        // logged too.
        m_questions.push_back({text, caption, buttons, icon});
        if (m_answers.empty())
            return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
        // The answer is not matched against buttons: with Yes first in the script, even an Ok
        // question gets Yes.
        const PromptAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    const std::vector<SPromptQuestion>& Questions() const { return m_questions; }
    // Zero means the script is used up, though later questions may have had default answers.
    int AnswersLeft() const { return static_cast<int>(m_answers.size()); }

private:
    std::deque<PromptAnswer> m_answers;
    std::vector<SPromptQuestion> m_questions;
};
