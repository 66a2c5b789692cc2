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

  // The rows of every chapter with its articles, kept for ShowWholeOutline: made again only
  // when the outline changed, so that emptying the search costs no refill. Shown at once when
  // the whole outline is what the view shows.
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
      add(article);
      add(plainText);
      add(notes);
    }
    Gtk::TreeModelColumn<Glib::ustring> markup;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> mark;
    Gtk::TreeModelColumn<Glib::ustring> tooltip;  // markup, as the view's tooltips take it
    Gtk::TreeModelColumn<int> article;            // -1 on a chapter's row
    Gtk::TreeModelColumn<Glib::ustring> plainText;
    Gtk::TreeModelColumn<Glib::ustring> notes;  // the tooltip as text
  };

  // Where an article's row is: its chapter's row among the top rows, and its place under it.
  struct RowPlace {
    int chapterRow = -1;  // -1 when not shown
    int place = 0;
  };
  // The rows of a model, and where each article's row is in it.
  struct Rows {
    Glib::RefPtr<Gtk::TreeStore> store;
    std::vector<std::size_t> articles;  // top to bottom
    std::vector<RowPlace> places;       // by article
    std::vector<std::size_t> groupSizes;  // the articles under each chapter's row
  };
  // Rows for the given articles (record order), with their snippets when given.
  void Fill(Rows& rows, const Outline& outline, const std::vector<std::size_t>& articles,
            const std::vector<const std::string*>& snippets, std::size_t leftOut = 0);
  // Rewrites only the rows of the whole outline whose text or marks changed, when `outline`
  // has the chapters and articles the rows have; false when its shape differs.
  bool UpdateWholeInPlace(const Outline& outline);
  // Writes a row of `store` in one go; a row already written (not `fresh`) is written only when
  // its text or its notes differ, and loses its mark when the notes are gone.
  void WriteRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                const Glib::ustring& markup, const std::string& plainText, int article,
                const std::string& notes, bool fresh);
  void WriteChapterRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                       const OutlineChapter& chapter, bool fresh);
  void WriteArticleRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                       const OutlineArticle& article, std::size_t index,
                       const std::string* snippet, bool fresh);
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
