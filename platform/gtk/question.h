#pragma once
// Questions the program asks before it drops or keeps the user's work: a modal box with
// "Sì" and "No" (and "Annulla" where the user may step back), over the window it concerns.
#include <functional>
#include <string>

namespace Gtk {
class Window;
}

namespace pattario {

enum class Answer { Yes, No, Cancel };

// Escape and the close box answer Cancel where the box has it, else No. Enter gives
// defaultAnswer.
Answer AskYesNoCancel(Gtk::Window* parent, const std::string& text, Answer defaultAnswer);
Answer AskYesNo(Gtk::Window* parent, const std::string& text, Answer defaultAnswer);

// A three-way question whose buttons say what they do ("Salva…", "Non salvare", "Annulla"):
// the first button answers Yes, the second No, the third Cancel, as above.
struct ChoiceLabels {
  std::string Yes;
  std::string No;
  std::string Cancel = "_Annulla";
};
Answer AskChoice(Gtk::Window* parent, const std::string& text, const ChoiceLabels& labels,
                 Answer defaultAnswer);

// Tests answer without a person; an empty hook restores the real box.
using QuestionHook = std::function<Answer(const std::string& text)>;
void SetQuestionHook(QuestionHook hook);

}  // namespace pattario
