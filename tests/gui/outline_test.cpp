// The main window's outline band: the rows and their marks, a click on an article (the editor's
// text stored first, as the navigator does), the search as the user types, Enter and Down/Up
// from the entry, Ctrl+F and Ctrl+G, and the outline following the navigator.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/askvalue.h"
#include "tests/support/dblock.h"
#include "tests/support/mainwindow_fixture.h"

namespace pattario::testing {
namespace {

// Four articles in two chapters; number 2 twice. Only the second one says "città" in the text
// the editor shows (testomemo), after 12 characters.
std::vector<ArticleRow> Articles() {
  return {
      {1, "Definizioni", Rtf("testo uno"), Rtf("memo uno"), 1, "Generalit\xc3\xa0"},
      {2, "Oggetto", Rtf("testo due"), Rtf("Opere nella citt\\'e0 di Pisa"), 1,
       "Generalit\xc3\xa0"},
      {2, "Ripetuto", Rtf("testo bis"), Rtf("memo bis"), 1, "Generalit\xc3\xa0"},
      {3, "Ammontare", Rtf("testo tre"), Rtf("memo tre"), 2, "Prezzi"},
  };
}

class OutlineTest : public MainWindowTest {
 public:
  void OpenArticles() {
    Open(Articles());
    ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 4; }));
  }
  void TearDown() override {
    dialogs.askValue = nullptr;
    MainWindowTest::TearDown();
  }
  OutlineView& View() { return window->ArticleOutline; }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (std::size_t article : View().ShownArticles()) rows.push_back(View().RowText(article));
    return rows;
  }
  std::vector<std::string> ChapterRows() {
    std::vector<std::string> rows;
    for (const Gtk::TreeRow& row : View().Tree.get_model()->children()) {
      Glib::ustring markup;
      row.get_value(0, markup);
      rows.push_back(markup);
    }
    return rows;
  }
  // As a click on the row does: the view's cursor and selection go there.
  void ClickArticle(std::size_t article) {
    const Gtk::TreeModel::Path path = View().PathOf(article);
    ASSERT_FALSE(path.empty()) << "article " << article << " is not shown";
    View().Tree.set_cursor(path);
    RunPendingEvents();
  }
  // A key as the keyboard gives it to the window, which hands it to the focused widget.
  void Key(guint keyval, GdkModifierType modifiers = GdkModifierType(0)) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    gtk_main_do_event(event);
    gdk_event_free(event);
    RunPendingEvents();
  }
  std::string EditorSelection() {
    const Glib::ustring text = window->RichMemo1.Text();
    return text.substr(window->RichMemo1.SelStart(), window->RichMemo1.SelLength());
  }
  std::string StoredTestomemo(std::int64_t rowId) {
    SQLite::Database file(db->Path(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file, "SELECT testomemo FROM pattcga WHERE rowid = ?");
    query.bind(1, rowId);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
  }
};

TEST_F(OutlineTest, RowsGroupTheArticlesByChapterInRecordOrderAndMarkTheRepeatedNumber) {
  OpenArticles();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Art. 1  Definizioni", "Art. 2  Oggetto",
                                              "Art. 2  Ripetuto", "Art. 3  Ammontare"}));
  EXPECT_EQ(ChapterRows(), (std::vector<std::string>{"<b>Cap. 1  Generalit\xc3\xa0</b>",
                                                     "<b>Cap. 2  Prezzi</b>"}));
  const std::vector<std::string> tooltips = {"", "Numero di articolo ripetuto",
                                             "Numero di articolo ripetuto", ""};
  for (std::size_t article = 0; article < tooltips.size(); ++article)
    EXPECT_EQ(View().RowTooltip(article), tooltips[article]) << article;
  // The window opens on the last article: its row is the selected one.
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(3));
  EXPECT_EQ(window->ZTable1.RecNo(), 4);
}

TEST_F(OutlineTest, ClickingAnArticleStoresTheModifiedEditorInThePreviousRecordThenShowsIt) {
  OpenArticles();
  const std::int64_t left = window->ZTable1.CurrentRowId();
  TypeAtEnd(window->RichMemo1, " aggiunto");
  ClickArticle(0);
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_EQ(Plain(window->RichMemo1), "memo uno");
  EXPECT_FALSE(window->RichMemo1.Modified());
  EXPECT_NE(StoredTestomemo(left).find("memo tre aggiunto"), std::string::npos)
      << StoredTestomemo(left);
  EXPECT_EQ(db->Column(3, "DesArti"), "Ammontare");
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(0));
  EXPECT_TRUE(errors.empty());
}

