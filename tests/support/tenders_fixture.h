#pragma once
// The program's tenders (Tenders: the main window and the tender it shows) for GUI tests: the
// configuration in a folder of the test's own, the dialogs scripted (boxes and questions
// recorded, the questions answered with `answer`, the tender chooser answering from `chosen`),
// and the menus' commands activated as a click would.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tenders.h"
#include "platform/gtk/question.h"
#include "tests/support/environment.h"
#include "tests/support/gui.h"
#include "tests/support/menus.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

class TendersFixture : public ::testing::Test {
 protected:
  explicit TendersFixture(const char* folder) : dir(folder) {
    environment.Set("XDG_CONFIG_HOME", (dir.Path() / "config").string());
    dialogs.box = [this](BoxKind, const std::string& text) {
      errors.push_back(text);
      return ErrorAnswer::Ok;
    };
    dialogs.question = [this](const std::string& text) {
      questions.push_back(text);
      return answer;
    };
    dialogs.tender = [this](const std::string& title) -> std::optional<std::string> {
      chooserTitles.push_back(title);
      if (chosen.empty()) return std::nullopt;
      std::string path = chosen.front();
      chosen.erase(chosen.begin());
      return path;
    };
  }
  ~TendersFixture() override {
    tenders.reset();
    RunPendingEvents();
    dialogs.tender = nullptr;
    dialogs.among = nullptr;
    dialogs.question = nullptr;
    dialogs.box = nullptr;
  }

  void Start(const std::string& path) {
    tenders = std::make_unique<Tenders>(path);
    ShowAndSettle(tenders->Main());
  }
  void Activate(const std::vector<std::string>& path) {
    Gtk::MenuItem* item = FindMenuItem(tenders->Main().MenuBar1, path);
    ASSERT_NE(item, nullptr) << path.back();
    item->activate();
    RunPendingEvents();
  }

  // The "Recenti" menu's items as it shows them when it opens (the list is read then).
  struct RecentItem {
    std::string text;
    bool sensitive = false;
    std::string tooltip;
  };
  std::vector<RecentItem> RecentItems() {
    std::vector<RecentItem> items;
    Gtk::MenuItem* recent = FindMenuItem(tenders->Main().MenuBar1, {"Capitolato", "Recenti"});
    if (!recent) return items;
    recent->get_parent()->show();
    for (Gtk::Widget* child : recent->get_submenu()->get_children()) {
      auto& item = dynamic_cast<Gtk::MenuItem&>(*child);
      items.push_back({ItemText(item), item.is_sensitive(), item.get_tooltip_text()});
    }
    recent->get_parent()->hide();
    return items;
  }

  ScriptedDialogs dialogs;  // declared first: it outlives the windows that ask it
  TempDir dir;
  ScopedEnvironment environment;
  std::unique_ptr<Tenders> tenders;
  std::vector<std::string> errors, questions, chooserTitles, chosen;
  Answer answer = Answer::Yes;
};

}  // namespace pattario::testing
