#pragma once
// Every modal box, question and chooser the program shows goes through one Dialogs. The
// program runs GTK's (GtkDialogs, the default); a test installs its own in place of a person
// (tests/support/scripteddialogs.h). The functions the windows call (AskYesNo, ShowErrorBox,
// RunSaveDialog, PrintDialog::Execute…) ask the installed one.
#include <gtkmm.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/conflictquestion.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/printdialog.h"
#include "platform/gtk/question.h"
#include "platform/gtk/savedialog.h"

namespace pattario {

enum class BoxKind { DefaultError, Error, Info };

// A question's buttons: Yes, No and, when `WithCancel`, Cancel, with their labels.
struct QuestionButtons {
  ChoiceLabels Labels;
  bool WithCancel = true;
};

enum class TenderAction { Open, Write };

// What a save dialog offers: its title, the name it proposes, the formats it lists.
struct SaveRequest {
  Gtk::Window* Parent = nullptr;
  std::string Title;
  std::string ProposedName;
  std::vector<FileFormat> Formats;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A box with one message: the default error message (OK carries on, Cancel ends the
  // program), a plain error or an information. The answer matters only for the first.
  virtual ErrorAnswer Box(BoxKind kind, Gtk::Window* parent, const std::string& text) = 0;
  virtual Answer Ask(Gtk::Window* parent, const std::string& text, const QuestionButtons& buttons,
                     Answer defaultAnswer) = 0;
  virtual std::size_t AskAmong(Gtk::Window* parent, const std::string& text,
                               const std::vector<std::string>& buttons, std::size_t defaultAnswer,
                               std::size_t escapeAnswer) = 0;
  virtual std::optional<std::string> AskValue(Gtk::Window* parent, const std::string& title,
                                              const std::string& prompt) = 0;
  // The navigator's "Delete record?": true when confirmed.
  virtual bool ConfirmDelete(Gtk::Window* parent, const std::string& question) = 0;
  virtual ConflictChoice AskAboutConflict(Gtk::Window* parent, const std::string& text,
                                          const std::string& detail) = 0;
  virtual void ShowComparison(Gtk::Window* parent, const TextComparison& texts) = 0;
  virtual std::optional<std::string> ChooseTender(Gtk::Window* parent, TenderAction action,
                                                  const std::string& title,
                                                  const std::string& startFile) = 0;
  virtual std::optional<SaveChoice> ChooseSave(const SaveRequest& request) = 0;
  // The editor windows' plain "Salva con nome".
  virtual std::optional<std::string> ChoosePlainSave(Gtk::Window& parent, const std::string& currentName) = 0;
  // A window's own dialog, preset by the window (the font and colour dialogs, the document
  // properties): run modally, answering its response.
  virtual int RunModal(Gtk::Dialog& dialog) = 0;
  virtual std::optional<PrintDialog::Choice> ChoosePrinter(Gtk::Window* parent, int currentPage) = 0;
};

// GTK's boxes and choosers; each is defined beside the functions that ask it.
class GtkDialogs : public Dialogs {
 public:
  ErrorAnswer Box(BoxKind kind, Gtk::Window* parent, const std::string& text) override;
  Answer Ask(Gtk::Window* parent, const std::string& text, const QuestionButtons& buttons,
             Answer defaultAnswer) override;
  std::size_t AskAmong(Gtk::Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                       std::size_t defaultAnswer, std::size_t escapeAnswer) override;
  std::optional<std::string> AskValue(Gtk::Window* parent, const std::string& title,
                                      const std::string& prompt) override;
  bool ConfirmDelete(Gtk::Window* parent, const std::string& question) override;
  ConflictChoice AskAboutConflict(Gtk::Window* parent, const std::string& text,
                                  const std::string& detail) override;
  void ShowComparison(Gtk::Window* parent, const TextComparison& texts) override;
  std::optional<std::string> ChooseTender(Gtk::Window* parent, TenderAction action, const std::string& title,
                                          const std::string& startFile) override;
  std::optional<SaveChoice> ChooseSave(const SaveRequest& request) override;
  std::optional<std::string> ChoosePlainSave(Gtk::Window& parent, const std::string& currentName) override;
  int RunModal(Gtk::Dialog& dialog) override;
  std::optional<PrintDialog::Choice> ChoosePrinter(Gtk::Window* parent, int currentPage) override;
};

// The dialogs in use: the installed ones, else GTK's.
Dialogs& ProgramDialogs();

// Installs `dialogs` (not owned; it must outlive its use) and answers the ones it replaces;
// nullptr goes back to GTK's.
Dialogs* InstallDialogs(Dialogs* dialogs);

}  // namespace pattario
