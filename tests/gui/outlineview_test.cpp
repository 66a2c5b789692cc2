// The outline band's rows when the outline is read again after the records changed: the rows
// patched in place are the rows a fresh band makes of the same outline (captions, marks,
// tooltips, chapters, where each article is), and only the rows that differ are touched.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "outline/outline.h"
#include "platform/data/table.h"
#include "platform/gtk/outlineview.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"

namespace pattario::testing {
namespace {

// Three chapters of four articles; number 6 twice, article 11 without a title.
std::vector<ArticleRow> Articles() {
  std::vector<ArticleRow> rows;
  for (int n = 1; n <= 12; ++n) {
    const int chapter = (n - 1) / 4 + 1;
    rows.push_back({n == 7 ? 6 : n, n == 11 ? "" : "Articolo " + std::to_string(n), "",
                    "{\\rtf1 testo " + std::to_string(n) + "\\par}", chapter,
                    "Capitolo " + std::to_string(chapter)});
  }
  return rows;
}

// Every row of a model, depth first: its path, its columns as text, whether it has a mark.
std::vector<std::string> Dump(OutlineView& view) {
  std::vector<std::string> lines;
  const Glib::RefPtr<Gtk::TreeModel> model = view.Tree.get_model();
  std::function<void(const Gtk::TreeModel::Children&)> walk =
      [&](const Gtk::TreeModel::Children& rows) {
        for (const Gtk::TreeRow& row : rows) {
          std::string line = model->get_path(row).to_string();
          for (int column = 0; column < model->get_n_columns(); ++column) {
            if (model->get_column_type(column) == GDK_TYPE_PIXBUF) {
              Glib::RefPtr<Gdk::Pixbuf> picture;
              row.get_value(column, picture);
              line += picture ? " | mark" : " | -";
            } else {
              gchar* text = nullptr;
              gtk_tree_model_get(model->gobj(), const_cast<GtkTreeIter*>(row.gobj()), column,
                                 &text, -1);
              line += text ? " | " + std::string(text) : " | (null)";
              g_free(text);
            }
          }
          lines.push_back(line);
          walk(row.children());
        }
      };
  walk(model->children());
  for (std::size_t article : view.ShownArticles())
    lines.push_back("article " + std::to_string(article) + " at " +
                    view.PathOf(article).to_string() + ": " + view.RowText(article));
  return lines;
}

struct Band {
  Gtk::Window window;
  OutlineView view;
  Band() {
    window.add(view);
    window.show_all();
  }
};

void Settle() {
  while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

TEST(OutlineViewTest, RowsPatchedAfterAPostADeleteAndAnInsertAreTheRowsOfAFreshBand) {
  TempArticleDb db(Articles());
  ArticleStore store(db.Path());
  Table& table = store.ZTable1;
  Band patched;
  patched.view.SetOutline(ReadOutline(store.ZConnection1, table));
  Settle();

  int inserted = 0, deleted = 0, changed = 0;
  const Glib::RefPtr<Gtk::TreeModel> model = patched.view.Tree.get_model();
  model->signal_row_inserted().connect(
      [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++inserted; });
  model->signal_row_deleted().connect([&](const Gtk::TreeModel::Path&) { ++deleted; });
  model->signal_row_changed().connect(
      [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++changed; });

  // Each change as the navigator makes it, on the record of the given number; then the rows
  // inserted, deleted and changed at most (a row written counts once per column set): an
  // article moved into another chapter's run splits it, so its row and the run's end go, and
  // come back under two new chapter rows.
  struct Case {
    std::string what;
    int recNo;
    std::function<void(Table&)> change;
    int inserted, deleted, changed;
  };
  const auto set = [](const char* field, const std::string& text) {
    return [=](Table& t) {
      t.Edit();
      t.FieldByName(field).SetAsString(text);
      t.Post();
    };
  };
  const std::vector<Case> cases = {
      {"a title emptied", 2, set("DesArti", ""), 0, 0, 2},
      {"the repeated number mended", 7, set("NumArti", "7"), 0, 0, 4},
      {"an article renumbered to the end, its chapter resumed there", 3, set("NumArti", "20"),
       2, 1, 3},
      {"a delete in the middle of a chapter", 5, [](Table& t) { t.Delete(); }, 0, 1, 0},
      {"an article moved to another chapter",
       9,
       [](Table& t) {
         t.Edit();
         t.FieldByName("NumCap").SetAsString("1");
         t.FieldByName("DesCap").SetAsString("Capitolo 1");
         t.Post();
       },
       4, 2, 7},
      {"an insert in the first chapter",
       1,
       [](Table& t) {
         t.Insert();
         t.FieldByName("NumArti").SetAsString("4");
         t.FieldByName("DesArti").SetAsString("Inserito");
         t.FieldByName("NumCap").SetAsString("1");
         t.FieldByName("DesCap").SetAsString("Capitolo 1");
         t.Post();
       },
       1, 0, 4},
  };
  for (const Case& c : cases) {
    inserted = deleted = changed = 0;
    table.MoveTo(c.recNo);
    c.change(table);
    const Outline outline = ReadOutline(store.ZConnection1, table);
    patched.view.SetOutline(outline);
    Settle();
    Band fresh;
    fresh.view.SetOutline(outline);
    EXPECT_EQ(Dump(patched.view), Dump(fresh.view)) << c.what;
    EXPECT_EQ(patched.view.Tree.get_model(), model) << c.what << ": the rows were made anew";
    EXPECT_LE(inserted, c.inserted) << c.what;
    EXPECT_LE(deleted, c.deleted) << c.what;
    EXPECT_LE(changed, c.changed) << c.what;
    EXPECT_GT(inserted + deleted + changed, 0) << c.what;
  }
}

// Many readings in a row, each a few random posts, deletes, inserts and moves away from the
// last (now and then most of the rows changed at once): the patched rows stay the rows of a
// fresh band.
TEST(OutlineViewTest, RandomChangesPatchToTheRowsOfAFreshBand) {
  struct Article {
    std::int64_t rowId;
    int number;
    std::string title;
    int chapter;
  };
  std::mt19937 random(25);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<Article> articles;
  std::int64_t nextRowId = 1;
  for (int n = 1; n <= 60; ++n)
    articles.push_back({nextRowId++, n, "Articolo " + std::to_string(n), (n - 1) / 8 + 1});
  const auto outlineOf = [&] {
    OutlineBuilder builder;
    int recNo = 0;
    for (const Article& a : articles)
      builder.Add(++recNo, a.rowId, Value(std::int64_t{a.number}),
                  a.title.empty() ? Value() : Value(a.title), Value(std::int64_t{a.chapter}),
                  Value("Capitolo " + std::to_string(a.chapter)));
    return builder.Finish({});
  };
  Band patched;
  patched.view.SetOutline(outlineOf());
  for (int round = 0; round < 60; ++round) {
    const int edits = round % 15 == 14 ? 50 : 1 + below(3);
    for (int e = 0; e < edits; ++e) {
      const auto at = static_cast<std::size_t>(below(static_cast<int>(articles.size())));
      switch (below(5)) {
        case 0:
          if (articles.size() > 1) articles.erase(articles.begin() + static_cast<long>(at));
          break;
        case 1:
          articles.insert(articles.begin() + static_cast<long>(at),
                          {nextRowId++, below(80), "Nuovo", 1 + below(9)});
          break;
        case 2:
          articles[at].title = below(3) == 0 ? "" : "Titolo " + std::to_string(below(1000));
          break;
        case 3:
          articles[at].chapter = 1 + below(9);
          break;
        default:  // a renumbering that moves the article elsewhere
          Article moved = articles[at];
          articles.erase(articles.begin() + static_cast<long>(at));
          moved.number = below(80);
          articles.insert(
              articles.begin() + below(static_cast<int>(articles.size()) + 1), moved);
      }
    }
    const Outline outline = outlineOf();
    patched.view.SetOutline(outline);
    Settle();
    Band fresh;
    fresh.view.SetOutline(outline);
    ASSERT_EQ(Dump(patched.view), Dump(fresh.view)) << "round " << round;
  }
}

}  // namespace
}  // namespace pattario::testing
