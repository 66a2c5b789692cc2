#include "platform/gtk/outlineview.h"

#include <algorithm>

namespace pattario {

namespace {

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

OutlineView::OutlineView() : Gtk::VBox(false, 4) {
  set_border_width(6);
  SearchEntry.set_width_chars(8);  // the band may be narrow: the entry takes what it is given
  SearchEntry.set_tooltip_text(
      "Cerca nei titoli e nei testi degli articoli, senza badare a maiuscole e accenti (Ctrl+F). "
      "Invio va al primo articolo trovato, Gi\u00f9 e Su scorrono l'elenco; Ctrl+G va a un "
      "articolo dal suo numero.");
  m_whole.store = Gtk::TreeStore::create(m_columns);
  m_found.store = Gtk::TreeStore::create(m_columns);
  Tree.set_model(m_whole.store);
  Tree.set_headers_visible(false);
  Tree.set_enable_search(false);  // the entry above searches
  Tree.set_tooltip_column(m_columns.tooltip.index());
  m_column.pack_start(m_markCell, false);
  m_column.pack_start(m_textCell, true);
  m_column.add_attribute(m_markCell.property_pixbuf(), m_columns.mark);
  m_column.add_attribute(m_textCell.property_markup(), m_columns.markup);
  // Long titles end in "…" rather than widen the band.
  m_textCell.property_ellipsize() = Pango::ELLIPSIZE_END;
  // As wide as the band, whatever the rows hold: the view may then take one row's height for
  // all (Attach).
  m_column.set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  m_column.set_expand(true);
  int markWidth = 0, markHeight = 0;
  Gtk::IconSize::lookup(Gtk::ICON_SIZE_MENU, markWidth, markHeight);
  m_markCell.set_fixed_size(-1, markHeight + 2 * static_cast<int>(m_markCell.property_ypad()));
  Tree.append_column(m_column);
  Scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  Scroller.set_shadow_type(Gtk::SHADOW_IN);
  Scroller.add(Tree);
  pack_start(SearchLabel, false, false, 0);
  pack_start(SearchEntry, false, false, 0);
  pack_start(Scroller, true, true, 0);
  NoticeLabel.set_alignment(0.0, 0.5);
  NoticeLabel.set_ellipsize(Pango::ELLIPSIZE_END);  // never widens the band
  NoticeLabel.modify_fg(Gtk::STATE_NORMAL, Gdk::Color("#a00000"));
  NoticeLabel.set_no_show_all(true);
  pack_start(NoticeLabel, false, false, 0);

  SearchEntry.signal_changed().connect(sigc::mem_fun(*this, &OutlineView::OnQueryChanged));
  SearchEntry.signal_key_press_event().connect(sigc::mem_fun(*this, &OutlineView::OnEntryKey),
                                               false);
  SearchEntry.signal_activate().connect([this] {
    SearchNow();
    if (Query().empty() || ShownArticles().empty()) return;
    const std::size_t first = ShownArticles().front();
    SelectArticle(first);
    m_articleChosen.emit(first);
  });
  Tree.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &OutlineView::OnSelectionChanged));
  Tree.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        const int article = (*m_shown->store->get_iter(path))[m_columns.article];
        if (article >= 0) m_articleChosen.emit(static_cast<std::size_t>(article));
      });
}

Glib::RefPtr<Gdk::Pixbuf> OutlineView::MarkPicture() {
  if (!m_markPicture)
    m_markPicture = Tree.render_icon(Gtk::Stock::DIALOG_WARNING, Gtk::ICON_SIZE_MENU);
  return m_markPicture;
}

void OutlineView::WriteRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                           const Glib::ustring& markup, const std::string& plainText, int article,
                           const std::string& notes, bool fresh) {
  GtkTreeIter* iter = const_cast<GtkTreeIter*>(row.gobj());
  if (!fresh) {
    if (Glib::ustring((*row)[m_columns.plainText]).raw() == plainText &&
        Glib::ustring((*row)[m_columns.notes]).raw() == notes)
      return;
    if (notes.empty())  // no tooltip at all, as on a row never marked
      gtk_tree_store_set(store, iter, m_columns.mark.index(), nullptr, m_columns.tooltip.index(),
                         nullptr, m_columns.notes.index(), nullptr, -1);
  }
  gtk_tree_store_set(store, iter, m_columns.markup.index(), markup.c_str(),
                     m_columns.plainText.index(), plainText.c_str(), m_columns.article.index(),
                     article, -1);
  if (!notes.empty())
    gtk_tree_store_set(store, iter, m_columns.mark.index(), MarkPicture()->gobj(),
                       m_columns.tooltip.index(), Glib::Markup::escape_text(notes).c_str(),
                       m_columns.notes.index(), notes.c_str(), -1);
}

void OutlineView::WriteChapterRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                                  const OutlineChapter& chapter, bool fresh) {
  WriteRow(store, row, "<b>" + Glib::Markup::escape_text(chapter.Caption) + "</b>",
           chapter.Caption, -1, JoinedLines(ChapterMarkNotes(chapter.Marks)), fresh);
}

