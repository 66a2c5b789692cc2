/*
 * Keeps two sets of rows, the whole outline's and a search's hits, and puts one of them at a time
 * into a single tree view. SetOutline patches the first set against a record of what its rows
 * show, or fills it anew; ShowHits refills the second and brings it up. Index records where the
 * articles stand, and ArticleAt and PathOf translate between rows and articles through m_shown.
 * While the code itself changes rows or selection, m_quiet keeps OnSelectionChanged from reporting
 * a user's choice. Typing starts a timer whose end emits the search; Enter, Down and Up cut the
 * wait short.
 */
#include "platform/gtk/outlineview.h"

#include <algorithm>
#include <functional>

#include "outline/rowdiff.h"

namespace pattario {

namespace {

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Beyond this many chapters or articles removed and inserted, the rows are made anew: a patch
// would cost more than the making.
constexpr std::size_t kMaxChapterEdits = 200;
constexpr std::size_t kMaxArticleEdits = 400;

// The result depends on the order of the calls, so a chapter whose articles swapped places hashes
// differently. Equal hashes prove nothing by themselves; UpdateWhole compares the contents as
// well.
void Mix(std::size_t& hash, std::size_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

}  // namespace

OutlineView::OutlineView() : Gtk::VBox(false, 4) {
  set_border_width(6);
  SearchEntry.set_width_chars(8);  // the band may be narrow: the entry takes what it is given
  SearchEntry.set_tooltip_text(
      "Cerca nei titoli e nei testi degli articoli, senza badare a maiuscole e accenti (Ctrl+F). "
      "Invio va al primo articolo trovato, Gi\u00f9 e Su scorrono l'elenco; Ctrl+G va a un "
      "articolo dal suo numero.");
  // Both stores are made from the same column record, so the one view column and its two cells
  // serve whichever store is attached.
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
  // The height is the icon's plus the padding above and below: a 16-pixel icon with a padding of 2
  // would give 20. Unmarked rows reserve it too, while the width of -1 stays natural.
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
  // A show_all on the band or its window would otherwise bring up the empty label; SetNotice
  // decides when it appears.
  NoticeLabel.set_no_show_all(true);
  pack_start(NoticeLabel, false, false, 0);

  SearchEntry.signal_changed().connect(sigc::mem_fun(*this, &OutlineView::OnQueryChanged));
  // The false connects the handler ahead of the entry's own, so that Down and Up can be taken
  // before GTK uses them to move the focus.
  SearchEntry.signal_key_press_event().connect(sigc::mem_fun(*this, &OutlineView::OnEntryKey),
                                               false);
  SearchEntry.signal_activate().connect([this] {
    // A pending search is emitted first, and the signal runs its handlers before returning, so
    // hits shown from a handler are already in ShownArticles below.
    SearchNow();
    if (Query().empty() || ShownArticles().empty()) return;
    const std::size_t first = ShownArticles().front();
    SelectArticle(first);
    // SelectArticle is silent, so the choice is announced by hand, and once.
    m_articleChosen.emit(first);
  });
  Tree.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &OutlineView::OnSelectionChanged));
  Tree.signal_row_activated().connect(
      [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) {
        // Activating the row already selected changes no selection, so this is where a double
        // click or Enter on it is reported. A chapter's row yields no article and is ignored.
        if (const std::optional<std::size_t> article = ArticleAt(path))
          m_articleChosen.emit(*article);
      });
}

// Rendered at the first marked row and then shared by the later ones.
Glib::RefPtr<Gdk::Pixbuf> OutlineView::MarkPicture() {
  if (!m_markPicture)
    m_markPicture = Tree.render_icon(Gtk::Stock::DIALOG_WARNING, Gtk::ICON_SIZE_MENU);
  return m_markPicture;
}

