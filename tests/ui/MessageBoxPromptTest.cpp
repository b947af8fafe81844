/*
 * Puts questions through real modal message boxes and checks what they show and which answer comes
 * back, then does the same for a prompt that answers from a script. Ask does not return until its
 * box is closed, so each message box test queues a timer first and acts from inside the box's own
 * event loop. What the box showed is copied out there and compared once Ask has returned.
 */
#include "CMessageBoxPrompt.h"
#include "ScriptedPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Copied from the box while it is up, since the checks run only after Ask has returned.
struct SShownBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Asks through a real message box; once it is up, records what it shows
// and answers with the given button (none: closes it with Escape).
PromptAnswer AskAndAnswer(PromptButtons buttons, PromptIcon icon, const QString& text,
                          QMessageBox::StandardButton answer, SShownBox* shown)
{
    // Being a named std::function lets the lambda hand itself to another timer. It captures locals
    // by reference, which holds because Ask keeps this frame alive until the box is answered.
    std::function<void()> answerWhenShown;
    answerWhenShown = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first tick, so look again in 10 ms.
        if (!box) {
            QTimer::singleShot(10, answerWhenShown);
            return;
        }
        *shown = {box->windowTitle(), box->text(), box->textFormat(), box->icon(),
                  box->standardButtons()};
        if (answer == QMessageBox::NoButton)
            box->reject();
        else
            box->button(answer)->click();
    };
    // Must be queued before Ask, which blocks: the timer fires inside the box's loop.
    QTimer::singleShot(0, answerWhenShown);
    CMessageBoxPrompt prompt;
    return prompt.Ask(text, u"Tarvo"_s, buttons, icon);
}

TEST(MessageBoxPrompt, ShowsTheQuestionAsPlainText)
{
    // Text from a server must not turn into markup or links.
    const QString text = u"<b>evil</b> <a href=\"file:///\">click</a>"_s;
    SShownBox shown;
    EXPECT_EQ(
        AskAndAnswer(PromptButtons::YesNo, PromptIcon::Question, text, QMessageBox::Yes, &shown),
        PromptAnswer::Yes);
    EXPECT_EQ(shown.title, u"Tarvo"_s);
    EXPECT_EQ(shown.text, text);
    // text() gives back the same string whatever the format, so this is the check that shows the
    // markup stays unrendered.
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_EQ(shown.icon, QMessageBox::Question);
    EXPECT_EQ(shown.buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST(MessageBoxPrompt, AnswersFollowTheButtons)
{
    struct SCase {
        PromptButtons buttons;
        QMessageBox::StandardButton click;
        PromptAnswer answer;
        QMessageBox::StandardButtons shownButtons;
    };
    // NoButton stands for closing the box: a YesNo question then counts as No, while an Ok box has
    // a single answer and still gives Ok.
    const SCase cases[] = {
        {PromptButtons::YesNo, QMessageBox::No, PromptAnswer::No,
         QMessageBox::Yes | QMessageBox::No},
        {PromptButtons::YesNo, QMessageBox::NoButton, PromptAnswer::No, // closed: never Yes
         QMessageBox::Yes | QMessageBox::No},
        {PromptButtons::Ok, QMessageBox::Ok, PromptAnswer::Ok, QMessageBox::Ok},
        {PromptButtons::Ok, QMessageBox::NoButton, PromptAnswer::Ok, QMessageBox::Ok},
    };
    for (const SCase& c : cases) {
        SShownBox shown;
        EXPECT_EQ(AskAndAnswer(c.buttons, PromptIcon::Warning, u"text"_s, c.click, &shown),
                  c.answer);
        EXPECT_EQ(shown.buttons, c.shownButtons);
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
    }
}

TEST(MessageBoxPrompt, WindowGoneWhileAskingCountsAsNo)
{
    for (const PromptButtons buttons : {PromptButtons::YesNo, PromptButtons::Ok}) {
        // On the heap, because the timer deletes it while Ask is still running.
        auto* window = new QWidget;
        window->show();
        bool boxWasUp = false;
        QTimer::singleShot(0, [&] {
            boxWasUp = QApplication::activeModalWidget() != nullptr;
            delete window;
        });
        CMessageBoxPrompt prompt(window);
        const PromptAnswer answer =
            prompt.Ask(u"Accept?"_s, u"Tarvo"_s, buttons, PromptIcon::Question);
        // Proves that the window went while the box was up, not before it appeared.
        EXPECT_TRUE(boxWasUp);
        EXPECT_EQ(answer, buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No);
    }
}

TEST(ScriptedPrompt, RecordsQuestionsAndAnswersFromItsScript)
{
    // The script holds one answer. The second question finds it used up and gets No; the Ok
    // question gets Ok.
    CScriptedPrompt prompt{PromptAnswer::Yes};
    IPrompt& asked = prompt;
    EXPECT_EQ(asked.Ask(u"a"_s, u"Tarvo SSL"_s, PromptButtons::YesNo, PromptIcon::Question),
              PromptAnswer::Yes);
    EXPECT_EQ(asked.Ask(u"b"_s, u"Tarvo"_s, PromptButtons::YesNo, PromptIcon::Question),
              PromptAnswer::No);
    EXPECT_EQ(asked.Ask(u"c"_s, u"Tarvo"_s, PromptButtons::Ok, PromptIcon::Information),
              PromptAnswer::Ok);
    EXPECT_EQ(prompt.Questions(),
              (std::vector<SPromptQuestion>{
                  {u"a"_s, u"Tarvo SSL"_s, PromptButtons::YesNo, PromptIcon::Question},
                  {u"b"_s, u"Tarvo"_s, PromptButtons::YesNo, PromptIcon::Question},
                  {u"c"_s, u"Tarvo"_s, PromptButtons::Ok, PromptIcon::Information}}));
}

} // namespace
