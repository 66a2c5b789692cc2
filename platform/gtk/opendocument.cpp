#include "platform/gtk/opendocument.h"

#include <glibmm.h>

namespace pattario {

const std::vector<std::vector<std::string>>& DesktopOpeners() {
  static const std::vector<std::vector<std::string>> openers = {
      {"xdg-open"}, {"kfmclient", "exec"}, {"gnome-open"}};
  return openers;
}

bool OpenDocument(const std::string& fileName) {
  for (const std::vector<std::string>& opener : DesktopOpeners()) {
    if (Glib::find_program_in_path(opener.front()).empty()) continue;
    std::vector<std::string> argv = opener;
    argv.push_back(fileName);
    try {
      // GLib reaps the opener itself; the program keeps no link to it.
      Glib::spawn_async("", argv, Glib::SPAWN_SEARCH_PATH);
      return true;
    } catch (const Glib::SpawnError&) {
      // Found but not startable: the next opener may do.
    }
  }
  return false;
}

}  // namespace pattario