// The record being edited takes a new number: stored on leaving, it moves, and the positions
// the outline was read with no longer hold. The click still reaches the article clicked.
TEST_F(OutlineTest, AClickAfterAChangeThatMovesTheRecordsStillReachesTheArticleClicked) {
  OpenArticles();
  Press(nbEdit);
  window->DBEdit3.set_text("0");
  ClickArticle(1);
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_EQ(window->ZTable1.FieldByName("DesArti").AsString(), "Oggetto");
  EXPECT_EQ(window->ZTable1.RecNo(), 3);
  EXPECT_EQ(db->Column(0, "DesArti"), "Ammontare");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Art. 0  Ammontare", "Art. 1  Definizioni",
                                              "Art. 2  Oggetto", "Art. 2  Ripetuto"}));
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(2));
  EXPECT_EQ(Plain(window->RichMemo1), "Opere nella citt\xc3\xa0 di Pisa");
  EXPECT_TRUE(errors.empty());
}

TEST_F(OutlineTest, SearchNarrowsAfterThePauseAndEnterGoesToTheMatchSelectedInTheEditor) {
  OpenArticles();
  View().SearchEntry.set_text("CITTA");
  // No keystroke waits for the search: it runs once the typing rests.
  EXPECT_EQ(View().ShownArticles().size(), 4u);
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 1; }));
  EXPECT_EQ(View().ShownArticles(), std::vector<std::size_t>{1});
  EXPECT_EQ(Rows(), std::vector<std::string>{"Art. 2  Oggetto\nOpere nella citt\xc3\xa0 di Pisa"});
  EXPECT_EQ(ChapterRows(), std::vector<std::string>{"<b>Cap. 1  Generalit\xc3\xa0</b>"});

  View().SearchEntry.activate();
  RunPendingEvents();
  EXPECT_EQ(window->ZTable1.RecNo(), 2);
  EXPECT_EQ(Plain(window->RichMemo1), "Opere nella citt\xc3\xa0 di Pisa");
  EXPECT_EQ(window->RichMemo1.SelStart(), 12);
  EXPECT_EQ(EditorSelection(), "citt\xc3\xa0");
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(1));

  // Nothing found, then the empty search: the whole outline again.
  View().SearchEntry.set_text("zzz");
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().empty(); }));
  View().SearchEntry.set_text("");
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 4; }));
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(1));
  EXPECT_TRUE(errors.empty());
}

TEST_F(OutlineTest, EnterRunsAPendingSearchAtOnce) {
  OpenArticles();
  View().SearchEntry.set_text("pisa");
  View().SearchEntry.activate();
  EXPECT_EQ(View().ShownArticles(), std::vector<std::size_t>{1});
  EXPECT_EQ(window->ZTable1.RecNo(), 2);
  EXPECT_EQ(EditorSelection(), "Pisa");
}

TEST_F(OutlineTest, DownAndUpFromTheEntryWalkTheListedArticles) {
  OpenArticles();
  window->ArticleOutline.FocusSearch();
  View().SearchEntry.set_text("memo");  // three of the four texts
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 3; }));
  EXPECT_EQ(View().ShownArticles(), (std::vector<std::size_t>{0, 2, 3}));
  ASSERT_EQ(window->get_focus(), &View().SearchEntry);
  struct Step {
    guint key;
    int recNo;
  };
  // From the current article (the last), up to the first listed and down again; at either
  // end the key does nothing.
  for (const Step& step : {Step{GDK_Up, 3}, Step{GDK_Up, 1}, Step{GDK_Up, 1}, Step{GDK_Down, 3},
                           Step{GDK_Down, 4}, Step{GDK_Down, 4}}) {
    Key(step.key);
    EXPECT_EQ(window->ZTable1.RecNo(), step.recNo);
    EXPECT_EQ(EditorSelection(), "memo") << step.recNo;
    EXPECT_EQ(window->get_focus(), &View().SearchEntry);
  }
}

