/*
 * Asks the user modal questions and turns the button pressed into an answer. The free functions
 * only choose labels and pass the question to ProgramDialogs(); the GtkDialogs methods here build
 * the GTK boxes. Each box maps its buttons to response ids, blocks in run(), and maps the id back,
 * with a fallback for a box closed without a button.
 */
#include "platform/gtk/question.h"

#include <gtkmm.h>

#include "platform/gtk/dialogs.h"
#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

// Cancel keeps its default label from ChoiceLabels, so the same constant serves questions with and
// without that button. The underscores mark the mnemonic letters.
const ChoiceLabels kYesNo{"_S\u00ec", "_No"};

}  // namespace

Answer GtkDialogs::Ask(Gtk::Window* parent, const std::string& text, const QuestionButtons& buttons,
                       Answer defaultAnswer) {
  const ChoiceLabels& labels = buttons.Labels;
  const bool withCancel = buttons.WithCancel;
  // Markup is off, so characters such as & and < in the text appear as they are. The box starts
  // without stock buttons because each question brings its own labels.
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  box.set_title(ApplicationTitle);
  if (parent) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  }
  box.add_button(labels.Yes, Gtk::RESPONSE_YES);
  box.add_button(labels.No, Gtk::RESPONSE_NO);
  if (withCancel) box.add_button(labels.Cancel, Gtk::RESPONSE_CANCEL);
  // The default has to be one of the buttons added above: in a box without Cancel, Answer::Cancel
  // matches no button.
  box.set_default_response(defaultAnswer == Answer::Yes  ? Gtk::RESPONSE_YES
                           : defaultAnswer == Answer::No ? Gtk::RESPONSE_NO
                                                         : Gtk::RESPONSE_CANCEL);
  switch (box.run()) {
    case Gtk::RESPONSE_YES: return Answer::Yes;
    case Gtk::RESPONSE_NO: return Answer::No;
    // Catches the Cancel button as well as Escape and the close box, so a two-button question
    // cannot return Cancel to a caller that does not expect it.
    default: return withCancel ? Answer::Cancel : Answer::No;
  }
}

Answer AskYesNoCancel(Gtk::Window* parent, const std::string& text, Answer defaultAnswer) {
  return ProgramDialogs().Ask(parent, text, {kYesNo, true}, defaultAnswer);
}

Answer AskYesNo(Gtk::Window* parent, const std::string& text, Answer defaultAnswer) {
  return ProgramDialogs().Ask(parent, text, {kYesNo, false}, defaultAnswer);
}

Answer AskChoice(Gtk::Window* parent, const std::string& text, const ChoiceLabels& labels,
                 Answer defaultAnswer) {
  return ProgramDialogs().Ask(parent, text, {labels, true}, defaultAnswer);
}

std::size_t AskAmong(Gtk::Window* parent, const std::string& text, const std::vector<std::string>& buttons,
                     std::size_t defaultAnswer, std::size_t escapeAnswer) {
  return ProgramDialogs().AskAmong(parent, text, buttons, defaultAnswer, escapeAnswer);
}

std::size_t GtkDialogs::AskAmong(Gtk::Window* parent, const std::string& text,
                                 const std::vector<std::string>& buttons, std::size_t defaultAnswer,
                                 std::size_t escapeAnswer) {
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
  box.set_title(ApplicationTitle);
  if (parent) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  }
  // The button's index is its response id. GTK's predefined responses are negative, so they cannot
  // be mistaken for an index.
  for (std::size_t i = 0; i < buttons.size(); ++i) box.add_button(buttons[i], static_cast<int>(i));
  box.set_default_response(static_cast<int>(defaultAnswer));
  const int response = box.run();
  // Closing the box gives a negative id, tested before the cast because it would otherwise become
  // a huge unsigned number. With three buttons, 0 to 2 are returned as they are. escapeAnswer is
  // passed back unchecked, so it may also be a value outside the buttons.
  if (response < 0 || static_cast<std::size_t>(response) >= buttons.size()) return escapeAnswer;
  return static_cast<std::size_t>(response);
}

}  // namespace pattario
