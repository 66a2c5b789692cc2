/*
 * Puts a test's callbacks where the program asks the user something. Construction installs the
 * object and keeps the one it replaced, which destruction puts back, so nested objects must go in
 * reverse order of creation. The overrides look at their callback at the moment of the call: a set
 * one gets part of the request and its result goes back as the user's answer, an empty one lets
 * the call through to GtkDialogs with all its arguments. A test may therefore set, change or clear
 * callbacks between calls.
 */
#pragma once
// The dialogs a test answers in place of a person. While one lives it is the program's
// (InstallDialogs); what a test leaves unscripted is GTK's real box, which a test may answer
// from outside.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/dialogs.h"

namespace pattario::testing {

class ScriptedDialogs : public GtkDialogs {
 public:
  ScriptedDialogs() : m_replaced(InstallDialogs(this)) {}
  ~ScriptedDialogs() override { InstallDialogs(m_replaced); }
  // What is installed is this object's address; a copy would not be the installed one, yet its
  // destructor would still put the replaced dialogs back.
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Every message box: the default error message, error and information boxes.
  std::function<ErrorAnswer(BoxKind kind, const std::string& text)> box;
  // Yes/No and Yes/No/Cancel questions, whatever their buttons say.
  std::function<Answer(const std::string& text)> question;
  std::function<std::size_t(const std::string& text, const std::vector<std::string>& buttons)> among;
  std::function<std::optional<std::string>(const std::string& prompt)> askValue;
  std::function<bool(const std::string& question)> confirmDelete;
  std::function<ConflictChoice(const std::string& text)> conflict;
  std::function<void(const TextComparison& texts)> comparison;
  // The tender file choosers: gets the chooser's title.
  std::function<std::optional<std::string>(const std::string& title)> tender;
  std::function<std::optional<SaveChoice>(const SaveRequest& request)> save;
  std::function<std::optional<std::string>(const std::string& currentName)> plainSave;
  // A window's own dialogs, run modally: the font and colour dialogs, any other.
  std::function<int(Gtk::FontSelectionDialog& dialog)> fontDialog;
  std::function<int(Gtk::ColorSelectionDialog& dialog)> colorDialog;
  std::function<int(Gtk::Dialog& dialog)> modal;
  std::function<std::optional<PrintDialog::Choice>(Gtk::Window* parent)> printer;

  ErrorAnswer Box(BoxKind kind, Gtk::Window* parent, const std::string& text) override {
    return box ? box(kind, text) : GtkDialogs::Box(kind, parent, text);
  }
  Answer Ask(Gtk::Window* parent, const std::string& text, const QuestionButtons& buttons,
             Answer defaultAnswer) override {
    // The buttons and the default are not passed on, so the callback can return an Answer the
    // question has no button for.
    return question ? question(text) : GtkDialogs::Ask(parent, text, buttons, defaultAnswer);
  }
  std::size_t AskAmong(Gtk::Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                       std::size_t defaultAnswer, std::size_t escapeAnswer) override {
    // The default and escape answers reach only the real box; a test that is about them leaves
    // `among` unset.
    return among ? among(text, buttons) : GtkDialogs::AskAmong(parent, text, buttons, defaultAnswer, escapeAnswer);
  }
  std::optional<std::string> AskValue(Gtk::Window* parent, const std::string& title,
                                      const std::string& prompt) override {
    return askValue ? askValue(prompt) : GtkDialogs::AskValue(parent, title, prompt);
  }
  bool ConfirmDelete(Gtk::Window* parent, const std::string& text) override {
    return confirmDelete ? confirmDelete(text) : GtkDialogs::ConfirmDelete(parent, text);
  }
  ConflictChoice AskAboutConflict(Gtk::Window* parent, const std::string& text,
                                  const std::string& detail) override {
    return conflict ? conflict(text) : GtkDialogs::AskAboutConflict(parent, text, detail);
  }
  void ShowComparison(Gtk::Window* parent, const TextComparison& texts) override {
    // Returning here keeps the real comparison from opening after the scripted one.
    if (comparison) return comparison(texts);
    GtkDialogs::ShowComparison(parent, texts);
  }
  std::optional<std::string> ChooseTender(Gtk::Window* parent, TenderAction action, const std::string& title,
                                          const std::string& startFile) override {
    return tender ? tender(title) : GtkDialogs::ChooseTender(parent, action, title, startFile);
  }
  std::optional<SaveChoice> ChooseSave(const SaveRequest& request) override {
    return save ? save(request) : GtkDialogs::ChooseSave(request);
  }
  std::optional<std::string> ChoosePlainSave(Gtk::Window& parent, const std::string& currentName) override {
    return plainSave ? plainSave(currentName) : GtkDialogs::ChoosePlainSave(parent, currentName);
  }
  int RunModal(Gtk::Dialog& dialog) override {
    // The specific callbacks come before `modal`. A font dialog with no `fontDialog` set fails
    // this test and the colour one, then goes to `modal` if that is set, and to the real dialog
    // otherwise.
    if (auto* font = dynamic_cast<Gtk::FontSelectionDialog*>(&dialog); font && fontDialog) return fontDialog(*font);
    if (auto* colour = dynamic_cast<Gtk::ColorSelectionDialog*>(&dialog); colour && colorDialog)
      return colorDialog(*colour);
    return modal ? modal(dialog) : GtkDialogs::RunModal(dialog);
  }
  std::optional<PrintDialog::Choice> ChoosePrinter(Gtk::Window* parent, int currentPage) override {
    return printer ? printer(parent) : GtkDialogs::ChoosePrinter(parent, currentPage);
  }

 private:
  // Borrowed, not owned: it must outlive this object, whose destructor installs it again.
  Dialogs* m_replaced;
};

}  // namespace pattario::testing
