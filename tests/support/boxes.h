#pragma once
// Answers the program's real modal boxes with keys, as a person at the keyboard would: the box
// is found once it shows, from the loop it runs.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gui.h"

namespace pattario::testing {

// The visible message box of the program, if any.
inline GtkWidget* ShownMessageBox() {
  GtkWidget* box = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      box = GTK_WIDGET(item->data);
  g_list_free(all);
  return box;
}

// The box's text, as the user reads it.
inline std::string BoxText(GtkWidget* box) {
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// Escape, as its binding answers it.
inline void PressEscape(GtkWidget* box) { gtk_bindings_activate(GTK_OBJECT(box), GDK_Escape, GdkModifierType(0)); }
// Alt and the underlined letter of a button.
inline void PressMnemonic(GtkWidget* box, guint letter) {
  gtk_window_mnemonic_activate(GTK_WINDOW(box), letter, GDK_MOD1_MASK);
}
// Enter: the box's default button.
inline void PressEnter(GtkWidget* box) { gtk_window_activate_default(GTK_WINDOW(box)); }

// Answers every box that shows while the returned connection lives: `answer` is given the box
// and how many boxes came before it, and is called again until the box goes (a key may come
// before the window manager has given the box the focus). Each box's text is recorded once into
// `texts`, when given.
inline sigc::connection AnswerBoxes(std::function<void(GtkWidget* box, std::size_t index)> answer,
                                    std::vector<std::string>* texts = nullptr) {
  auto seen = std::make_shared<std::size_t>(0);
  return Glib::signal_timeout().connect(
      [answer = std::move(answer), texts, seen] {
        GtkWidget* box = ShownMessageBox();
        if (!box || !gtk_widget_get_mapped(box)) return true;
        static const GQuark kIndex = g_quark_from_static_string("pattario-test-box-index");
        if (!g_object_get_qdata(G_OBJECT(box), kIndex)) {
          g_object_set_qdata(G_OBJECT(box), kIndex, GSIZE_TO_POINTER(++*seen));
          if (texts) texts->push_back(BoxText(box));
        }
        answer(box, GPOINTER_TO_SIZE(g_object_get_qdata(G_OBJECT(box), kIndex)) - 1);
        return true;
      },
      30);
}

// The same answer for every box.
inline sigc::connection AnswerBoxes(std::function<void(GtkWidget* box)> answer,
                                    std::vector<std::string>* texts = nullptr) {
  return AnswerBoxes([answer = std::move(answer)](GtkWidget* box, std::size_t) { answer(box); }, texts);
}

// Disconnects when it goes, also when an assertion ends the test early.
struct ScopedConnection {
  sigc::connection connection;
  ~ScopedConnection() { connection.disconnect(); }
};

}  // namespace pattario::testing
