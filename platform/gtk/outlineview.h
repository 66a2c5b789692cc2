#pragma once
// The outline band: "Cerca negli articoli" over the document's chapters and their articles.
// It shows an Outline (outline/outline.h) whole, or narrowed to the articles a search found,
// each with its snippet, and tells its owner what the user asks for: a search, after a pause
// in the typing, and an article, when its row is selected by a click, by the keys of the list,
// or by Down/Up and Enter in the entry. Rows the owner selects (SelectArticle) say nothing.
//
// Marked articles and chapters carry a warning symbol; their row's tooltip gives the notes.
#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outline/outline.h"
#include "outline/search.h"

namespace pattario {

class OutlineView : public Gtk::VBox {
 public:
  OutlineView();

  // The search waits this long after the last keystroke.
  static constexpr unsigned kSearchDelayMs = 200;

  // The rows of every chapter with its articles, kept for ShowWholeOutline, so that emptying
  // the search costs no refill. When the outline is read again (after a post, a delete, a
  // refresh) only the rows that differ are inserted, removed or rewritten; the rows are made
  // anew only the first time or when most of them changed. Shown at once when the whole
  // outline is what the view shows.
  void SetOutline(const Outline& outline);
  void ShowWholeOutline();
  // The chapters of the hits with the articles hit, each with its snippet: the first
  // kHitsListed of them, then a row that counts the others (a query found in every article
  // of a large document would otherwise hold the window for a fifth of a second and more).
  static constexpr std::size_t kHitsListed = 200;
  void ShowHits(const Outline& outline, const std::vector<SearchHit>& hits);

  // Selects the article's row and scrolls to it without telling the owner; nothing is selected
  // when the article is not shown or there is none.
  void SelectArticle(std::optional<std::size_t> article);
  std::optional<std::size_t> SelectedArticle() const;
  // The articles shown, top to bottom (indexes into Outline::Articles).
  const std::vector<std::size_t>& ShownArticles() const { return m_shown->articles; }
  // Where the article's row is in Tree's model; an empty path when it is not shown.
  Gtk::TreeModel::Path PathOf(std::size_t article) const;
  // The row of an article as shown: caption, then snippet on a line of its own when there is
  // one; and its tooltip ("" when unmarked).
  std::string RowText(std::size_t article) const;
  std::string RowTooltip(std::size_t article) const;

  // A line under the outline saying why it may be out of date ("" removes it); the whole text
  // is in its tooltip.
  void SetNotice(const std::string& text);
  std::string Notice() const {
    return NoticeLabel.get_visible() ? NoticeLabel.get_text().raw() : "";
  }

  // Focuses the entry with its text selected (Ctrl+F).
  void FocusSearch();
  // The search the entry asks for now, without waiting for the pause (Enter).
  void SearchNow();
  Glib::ustring Query() const { return SearchEntry.get_text(); }

  sigc::signal<void, std::string>& SignalSearch() { return m_search; }
  sigc::signal<void, std::size_t>& SignalArticleChosen() { return m_articleChosen; }

  Gtk::Label SearchLabel{"Cerca negli articoli", Gtk::ALIGN_LEFT, Gtk::ALIGN_CENTER};
  Gtk::Entry SearchEntry;
  Gtk::ScrolledWindow Scroller;
  Gtk::TreeView Tree;
  Gtk::Label NoticeLabel;

