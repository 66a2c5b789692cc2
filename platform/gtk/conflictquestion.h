#pragma once
// The question asked when a post meets an article changed or deleted by another program since
// it was opened, and the side-by-side view of both versions that "Confronta" shows.
#include <string>

namespace Gtk {
class Window;
}

namespace pattario {

enum class ConflictChoice { Overwrite, Reload, Compare, Keep };

// A modal box over parent with "Sovrascrivi", "Ricarica (le mie modifiche vanno negli appunti e
// in un file di recupero)" and "Confronta"; `text` is the question, `detail` what the answers
// do. Enter answers Compare, the one that changes nothing; Escape and the close box answer Keep.
ConflictChoice AskAboutConflict(Gtk::Window* parent, const std::string& text, const std::string& detail);

// Two plain texts side by side, each under its title, in a modal box closed with "Chiudi".
struct TextComparison {
  std::string leftTitle;
  std::string leftText;
  std::string rightTitle;
  std::string rightText;
};
void ShowComparison(Gtk::Window* parent, const TextComparison& texts);

}  // namespace pattario
