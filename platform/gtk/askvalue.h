#pragma once
// A small modal box that asks the user for one value: a prompt, an entry, "OK" and "Annulla",
// over the window it concerns.
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace pattario {

// The text the user typed, or nothing when the box was cancelled (Annulla, Escape, the close
// box). Enter in the entry is OK.
std::optional<std::string> AskValue(Gtk::Window* parent, const std::string& title,
                                    const std::string& prompt);

}  // namespace pattario