TEST_F(OutlineTest, CtrlFFocusesTheSearchWithItsTextSelected) {
  OpenArticles();
  View().SearchEntry.set_text("prezzi");
  window->RichMemo1.View().grab_focus();
  Key(GDK_f, GDK_CONTROL_MASK);
  EXPECT_EQ(window->get_focus(), &View().SearchEntry);
  int start = -1, end = -1;
  EXPECT_TRUE(View().SearchEntry.get_selection_bounds(start, end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);
}

TEST_F(OutlineTest, CtrlGGoesToTheFirstArticleOfTheNumberOrSaysThereIsNone) {
  OpenArticles();
  struct Case {
    std::optional<std::string> answer;
    int recNo;  // where the record set is afterwards
    std::string message;
  };
  const Case cases[] = {
      {"2", 2, ""},
      {" 1 ", 1, ""},
      {"7", 1, "Nessun articolo ha il numero 7."},
      {"tre", 1,
       "\xc2\xab"
       "tre\xc2\xbb non \xc3\xa8 un numero di articolo."},
      {"3", 4, ""},
      {std::nullopt, 4, ""},
      {"", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("(annullato)"));
    std::vector<std::string> prompts;
    dialogs.askValue = [&](const std::string& prompt) {
      prompts.push_back(prompt);
      return c.answer;
    };
    errors.clear();
    Key(GDK_g, GDK_CONTROL_MASK);
    EXPECT_EQ(prompts, std::vector<std::string>{"Numero dell'articolo:"});
    EXPECT_EQ(window->ZTable1.RecNo(), c.recNo);
    EXPECT_EQ(errors,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(c.recNo - 1));
  }
}

TEST_F(OutlineTest, TheSelectionFollowsTheNavigatorAndTheOutlineFollowsAPost) {
  OpenArticles();
  Press(nbFirst);
  ASSERT_TRUE(RunUntil([&] { return View().SelectedArticle() == std::optional<std::size_t>(0); }));
  Press(nbNext);
  ASSERT_TRUE(RunUntil([&] { return View().SelectedArticle() == std::optional<std::size_t>(1); }));
  EXPECT_EQ(window->ZTable1.RecNo(), 2);

  // Article 2 becomes 9: after the post it moves to the end, in a chapter row of its own.
  Press(nbEdit);
  window->DBEdit3.set_text("9");
  Press(nbPost);
  ASSERT_TRUE(RunUntil([&] { return Rows().back() == "Art. 9  Oggetto"; }));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Art. 1  Definizioni", "Art. 2  Ripetuto",
                                              "Art. 3  Ammontare", "Art. 9  Oggetto"}));
  EXPECT_EQ(View().RowTooltip(1), "");  // no longer repeated
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(3));
  EXPECT_EQ(ChapterRows().size(), 3u);
}

// A post that leaves the chapters and their articles in place rewrites the rows it changed
// and no other: a title emptied gains its mark, a title given back loses it with its tooltip.
TEST_F(OutlineTest, APostThatMovesNoArticleRewritesOnlyItsRow) {
  OpenArticles();
  std::vector<std::string> changed;
  int insertedOrDeleted = 0;
  const Glib::RefPtr<Gtk::TreeModel> model = View().Tree.get_model();
  model->signal_row_changed().connect(
      [&](const Gtk::TreeModel::Path& path, const Gtk::TreeModel::iterator&) {
        changed.push_back(path.to_string());
      });
  model->signal_row_inserted().connect(
      [&](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&) { ++insertedOrDeleted; });
  model->signal_row_deleted().connect([&](const Gtk::TreeModel::Path&) { ++insertedOrDeleted; });

  struct Case {
    std::string title;
    std::string row;
    std::string tooltip;
  };
  for (const Case& c : {Case{"", "Art. 3", "Titolo vuoto"},
                        Case{"Importi", "Art. 3  Importi", ""}}) {
    changed.clear();
    Press(nbEdit);
    window->DBEdit2.set_text(c.title);
    Press(nbPost);
    ASSERT_TRUE(RunUntil([&] { return Rows().back() == c.row; })) << c.row;
    RunPendingEvents();
    EXPECT_EQ(View().RowTooltip(3), c.tooltip) << c.row;
    EXPECT_FALSE(changed.empty()) << c.row;
    EXPECT_TRUE(std::all_of(changed.begin(), changed.end(),
                            [](const std::string& path) { return path == "1:0"; }))
        << c.row << ": " << changed.size() << " rows changed, the first " << changed.front();
  }
  EXPECT_EQ(insertedOrDeleted, 0);
  EXPECT_EQ(View().Tree.get_model(), model);
  // No tooltip at all on the row that lost its mark, as on a row never marked.
  gchar* tooltip = nullptr;
  gtk_tree_model_get(model->gobj(), const_cast<GtkTreeIter*>(model->get_iter("1:0").gobj()),
                     View().Tree.get_tooltip_column(), &tooltip, -1);
  EXPECT_EQ(tooltip, nullptr);
  g_free(tooltip);
}