void OutlineView::WriteArticleRow(GtkTreeStore* store, const Gtk::TreeModel::iterator& row,
                                  const OutlineArticle& article, std::size_t index,
                                  const std::string* snippet, bool fresh) {
  Glib::ustring markup = Glib::Markup::escape_text(article.Caption);
  std::string plain = article.Caption;
  if (snippet && !snippet->empty()) {
    markup += "\n<span size=\"smaller\" foreground=\"#666666\">" +
              Glib::Markup::escape_text(*snippet) + "</span>";
    plain += "\n" + *snippet;
  }
  WriteRow(store, row, markup, plain, static_cast<int>(index),
           JoinedLines(ArticleMarkNotes(article.Marks)), fresh);
}

void OutlineView::SetOutline(const Outline& outline) {
  if (UpdateWholeInPlace(outline)) return;
  std::vector<std::size_t> articles(outline.Articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) articles[i] = i;
  Fill(m_whole, outline, articles, {});
}

bool OutlineView::UpdateWholeInPlace(const Outline& outline) {
  Rows& rows = m_whole;
  if (rows.articles.size() != outline.Articles.size() ||
      rows.groupSizes.size() != outline.Chapters.size())
    return false;
  for (std::size_t c = 0; c < outline.Chapters.size(); ++c)
    if (rows.groupSizes[c] != outline.Chapters[c].ArticleCount) return false;
  m_quiet = true;
  GtkTreeStore* store = rows.store->gobj();
  Gtk::TreeModel::iterator chapterRow = rows.store->children().begin();
  for (const OutlineChapter& chapter : outline.Chapters) {
    WriteChapterRow(store, chapterRow, chapter, false);
    Gtk::TreeModel::iterator articleRow = chapterRow->children().begin();
    for (std::size_t a = chapter.FirstArticle; a < chapter.FirstArticle + chapter.ArticleCount;
         ++a, ++articleRow)
      WriteArticleRow(store, articleRow, outline.Articles[a], a, nullptr, false);
    ++chapterRow;
  }
  m_quiet = false;
  return true;
}

void OutlineView::ShowWholeOutline() { Show(m_whole); }

void OutlineView::Show(Rows& rows) {
  if (m_shown == &rows) return;
  m_quiet = true;
  m_shown = &rows;
  Attach(rows);
  m_quiet = false;
}

void OutlineView::Attach(Rows& rows) {
  // The whole outline's rows are one line each, a marked one no taller (the mark's cell keeps
  // its height on every row): the view takes the first row's height for all instead of
  // measuring every row, which costs seconds over 100,000 rows. The hits' snippets are measured.
  Tree.set_fixed_height_mode(&rows == &m_whole);
  Tree.set_model(rows.store);
  Tree.expand_all();
}

void OutlineView::ShowHits(const Outline& outline, const std::vector<SearchHit>& hits) {
  std::vector<std::size_t> articles;
  std::vector<const std::string*> snippets;
  std::size_t leftOut = 0;
  for (const SearchHit& hit : hits) {
    if (hit.Article >= outline.Articles.size()) continue;
    if (articles.size() == kHitsListed) {
      ++leftOut;
      continue;
    }
    articles.push_back(hit.Article);
    snippets.push_back(&hit.Snippet);
  }
  Fill(m_found, outline, articles, snippets, leftOut);
  Show(m_found);
}

void OutlineView::Fill(Rows& rows, const Outline& outline, const std::vector<std::size_t>& articles,
                       const std::vector<const std::string*>& snippets, std::size_t leftOut) {
  const bool shown = m_shown == &rows;
  m_quiet = true;
  // Filled apart from the view: thousands of rows would otherwise each be laid out.
  if (shown) Tree.unset_model();
  const Glib::RefPtr<Gtk::TreeStore>& store = rows.store;
  store->clear();
  rows.articles = articles;
  rows.places.assign(outline.Articles.size(), {});
  // Runs of articles of one chapter, each under a row of that chapter.
  std::vector<std::size_t> groupStarts;
  rows.groupSizes.clear();
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (i == 0 || outline.Articles[articles[i]].Chapter != outline.Articles[articles[i - 1]].Chapter) {
      groupStarts.push_back(i);
      rows.groupSizes.push_back(0);
    }
    rows.places[articles[i]] = {static_cast<int>(groupStarts.size() - 1),
                                static_cast<int>(rows.groupSizes.back()++)};
  }
  // Built from the bottom up, each row put first: GTK 2's tree store finds a row's place by
  // walking the rows before it, so rows added at the end would cost the square of their number.
  GtkTreeStore* storeObject = store->gobj();
  if (leftOut > 0) {
    const std::string note = leftOut == 1 ? "\u2026 e un altro articolo (precisare la ricerca)"
                                          : "\u2026 e altri " + std::to_string(leftOut) +
                                                " articoli (precisare la ricerca)";
    WriteRow(storeObject, store->prepend(), "<i>" + Glib::Markup::escape_text(note) + "</i>",
             note, -1, "", true);
  }
  for (std::size_t group = groupStarts.size(); group-- > 0;) {
    const std::size_t first = groupStarts[group];
    const Gtk::TreeModel::iterator chapterRow = store->prepend();
    WriteChapterRow(storeObject, chapterRow,
                    outline.Chapters[outline.Articles[articles[first]].Chapter], true);
    for (std::size_t i = first + rows.groupSizes[group]; i-- > first;)
      WriteArticleRow(storeObject, store->prepend(chapterRow->children()),
                      outline.Articles[articles[i]], articles[i],
                      i < snippets.size() ? snippets[i] : nullptr, true);
  }
  if (shown) Attach(rows);
  m_quiet = false;
}

