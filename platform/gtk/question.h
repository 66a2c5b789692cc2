#pragma once
// Questions the program asks before it drops or keeps the user's work: a modal box with
// "Sì" and "No" (and "Annulla" where the user may step back), over the window it concerns.
#include <cstddef>
#include <string>
#include <vector>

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

// A question with as many buttons as answers, in order: answers the index of the button
// pressed; Escape and the close box answer `escapeAnswer`, Enter `defaultAnswer`.
std::size_t AskAmong(Gtk::Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                     std::size_t defaultAnswer, std::size_t escapeAnswer);

}  // namespace pattario