// The store copies the strings it is given, so pointers into temporaries are enough for the length
// of a call. The -1 ends the list of column and value pairs and must stay last.
void OutlineView::WriteRow(GtkTreeStore* store, GtkTreeIter* row, const Glib::ustring& markup,
                           const std::string& plainText, const std::string& notes,
                           bool hadNotes) {
  if (hadNotes && notes.empty())  // no tooltip at all, as on a row never marked
    gtk_tree_store_set(store, row, m_columns.mark.index(), nullptr, m_columns.tooltip.index(),
                       nullptr, m_columns.notes.index(), nullptr, -1);
  gtk_tree_store_set(store, row, m_columns.markup.index(), markup.c_str(),
                     m_columns.plainText.index(), plainText.c_str(), -1);
  // The tooltip column is read as markup, so the notes are escaped for it; the notes column keeps
  // them as they are for RowTooltip. A new row without notes keeps these columns unset.
  if (!notes.empty())
    gtk_tree_store_set(store, row, m_columns.mark.index(), MarkPicture()->gobj(),
                       m_columns.tooltip.index(), Glib::Markup::escape_text(notes).c_str(),
                       m_columns.notes.index(), notes.c_str(), -1);
}

void OutlineView::WriteChapterRow(GtkTreeStore* store, GtkTreeIter* row,
                                  const OutlineChapter& chapter, bool hadNotes) {
  WriteRow(store, row, "<b>" + Glib::Markup::escape_text(chapter.Caption) + "</b>",
           chapter.Caption, JoinedLines(ChapterMarkNotes(chapter.Marks)), hadNotes);
}

void OutlineView::WriteArticleRow(GtkTreeStore* store, GtkTreeIter* row,
                                  const OutlineArticle& article, const std::string* snippet,
                                  bool hadNotes) {
  Glib::ustring markup = Glib::Markup::escape_text(article.Caption);
  std::string plain = article.Caption;
  // Without a snippet the row stays one line high. The whole outline's rows must be written that
  // way, since Attach has the view use one height for them.
  if (snippet && !snippet->empty()) {
    markup += "\n<span size=\"smaller\" foreground=\"#666666\">" +
              Glib::Markup::escape_text(*snippet) + "</span>";
    plain += "\n" + *snippet;
  }
  WriteRow(store, row, markup, plain, JoinedLines(ArticleMarkNotes(article.Marks)), hadNotes);
}

void OutlineView::SetOutline(const Outline& outline) {
  // When UpdateWhole declines, it has changed neither the rows nor the record, so the full refill
  // starts from a consistent state.
  if (UpdateWhole(outline)) return;
  std::vector<std::size_t> articles(outline.Articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) articles[i] = i;
  Fill(m_whole, outline, articles, {});
  // The record has to describe exactly the rows just made, because the next UpdateWhole takes its
  // differences from it and not from the store.
  ReadShown(outline, m_wholeChapters, m_wholeArticles);
  m_wholeMade = true;
}

void OutlineView::ReadShown(const Outline& outline, std::vector<ShownChapter>& chapters,
                            std::vector<ShownArticle>& articles) {
  // The articles are read before the chapters, whose hashes are mixed from them. Each chapter's
  // run must lie within the outline's articles.
  articles.clear();
  articles.reserve(outline.Articles.size());
  for (const OutlineArticle& article : outline.Articles)
    articles.push_back({article.RowId, article.Caption, article.Marks});
  chapters.clear();
  chapters.reserve(outline.Chapters.size());
  const std::hash<std::string> hashText;
  for (const OutlineChapter& chapter : outline.Chapters) {
    // The hash starts from the caption and leaves FirstArticle out: a chapter whose run moved from
    // 10 to 12 because two articles came in before it still counts as unchanged.
    ShownChapter shown{chapter.Caption, chapter.Marks, chapter.FirstArticle, chapter.ArticleCount,
                       hashText(chapter.Caption)};
    Mix(shown.hash, chapter.Marks);
    Mix(shown.hash, chapter.ArticleCount);
    for (std::size_t a = chapter.FirstArticle; a < chapter.FirstArticle + chapter.ArticleCount;
         ++a) {
      Mix(shown.hash, static_cast<std::size_t>(articles[a].rowId));
      Mix(shown.hash, hashText(articles[a].caption));
      Mix(shown.hash, articles[a].marks);
    }
    chapters.push_back(std::move(shown));
  }
}

