/*
 * Runs GTK file choosers for saving and works out which path and format a confirmed name stands
 * for. The free functions RunPlainSaveDialog and RunSaveDialog hand their arguments to the object
 * from ProgramDialogs(), while the GtkDialogs methods build and run the widgets. The name helpers
 * treat a format as an index into the caller's list, and ChooseSave applies them when it proposes
 * a name, when the filter changes and when the name is confirmed. A confirmed ChooseSave stores
 * its folder in a process-wide string, from which SaveStartFolder picks the next start; the plain
 * dialog neither reads nor writes it.
 */
#include "platform/gtk/savedialog.h"

#include <gtkmm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/gtk/dialogs.h"
#include "platform/gtk/question.h"

namespace pattario {

namespace {

// Remembered for the program's run only.
std::string& LastFolder() {
  // The static lives across calls and is handed out by reference, so ChooseSave can assign to it
  // through the call.
  static std::string folder;
  return folder;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  // Without this test the backward comparison would run past the front of a text shorter than the
  // ending.
  if (text.size() < end.size()) return false;
  return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
    // The casts matter because std::tolower is undefined for negative values, which bytes of UTF-8
    // names can be where char is signed.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The name in the dialog's name field, without its folder; empty when there is none.
std::string CurrentName(Gtk::FileChooserDialog& dialog) {
  const std::string path = dialog.get_filename();
  return path.empty() ? std::string() : BaseName(path);
}

}  // namespace

std::optional<std::size_t> FormatOfName(const std::string& name,
                                        const std::vector<FileFormat>& formats) {
  const std::string base = BaseName(name);
  // The first matching format wins, so where one extension ends another, the order of the list
  // decides.
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const std::string& extension = formats[i].Extension;
    // ".pdf" alone is a name, not an extension
    if (!extension.empty() && base.size() > extension.size() && EndsWithNoCase(base, extension))
      return i;
  }
  return std::nullopt;
}

std::string NameWithExtension(const std::string& name, const std::vector<FileFormat>& formats,
                              std::size_t format) {
  std::string stem = name;
  // The extension is the tail of the name, so cutting its length works with or without a folder in
  // front: "bozza.PDF" to ".rtf" keeps 9 - 4 = 5 characters and gives "bozza.rtf". An unknown
  // ending stays, so "v1.2" becomes "v1.2.rtf".
  if (std::optional<std::size_t> known = FormatOfName(name, formats))
    stem.resize(name.size() - formats[*known].Extension.size());
  // at() throws std::out_of_range for an index outside the list, so an empty list must not get
  // here.
  return stem + formats.at(format).Extension;
}

SaveChoice ResolveSaveName(const std::string& path, const std::vector<FileFormat>& formats,
                           std::size_t chosenFormat) {
  // A typed extension overrides the chosen filter and the path keeps its spelling: "a.PDF" stays
  // "a.PDF" even while another format is selected.
  if (std::optional<std::size_t> typed = FormatOfName(path, formats)) return {path, *typed};
  return {path + formats.at(chosenFormat).Extension, chosenFormat};
}

std::string DefaultSaveFolder(const std::string& home) {
  // "Documenti" is tried first and wins when both folders exist.
  for (const char* documents : {"Documenti", "Documents"}) {
    const std::string folder = Glib::build_filename(home, documents);
    if (Glib::file_test(folder, Glib::FILE_TEST_IS_DIR)) return folder;
  }
  return home;
}

std::string SaveStartFolder() {
  // The folder is tested again on each call, as it may have been removed since the last save.
  if (!LastFolder().empty() && Glib::file_test(LastFolder(), Glib::FILE_TEST_IS_DIR))
    return LastFolder();
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to GLib's own lookup.
  return DefaultSaveFolder(home && *home ? std::string(home) : Glib::get_home_dir());
}

std::optional<std::string> RunPlainSaveDialog(Gtk::Window& parent, const std::string& currentName) {
  return ProgramDialogs().ChoosePlainSave(parent, currentName);
}

std::optional<SaveChoice> RunSaveDialog(Gtk::Window* parent, const std::string& title,
                                        const std::string& proposedName,
                                        const std::vector<FileFormat>& formats) {
  return ProgramDialogs().ChooseSave({parent, title, proposedName, formats});
}

std::optional<std::string> GtkDialogs::ChoosePlainSave(Gtk::Window& parent, const std::string& currentName) {
  Gtk::FileChooserDialog dialog(parent, "Salva con nome", Gtk::FILE_CHOOSER_ACTION_SAVE);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
  dialog.set_do_overwrite_confirmation(false);
  if (!currentName.empty()) dialog.set_filename(currentName);
  if (dialog.run() != Gtk::RESPONSE_OK) return std::nullopt;
  return dialog.get_filename();
}

std::optional<SaveChoice> GtkDialogs::ChooseSave(const SaveRequest& request) {
  Gtk::Window* parent = request.Parent;
  const std::string& title = request.Title;
  const std::string& proposedName = request.ProposedName;
  const std::vector<FileFormat>& formats = request.Formats;
  std::unique_ptr<Gtk::FileChooserDialog> dialog =
      parent
          ? std::make_unique<Gtk::FileChooserDialog>(*parent, title, Gtk::FILE_CHOOSER_ACTION_SAVE)
          : std::make_unique<Gtk::FileChooserDialog>(title, Gtk::FILE_CHOOSER_ACTION_SAVE);
  dialog->add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog->add_button(Gtk::Stock::SAVE, Gtk::RESPONSE_OK);
  dialog->set_default_response(Gtk::RESPONSE_OK);
  // GTK's own question would be about the name as typed, not the one with its extension.
  dialog->set_do_overwrite_confirmation(false);
  dialog->set_current_folder(SaveStartFolder());

  // Filter i belongs to formats[i]; chosenFormat relies on this when it turns the dialog's filter
  // pointer back into an index, with 0 when none matches.
  std::vector<std::unique_ptr<Gtk::FileFilter>> filters;
  for (const FileFormat& format : formats) {
    filters.push_back(std::make_unique<Gtk::FileFilter>());
    filters.back()->set_name(format.Name + " (*" + format.Extension + ")");
    filters.back()->add_pattern("*" + format.Extension);
    // The upper-case pattern also lists names such as "A.PDF"; mixed case such as "A.Pdf" matches
    // neither pattern.
    filters.back()->add_pattern("*" + Upper(format.Extension));
    dialog->add_filter(*filters.back());
  }
  auto chosenFormat = [&]() -> std::size_t {
    const Gtk::FileFilter* chosen = dialog->get_filter();
    for (std::size_t i = 0; i < filters.size(); ++i)
      if (filters[i].get() == chosen) return i;
    return 0;
  };
  if (formats.empty()) {
    dialog->set_current_name(proposedName);
  } else {
    const std::size_t proposedFormat = FormatOfName(proposedName, formats).value_or(0);
    dialog->set_filter(*filters[proposedFormat]);
    dialog->set_current_name(NameWithExtension(proposedName, formats, proposedFormat));
    // Another format in the list: the name's extension follows it.
    dialog->property_filter().signal_changed().connect([&] {
      const std::string name = CurrentName(*dialog);
      if (name.empty()) return;
      const std::string renamed = NameWithExtension(name, formats, chosenFormat());
      if (renamed != name) dialog->set_current_name(renamed);
    });
  }

  // Each refused or empty name runs the same dialog again; a response other than OK leaves the
  // loop with no choice.
  while (dialog->run() == Gtk::RESPONSE_OK) {
    const std::string typed = dialog->get_filename();
    if (typed.empty()) continue;
    const SaveChoice choice =
        formats.empty() ? SaveChoice{typed, 0} : ResolveSaveName(typed, formats, chosenFormat());
    const std::string folder = Glib::path_get_dirname(choice.Path);
    // The test uses the resolved path, so typing "report" with ".pdf" chosen asks about
    // "report.pdf".
    if (Glib::file_test(choice.Path, Glib::FILE_TEST_EXISTS)) {
      const std::string question = "Il file \u00ab" + BaseName(choice.Path) +
                                   "\u00bb esiste gi\u00e0 nella cartella \u00ab" + folder +
                                   "\u00bb. Sostituirlo?";
      if (AskYesNo(dialog.get(), question, Answer::No) != Answer::Yes) {
        // Back to the dialog, showing the name that was meant.
        if (!formats.empty()) dialog->set_filter(*filters[choice.Format]);
        // Set after the filter, whose change handler may rename, so that this name is the one left
        // showing.
        dialog->set_current_name(BaseName(choice.Path));
        continue;
      }
    }
    // Reached only once a name is accepted, so cancelling leaves the remembered folder as it was.
    LastFolder() = folder;
    return choice;
  }
  return std::nullopt;
}

}  // namespace pattario