 private:
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(markup);
      add(mark);
      add(tooltip);
      add(plainText);
      add(notes);
    }
    Gtk::TreeModelColumn<Glib::ustring> markup;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> mark;
    Gtk::TreeModelColumn<Glib::ustring> tooltip;  // markup, as the view's tooltips take it
    Gtk::TreeModelColumn<Glib::ustring> plainText;
    Gtk::TreeModelColumn<Glib::ustring> notes;  // the tooltip as text
  };

  // Where an article's row is: its chapter's row among the top rows, and its place under it.
  struct RowPlace {
    int chapterRow = -1;  // -1 when not shown
    int place = 0;
  };
  // The rows of a model, and where each article's row is in it. A row holds no article index:
  // the index comes from the row's place, so rows need no rewriting when articles before them
  // come or go.
  struct Rows {
    Glib::RefPtr<Gtk::TreeStore> store;
    std::vector<std::size_t> articles;    // top to bottom
    std::vector<RowPlace> places;         // by article
    std::vector<std::size_t> groupSizes;  // the articles under each chapter's row
    std::vector<std::size_t> groupFirst;  // where each chapter's articles start in `articles`
  };
  // What the whole outline's rows show, row by row, to tell the rows that changed from the
  // others when the outline is read again.
  struct ShownChapter {
    std::string caption;
    ChapterMarks marks = 0;
    std::size_t first = 0;  // its articles: a run of m_wholeArticles
    std::size_t count = 0;
    std::size_t hash = 0;  // of all the above and its articles, to tell unequal chapters fast
  };
  struct ShownArticle {
    std::int64_t rowId = 0;
    std::string caption;
    ArticleMarks marks = 0;
  };
  // Rows for the given articles (record order), with their snippets when given.
  void Fill(Rows& rows, const Outline& outline, const std::vector<std::size_t>& articles,
            const std::vector<const std::string*>& snippets, std::size_t leftOut = 0);
  // Sets the articles of `rows`, top to bottom, and where each one's row is: a chapter's row
  // over each run of articles of one chapter.
  static void Index(Rows& rows, const Outline& outline, std::vector<std::size_t> articles);
  // Brings the whole outline's rows to `outline` by inserting, removing and rewriting only the
  // rows that differ (an article is known by its rowid); false when the rows were never made or
  // the readings differ too much to be worth patching, and are to be made anew.
  bool UpdateWhole(const Outline& outline);
  // A chapter of the whole outline whose rows are kept: its row and its articles' rows brought
  // to `now`.
  void UpdateChapter(GtkTreeIter* chapterRow, const ShownChapter& was, const ShownChapter& now,
                     const std::vector<ShownArticle>& nowArticles, const Outline& outline);
  // A chapter's row with its articles' rows, inserted before `before` (at the end when null).
  void InsertChapter(GtkTreeIter* before, const ShownChapter& chapter, const Outline& outline);
  static void ReadShown(const Outline& outline, std::vector<ShownChapter>& chapters,
                        std::vector<ShownArticle>& articles);
  // Writes a row of `store` in one go; a row that was marked and no longer is (`hadNotes`)
  // loses its mark and tooltip.
  void WriteRow(GtkTreeStore* store, GtkTreeIter* row, const Glib::ustring& markup,
                const std::string& plainText, const std::string& notes, bool hadNotes);
  void WriteChapterRow(GtkTreeStore* store, GtkTreeIter* row, const OutlineChapter& chapter,
                       bool hadNotes);
  void WriteArticleRow(GtkTreeStore* store, GtkTreeIter* row, const OutlineArticle& article,
                       const std::string* snippet, bool hadNotes);
  // The article a row of the shown model stands for; none on a chapter's row or the count's.
  std::optional<std::size_t> ArticleAt(const Gtk::TreeModel::Path& path) const;
  void Show(Rows& rows);
  // Gives the rows to the tree view, every chapter open.
  void Attach(Rows& rows);
  Gtk::TreeModel::iterator RowOf(std::size_t article) const;
  void OnQueryChanged();
  bool OnSearchPause();
  bool OnEntryKey(GdkEventKey* event);
  void OnSelectionChanged();
  // Moves the selection to the article shown `step` rows of articles away from the selected
  // one (the first or the last when none is selected); the owner hears of it.
  void StepArticle(int step);
  Glib::RefPtr<Gdk::Pixbuf> MarkPicture();

  Columns m_columns;
  Rows m_whole;  // the whole outline
  std::vector<ShownChapter> m_wholeChapters;  // what m_whole's rows show
  std::vector<ShownArticle> m_wholeArticles;
  bool m_wholeMade = false;
  Rows m_found;  // the articles a search found
  Rows* m_shown = &m_whole;
  Gtk::TreeViewColumn m_column;
  Gtk::CellRendererPixbuf m_markCell;
  Gtk::CellRendererText m_textCell;
  Glib::RefPtr<Gdk::Pixbuf> m_markPicture;
  sigc::connection m_searchPause;
  bool m_quiet = false;  // the selection changes by the owner's hand or a refill
  sigc::signal<void, std::string> m_search;
  sigc::signal<void, std::size_t> m_articleChosen;
};

}  // namespace pattario