bool OutlineView::UpdateWhole(const Outline& outline) {
  if (!m_wholeMade) return false;
  std::vector<ShownChapter> chapters;
  std::vector<ShownArticle> articles;
  ReadShown(outline, chapters, articles);
  const auto sameArticle = [](const ShownArticle& a, const ShownArticle& b) {
    return a.rowId == b.rowId && a.marks == b.marks && a.caption == b.caption;
  };
  const auto sameChapter = [&](std::size_t was, std::size_t now) {
    const ShownChapter& a = m_wholeChapters[was];
    const ShownChapter& b = chapters[now];
    // A differing hash settles most comparisons of changed chapters cheaply. Equal counts must be
    // established here, as the loop below indexes both runs by the same offset.
    if (a.hash != b.hash || a.count != b.count || a.marks != b.marks || a.caption != b.caption)
      return false;
    for (std::size_t i = 0; i < a.count; ++i)
      if (!sameArticle(m_wholeArticles[a.first + i], articles[b.first + i])) return false;
    return true;
  };
  const auto kept =
      KeptElements(m_wholeChapters.size(), chapters.size(), sameChapter, kMaxChapterEdits);
  // Nothing has been touched up to this point, which is what lets SetOutline fall back to Fill.
  if (!kept) return false;

  // Removing the selected row changes the selection, which must not reach the owner. The flag is
  // not a counter: whatever runs before it is cleared must not clear it itself, which is why
  // Attach and the chapter helpers leave it alone.
  m_quiet = true;
  GtkTreeStore* store = m_whole.store->gobj();
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  GtkTreeIter at;  // the row of old chapter `was`, when `atValid`
  bool atValid = gtk_tree_model_get_iter_first(model, &at) != FALSE;
  std::size_t was = 0, now = 0;
  // The old chapters before `wasEnd` and the new ones before `nowEnd`, none kept whole: a new
  // chapter takes the rows of the next old one of the same caption (its articles patched), the
  // old ones passed over go, the new ones left over come.
  const auto replace = [&](std::size_t wasEnd, std::size_t nowEnd) {
    for (; now < nowEnd; ++now) {
      // With old captions A, B, C and new ones B, D, the search for B stops at the second row: A
      // is removed and B patched. D finds no match, goes in before C, and C is removed at the end.
      std::size_t same = was;
      while (same < wasEnd && m_wholeChapters[same].caption != chapters[now].caption) ++same;
      if (same == wasEnd) {
        // Neither `was` nor `at` moves here, so further new chapters also land before the same old
        // row, in their own order.
        InsertChapter(atValid ? &at : nullptr, chapters[now], outline);
        continue;
      }
      // gtk_tree_store_remove moves the iterator on to the next row at that level and returns
      // false when there is none, so `at` keeps step with `was`.
      for (; was < same; ++was) atValid = gtk_tree_store_remove(store, &at) != FALSE;
      UpdateChapter(&at, m_wholeChapters[was], chapters[now], articles, outline);
      atValid = gtk_tree_model_iter_next(model, &at) != FALSE;
      ++was;
    }
    for (; was < wasEnd; ++was) atValid = gtk_tree_store_remove(store, &at) != FALSE;
  };
  for (const auto& [wasKept, nowKept] : *kept) {
    replace(wasKept, nowKept);
    // After replace, `at` stands on the kept chapter's row, which is stepped over unwritten.
    atValid = gtk_tree_model_iter_next(model, &at) != FALSE;
    was = wasKept + 1;
    now = nowKept + 1;
  }
  // Handles what follows the last kept chapter, or the whole list when none was kept.
  replace(m_wholeChapters.size(), chapters.size());

  // Even untouched rows need new places: one article inserted at the top raises the index of each
  // later article by one.
  std::vector<std::size_t> all(outline.Articles.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  Index(m_whole, outline, std::move(all));
  // The old record is replaced last, because sameChapter, replace and UpdateChapter read it as the
  // description of the rows before the change.
  m_wholeChapters = std::move(chapters);
  m_wholeArticles = std::move(articles);
  m_quiet = false;
  return true;
}

void OutlineView::UpdateChapter(GtkTreeIter* chapterRow, const ShownChapter& was,
                                const ShownChapter& now,
                                const std::vector<ShownArticle>& nowArticles,
                                const Outline& outline) {
  GtkTreeStore* store = m_whole.store->gobj();
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  // The chapter's index is taken from its first article, so `now` must have at least one.
  const std::size_t nowChapter = outline.Articles[now.first].Chapter;
  if (was.marks != now.marks || was.caption != now.caption)
    WriteChapterRow(store, chapterRow, outline.Chapters[nowChapter], was.marks != 0);

  const auto kept = KeptElements(
      was.count, now.count,
      [&](std::size_t a, std::size_t b) {
        // Matching by rowid alone lets an article with a new caption or new marks keep its row,
        // which is then rewritten below.
        return m_wholeArticles[was.first + a].rowId == nowArticles[now.first + b].rowId;
      },
      kMaxArticleEdits);
  GtkTreeIter at;
  bool atValid = gtk_tree_model_iter_children(model, &at, chapterRow) != FALSE;
  std::size_t a = 0, b = 0;
  // The new rows go in before the old ones go, so that the chapter never loses all its rows
  // (the view would fold it).
  const auto replace = [&](std::size_t aEnd, std::size_t bEnd) {
    for (; b < bEnd; ++b) {
      GtkTreeIter row;
      // New rows go in before the first old row not yet dealt with, or at the chapter's end when
      // none is left.
      gtk_tree_store_insert_before(store, &row, chapterRow, atValid ? &at : nullptr);
      WriteArticleRow(store, &row, outline.Articles[now.first + b], nullptr, false);
    }
    for (; a < aEnd; ++a) atValid = gtk_tree_store_remove(store, &at) != FALSE;
  };
  // With too many edits the article rows are all exchanged, but the chapter's own row stays where
  // it is.
  if (!kept) {
    replace(was.count, now.count);
    return;
  }
  // With old rowids 1, 2, 3 and new ones 1, 4, 3, the pairs are (0,0) and (2,2): 4 is inserted
  // before 2, then 2 is removed, which leaves `at` on the row of 3.
  for (const auto& [aKept, bKept] : *kept) {
    replace(aKept, bKept);
    const ShownArticle& old = m_wholeArticles[was.first + aKept];
    const ShownArticle& fresh = nowArticles[now.first + bKept];
    if (old.marks != fresh.marks || old.caption != fresh.caption)
      WriteArticleRow(store, &at, outline.Articles[now.first + bKept], nullptr, old.marks != 0);
    atValid = gtk_tree_model_iter_next(model, &at) != FALSE;
    a = aKept + 1;
    b = bKept + 1;
  }
  replace(was.count, now.count);
}

void OutlineView::InsertChapter(GtkTreeIter* before, const ShownChapter& chapter,
                                const Outline& outline) {
  GtkTreeStore* store = m_whole.store->gobj();
  GtkTreeIter row;
  gtk_tree_store_insert_before(store, &row, nullptr, before);
  WriteChapterRow(store, &row, outline.Chapters[outline.Articles[chapter.first].Chapter], false);
  // Each row put first, from the last: a row's place is then found without walking its elders.
  for (std::size_t a = chapter.first + chapter.count; a-- > chapter.first;) {
    GtkTreeIter articleRow;
    gtk_tree_store_prepend(store, &articleRow, &row);
    WriteArticleRow(store, &articleRow, outline.Articles[a], nullptr, false);
  }
  // The view cannot expand a row without children, so this waits until the articles are in. If the
  // hits are shown instead, Attach opens the chapters when the whole outline returns. The path
  // belongs to the caller and is freed here.
  if (m_shown == &m_whole) {
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &row);
    gtk_tree_view_expand_row(Tree.gobj(), path, FALSE);
    gtk_tree_path_free(path);
  }
}

