/*
 * Runs the file chooser for tender files and completes the name chosen for writing. The two free
 * functions go through ProgramDialogs(), while GtkDialogs::ChooseTender is the GTK dialog itself.
 * Opening and writing share one remembered folder.
 */
#include "platform/gtk/tenderchooser.h"

#include <gtkmm.h>

#include <filesystem>

#include "platform/data/connection.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/question.h"

namespace pattario {

namespace {

// Empty until a choice is accepted; a cancelled dialog leaves it alone.
std::string& LastFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::optional<std::string> GtkDialogs::ChooseTender(Gtk::Window* parent, TenderAction tenderAction,
                                                    const std::string& title, const std::string& startFile) {
  const Gtk::FileChooserAction action =
      tenderAction == TenderAction::Open ? Gtk::FILE_CHOOSER_ACTION_OPEN : Gtk::FILE_CHOOSER_ACTION_SAVE;
  Gtk::FileChooserDialog dialog(title, action);
  if (parent) dialog.set_transient_for(*parent);
  dialog.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
  dialog.add_button(action == Gtk::FILE_CHOOSER_ACTION_OPEN ? Gtk::Stock::OPEN : Gtk::Stock::SAVE,
                    Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  Gtk::FileFilter tenders;
  tenders.set_name("Capitolati (*.sdb)");
  // Patterns are case-sensitive, hence both spellings.
  tenders.add_pattern("*.sdb");
  tenders.add_pattern("*.SDB");
  dialog.add_filter(tenders);
  Gtk::FileFilter everything;
  everything.set_name("Tutti i file");
  everything.add_pattern("*");
  dialog.add_filter(everything);
  // A start file "/lavori/a.sdb" gives "/lavori"; a bare file name gives an empty folder, and the
  // chooser then keeps its own default.
  const std::string folder =
      !LastFolder().empty() ? LastFolder()
      : IsServerUri(startFile) ? std::string()  // a server's database lies in no folder
                               : std::filesystem::path(startFile).parent_path().string();
  if (!folder.empty()) dialog.set_current_folder(folder);
  if (action == Gtk::FILE_CHOOSER_ACTION_SAVE) {
    // Makes GTK ask before it accepts the name of an existing file, so ChooseTenderToWrite has to
    // ask only about a name it changes.
    dialog.set_do_overwrite_confirmation(true);
    dialog.set_current_name("capitolato.sdb");
  }
  if (dialog.run() != Gtk::RESPONSE_ACCEPT) return std::nullopt;
  std::string path = dialog.get_filename();
  LastFolder() = std::filesystem::path(path).parent_path().string();
  return path;
}

std::optional<std::string> ChooseTenderToOpen(Gtk::Window* parent, const std::string& title,
                                              const std::string& startFile) {
  return ProgramDialogs().ChooseTender(parent, TenderAction::Open, title, startFile);
}

std::optional<std::string> ChooseTenderToWrite(Gtk::Window* parent, const std::string& title,
                                               const std::string& startFile) {
  std::optional<std::string> path = ProgramDialogs().ChooseTender(parent, TenderAction::Write, title, startFile);
  // "casa" becomes "casa.sdb" and "casa.v2" becomes "casa.v2.sdb": another extension is kept as
  // part of the name.
  if (!path || std::filesystem::path(*path).extension() == ".sdb") return path;
  // The chooser asked about the name typed; the name completed is asked about here.
  *path += ".sdb";
  std::error_code error;
  // With an error_code a failed lookup does not throw; it counts as no such file, and no question
  // is asked.
  if (std::filesystem::exists(*path, error) &&
      AskYesNo(parent, "Il file \u00ab" + *path + "\u00bb esiste gi\u00e0. Sostituirlo?", Answer::No) != Answer::Yes)
    return std::nullopt;
  return path;
}

}  // namespace pattario