TEST_F(OutlineTest, TheOutlineIsReadAgainAfterADeleteAndARefresh) {
  OpenArticles();
  dialogs.confirmDelete = [](const std::string&) { return true; };
  Press(nbFirst);
  Press(nbDelete);
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 3; }));
  EXPECT_EQ(Rows().front(), "Art. 2  Oggetto");
  EXPECT_EQ(View().SelectedArticle(), std::optional<std::size_t>(0));

  // Another program adds an article; the navigator's refresh shows it.
  db->Exec(
      "INSERT INTO pattcga (NumArti, DesArti, NumCap, DesCap) VALUES (4, 'Nuovo', 2, 'Prezzi')");
  Press(nbRefresh);
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 4; }));
  EXPECT_EQ(Rows().back(), "Art. 4  Nuovo");
  EXPECT_TRUE(errors.empty());
}

TEST_F(OutlineTest, ASearchFoundInManyArticlesListsTheFirstOnesAndCountsTheOthers) {
  const std::size_t listed = OutlineView::kHitsListed;
  std::vector<ArticleRow> rows;
  for (int number = 1; number <= static_cast<int>(listed) + 3; ++number)
    rows.push_back({number, "Voce " + std::to_string(number), Rtf("t"), Rtf("Lavori in citt\\'e0"),
                    1, "Lavori"});
  Open(rows);
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == rows.size(); }));
  View().SearchEntry.set_text("citta");
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == listed; }));
  EXPECT_EQ(View().ShownArticles().front(), 0u);
  EXPECT_EQ(View().ShownArticles().back(), listed - 1);
  EXPECT_EQ(ChapterRows(),
            (std::vector<std::string>{"<b>Cap. 1  Lavori</b>",
                                      "<i>\u2026 e altri 3 articoli (precisare la ricerca)</i>"}));
  View().SearchEntry.set_text("voce 20");  // 20 and 200 to 203
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles().size() == 5; }));
  EXPECT_EQ(ChapterRows().size(), 1u);
}

// The command that met the lock says so; the outline, which no one asked for, says under it that
// it may be out of date, and is read again at the next move.
TEST_F(OutlineTest, AnOutlineThatCannotBeReadStaysAndSaysSoUntilTheNextMove) {
  OpenArticles();
  auto out = db->Dir() / "record.dat";
  dialogs.plainSave = [&](const std::string&) { return std::optional<std::string>(out.string()); };
  db->Exec("UPDATE pattcga SET DesArti = 'Cambiato' WHERE NumArti = 1");
  {
    ExclusiveLock lock(db->Path());
    Click(window->BitBtn4);
    ASSERT_TRUE(RunUntil([&] { return !View().Notice().empty(); }, std::chrono::seconds(20)));
  }
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(View().Notice().rfind("Sommario non aggiornato: ", 0), 0u) << View().Notice();
  EXPECT_EQ(Rows().front(), "Art. 1  Definizioni");
  Press(nbFirst);
  ASSERT_TRUE(RunUntil([&] { return View().Notice().empty(); }));
  EXPECT_EQ(Rows().front(), "Art. 1  Cambiato");
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(OutlineTest, ASearchAskedForDuringAWalkWaitsForItsEnd) {
  OpenArticles();
  const int recNo = window->ZTable1.RecNo();
  window->WalkArticles([&] {
    window->ZTable1.First();
    View().SearchEntry.set_text("citta");
    View().SearchNow();
    EXPECT_EQ(View().ShownArticles().size(), 4u);
    window->ZTable1.Last();
  });
  ASSERT_TRUE(RunUntil([&] { return View().ShownArticles() == std::vector<std::size_t>{1}; }));
  EXPECT_EQ(window->ZTable1.RecNo(), recNo);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace pattario::testing