void OutlineView::ShowWholeOutline() { Show(m_whole); }

void OutlineView::Show(Rows& rows) {
  // Attaching again would lose the selection and reopen chapters the user had folded.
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
  // A newly set model starts with its rows folded.
  Tree.expand_all();
}

void OutlineView::ShowHits(const Outline& outline, const std::vector<SearchHit>& hits) {
  std::vector<std::size_t> articles;
  std::vector<const std::string*> snippets;
  std::size_t leftOut = 0;
  for (const SearchHit& hit : hits) {
    // An index outside this outline is dropped and does not enter the count of those left out.
    if (hit.Article >= outline.Articles.size()) continue;
    // With 250 usable hits, 200 are listed and leftOut ends at 50.
    if (articles.size() == kHitsListed) {
      ++leftOut;
      continue;
    }
    articles.push_back(hit.Article);
    // These point into `hits`, which outlives the Fill call that reads them.
    snippets.push_back(&hit.Snippet);
  }
  // If the hits are already shown, Fill attaches the rows again itself and Show returns at once;
  // otherwise Show does the attaching.
  Fill(m_found, outline, articles, snippets, leftOut);
  Show(m_found);
}

// Articles 2, 3 and 7 of chapters 0, 0 and 4 give groupFirst 0, 2 and groupSizes 2, 1, with
// article 7 at chapter row 1, place 0. The articles must come grouped by chapter: one that recurs
// after another would get a second group and row.
void OutlineView::Index(Rows& rows, const Outline& outline, std::vector<std::size_t> articles) {
  // Resets each article of the outline to a chapterRow of -1, so those missing from the list count
  // as not shown.
  rows.places.assign(outline.Articles.size(), {});
  rows.groupSizes.clear();
  rows.groupFirst.clear();
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (i == 0 ||
        outline.Articles[articles[i]].Chapter != outline.Articles[articles[i - 1]].Chapter) {
      rows.groupFirst.push_back(i);
      rows.groupSizes.push_back(0);
    }
    rows.places[articles[i]] = {static_cast<int>(rows.groupFirst.size() - 1),
                                static_cast<int>(rows.groupSizes.back()++)};
  }
  rows.articles = std::move(articles);
}