Gtk::TreeModel::iterator OutlineView::RowOf(std::size_t article) const {
  const Gtk::TreeModel::Path path = PathOf(article);
  return path.empty() ? Gtk::TreeModel::iterator() : m_shown->store->get_iter(path);
}

Gtk::TreeModel::Path OutlineView::PathOf(std::size_t article) const {
  if (article >= m_shown->places.size() || m_shown->places[article].chapterRow < 0)
    return Gtk::TreeModel::Path();
  Gtk::TreeModel::Path path;
  path.push_back(m_shown->places[article].chapterRow);
  path.push_back(m_shown->places[article].place);
  return path;
}

std::string OutlineView::RowText(std::size_t article) const {
  Gtk::TreeModel::iterator row = RowOf(article);
  return row ? Glib::ustring((*row)[m_columns.plainText]).raw() : std::string();
}

std::string OutlineView::RowTooltip(std::size_t article) const {
  Gtk::TreeModel::iterator row = RowOf(article);
  return row ? Glib::ustring((*row)[m_columns.notes]).raw() : std::string();
}

void OutlineView::SelectArticle(std::optional<std::size_t> article) {
  m_quiet = true;
  Gtk::TreeModel::iterator row = article ? RowOf(*article) : Gtk::TreeModel::iterator();
  if (row) {
    const Gtk::TreeModel::Path path = m_shown->store->get_path(row);
    Tree.set_cursor(path);
    Tree.scroll_to_row(path);
  } else {
    Tree.get_selection()->unselect_all();
  }
  m_quiet = false;
}

std::optional<std::size_t> OutlineView::SelectedArticle() const {
  Gtk::TreeModel::iterator row = const_cast<Gtk::TreeView&>(Tree).get_selection()->get_selected();
  if (!row) return std::nullopt;
  const int article = (*row)[m_columns.article];
  if (article < 0) return std::nullopt;
  return static_cast<std::size_t>(article);
}

void OutlineView::SetNotice(const std::string& text) {
  if (text.empty()) {
    NoticeLabel.hide();
    return;
  }
  NoticeLabel.set_text(text);
  NoticeLabel.set_tooltip_text(text);
  NoticeLabel.show();
}

void OutlineView::FocusSearch() {
  SearchEntry.grab_focus();
  SearchEntry.select_region(0, -1);
}

void OutlineView::SearchNow() {
  if (!m_searchPause.connected()) return;
  m_searchPause.disconnect();
  m_search.emit(Query().raw());
}

void OutlineView::OnQueryChanged() {
  // Every keystroke starts the pause again: the search runs once the typing rests.
  m_searchPause.disconnect();
  m_searchPause = Glib::signal_timeout().connect(sigc::mem_fun(*this, &OutlineView::OnSearchPause),
                                                 kSearchDelayMs);
}

bool OutlineView::OnSearchPause() {
  m_searchPause.disconnect();
  m_search.emit(Query().raw());
  return false;
}

bool OutlineView::OnEntryKey(GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != 0) return false;
  switch (event->keyval) {
    case GDK_Down:
    case GDK_KP_Down:
      SearchNow();
      StepArticle(1);
      return true;
    case GDK_Up:
    case GDK_KP_Up:
      SearchNow();
      StepArticle(-1);
      return true;
    default:
      return false;
  }
}

void OutlineView::StepArticle(int step) {
  const std::vector<std::size_t>& shown = ShownArticles();
  if (shown.empty()) return;
  std::size_t place = step > 0 ? 0 : shown.size() - 1;
  if (std::optional<std::size_t> selected = SelectedArticle()) {
    const auto at = std::find(shown.begin(), shown.end(), *selected);
    if (at != shown.end()) {
      const auto index = static_cast<std::ptrdiff_t>(at - shown.begin()) + step;
      if (index < 0 || index >= static_cast<std::ptrdiff_t>(shown.size())) return;
      place = static_cast<std::size_t>(index);
    }
  }
  const std::size_t article = shown[place];
  SelectArticle(article);
  m_articleChosen.emit(article);
}

void OutlineView::OnSelectionChanged() {
  if (m_quiet) return;
  if (std::optional<std::size_t> article = SelectedArticle()) m_articleChosen.emit(*article);
}

}  // namespace pattario
