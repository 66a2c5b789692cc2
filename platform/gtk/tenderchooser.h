#pragma once
// GTK's file choosers for tender files (*.sdb). Both start in the folder last used for a
// tender in this run, else in the folder of `startFile`.
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace pattario {

// Chooses a tender file to open: "Capitolati (*.sdb)" and "Tutti i file".
std::optional<std::string> ChooseTenderToOpen(Gtk::Window* parent, const std::string& title,
                                              const std::string& startFile);

// Chooses the name of a tender file to write: ".sdb" is added to a name without it, and an
// existing file is replaced only when the user says so.
std::optional<std::string> ChooseTenderToWrite(Gtk::Window* parent, const std::string& title,
                                               const std::string& startFile);

}  // namespace pattario