void OutlineView::Fill(Rows& rows, const Outline& outline, const std::vector<std::size_t>& articles,
                       const std::vector<const std::string*>& snippets, std::size_t leftOut) {
  const bool shown = m_shown == &rows;
  m_quiet = true;
  // Filled apart from the view: thousands of rows would otherwise each be laid out.
  if (shown) Tree.unset_model();
  const Glib::RefPtr<Gtk::TreeStore>& store = rows.store;
  store->clear();
  // Index takes its own copy of the list, as `articles` is still read below.
  Index(rows, outline, articles);
  // Built from the bottom up, each row put first: GTK 2's tree store finds a row's place by
  // walking the rows before it, so rows added at the end would cost the square of their number.
  GtkTreeStore* storeObject = store->gobj();
  // The row that counts the rest is made first and so ends up last. It is a top row without
  // children and stays out of the index, so ArticleAt finds no article there.
  if (leftOut > 0) {
    const std::string note = leftOut == 1 ? "\u2026 e un altro articolo (precisare la ricerca)"
                                          : "\u2026 e altri " + std::to_string(leftOut) +
                                                " articoli (precisare la ricerca)";
    GtkTreeIter row;
    gtk_tree_store_prepend(storeObject, &row, nullptr);
    WriteRow(storeObject, &row, "<i>" + Glib::Markup::escape_text(note) + "</i>", note, "", false);
  }
  for (std::size_t group = rows.groupFirst.size(); group-- > 0;) {
    const std::size_t first = rows.groupFirst[group];
    GtkTreeIter chapterRow;
    gtk_tree_store_prepend(storeObject, &chapterRow, nullptr);
    WriteChapterRow(storeObject, &chapterRow,
                    outline.Chapters[outline.Articles[articles[first]].Chapter], false);
    // The index is tested before it is lowered: a group starting at 5 with 3 articles visits 7, 6,
    // 5 and stops without wrapping below zero.
    for (std::size_t i = first + rows.groupSizes[group]; i-- > first;) {
      GtkTreeIter articleRow;
      gtk_tree_store_prepend(storeObject, &articleRow, &chapterRow);
      WriteArticleRow(storeObject, &articleRow, outline.Articles[articles[i]],
                      i < snippets.size() ? snippets[i] : nullptr, false);
    }
  }
  if (shown) Attach(rows);
  m_quiet = false;
}

std::optional<std::size_t> OutlineView::ArticleAt(const Gtk::TreeModel::Path& path) const {
  // Articles sit at depth two, so a path of one number is a chapter's row or the count's.
  if (path.size() != 2) return std::nullopt;
  const auto group = static_cast<std::size_t>(path[0]);
  const auto place = static_cast<std::size_t>(path[1]);
  if (path[0] < 0 || path[1] < 0 || group >= m_shown->groupSizes.size() ||
      place >= m_shown->groupSizes[group])
    return std::nullopt;
  // Undoes Index: with groupFirst 0, 2, the path 1:0 leads to articles[2].
  return m_shown->articles[m_shown->groupFirst[group] + place];
}

Gtk::TreeModel::iterator OutlineView::RowOf(std::size_t article) const {
  const Gtk::TreeModel::Path path = PathOf(article);
  // The default iterator tests false, which callers use as the sign that the article is not shown.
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
    // Setting the cursor selects the row and also makes it the place from which the list's own
    // arrow keys go on.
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
  // A selected chapter row gives no article here, the same as no selection.
  return ArticleAt(m_shown->store->get_path(row));
}

void OutlineView::SetNotice(const std::string& text) {
  if (text.empty()) {
    // The hidden label keeps its old text, which is why Notice asks for visibility before reading
    // it.
    NoticeLabel.hide();
    return;
  }
  NoticeLabel.set_text(text);
  NoticeLabel.set_tooltip_text(text);
  NoticeLabel.show();
}

void OutlineView::FocusSearch() {
  SearchEntry.grab_focus();
  // The end position -1 means the end of the text, so typing replaces the old query.
  SearchEntry.select_region(0, -1);
}

void OutlineView::SearchNow() {
  // Without a pending pause the current text has already been searched, and repeating it would
  // refill the rows for nothing.
  if (!m_searchPause.connected()) return;
  // Stopping the timer before the signal keeps the same text from being searched twice.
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
  // Marks the pause as over before the signal goes out, so a SearchNow called meanwhile or later
  // finds nothing pending. Returning false ends the timeout.
  m_searchPause.disconnect();
  m_search.emit(Query().raw());
  return false;
}

bool OutlineView::OnEntryKey(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, so those do not disable the keys, while Ctrl or Shift
  // with an arrow is left to the entry.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != 0) return false;
  switch (event->keyval) {
    case GDK_Down:
    case GDK_KP_Down:
      // The step must move through the rows for the text as typed, so a waiting search goes first.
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
  // With nothing selected, or a chapter's row, Down starts at the first article and Up at the
  // last.
  std::size_t place = step > 0 ? 0 : shown.size() - 1;
  if (std::optional<std::size_t> selected = SelectedArticle()) {
    const auto at = std::find(shown.begin(), shown.end(), *selected);
    if (at != shown.end()) {
      // Signed, because a step up from place 0 gives -1, which an unsigned index would turn into a
      // huge one. At either end the selection stays and nothing is emitted.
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
  // Changes made by SelectArticle, a refill or a switch of rows stop here; clicks and the list's
  // own keys pass.
  if (m_quiet) return;
  if (std::optional<std::size_t> article = SelectedArticle()) m_articleChosen.emit(*article);
}

}  // namespace pattario
