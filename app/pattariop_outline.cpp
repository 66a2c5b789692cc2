// The main window's outline band: the search over the articles, the outline of chapters and
// articles, and the moves to an article (a click in the outline, Enter, Ctrl+G).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <exception>

#include "app/pattariop.h"
#include "outline/search.h"
#include "platform/gtk/askvalue.h"
#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

std::string Trimmed(const std::string& text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

std::optional<std::int32_t> ArticleNumberOf(const std::string& text) {
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

}  // namespace

void TPattarioF::ConnectOutline() {
  ArticleOutline.SignalSearch().connect(
      [this](const std::string& query) { RunInErrorFunnel([&] { RunSearch(query); }); });
  ArticleOutline.SignalArticleChosen().connect(
      [this](std::size_t article) { RunInErrorFunnel([&] { GoToArticle(article); }); });
  ScheduleOutlineCheck();
}

bool TPattarioF::OnOutlineKey(GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return false;
  switch (event->keyval) {
    case GDK_f:
    case GDK_F:
      ArticleOutline.FocusSearch();
      return true;
    case GDK_g:
    case GDK_G:
      RunInErrorFunnel([this] { GoToArticleNumber(); });
      return true;
    case GDK_h:
    case GDK_H:
      RunInErrorFunnel([this] { ShowReplaceDialog(); });
      return true;
    default:
      return false;
  }
}

void TPattarioF::ScheduleOutlineCheck() {
  if (m_outlineCheck.connected()) return;
  // Bound to the window (not a bare lambda), so that a window gone before its idle takes it along.
  m_outlineCheck = Glib::signal_idle().connect(sigc::mem_fun(*this, &TPattarioF::OnOutlineIdle));
}

bool TPattarioF::OnOutlineIdle() {
  RunInErrorFunnel([this] { CheckOutline(); });
  return false;
}

// Only a record set at rest is read: a walk still holds it, and reading it while a record is
// being edited would store that record behind the user's back.
//
// No one asked for this reading: when the file cannot be read (locked by another program, say,
// which the command that met the lock has already told), the band keeps the outline it shows
// and says under it that it may be out of date; the next change of record tries again. A lock
// is not waited for (NoWait), so the window never stops for a look of its own.
void TPattarioF::CheckOutline() {
  if (!ZTable1.Active()) return;
  const bool atRest = ZTable1.State() == dsBrowse && !ZTable1.ControlsDisabled();
  try {
    Connection::NoWait noWait(ZConnection1);
    if (atRest && (!m_outlineRead || !(ZTable1.Version() == m_outline.Version)))
      RefreshOutline();
    else if (m_searchWaits && !ZTable1.ControlsDisabled())
      RunSearch(m_query);
    ArticleOutline.SetNotice("");
  } catch (const std::exception& e) {
    ArticleOutline.SetNotice("Sommario non aggiornato: " + std::string(e.what()));
  }
  FollowCurrentRecord();
}

void TPattarioF::RefreshOutline() {
  m_searchIndex.reset();
  if (!IsBlank(m_query)) {
    RunSearch(m_query);  // the index is built again, and with it the outline
    return;
  }
  m_outline = ReadOutline(ZConnection1, ZTable1);
  m_outlineRead = true;
  m_hits.clear();
  ArticleOutline.SetOutline(m_outline);
  ArticleOutline.ShowWholeOutline();
  FollowCurrentRecord();
}

void TPattarioF::FollowCurrentRecord() {
  std::optional<std::size_t> current;
  const int recNo = ZTable1.RecNo();
  if (ZTable1.Active() && recNo >= 1 &&
      static_cast<std::size_t>(recNo) <= m_outline.Articles.size() &&
      m_outline.Articles[recNo - 1].RowId == ZTable1.CurrentRowId())
    current = static_cast<std::size_t>(recNo - 1);
  if (ArticleOutline.SelectedArticle() != current) ArticleOutline.SelectArticle(current);
}

void TPattarioF::RunSearch(const std::string& query) {
  m_query = query;
  // A walk holds the record set (the typing's pause may end while a report is prepared): the
  // search waits for the walk's end, which the outline's check hears of.
  m_searchWaits = ZTable1.ControlsDisabled();
  if (m_searchWaits) return;
  if (IsBlank(query)) {
    m_hits.clear();
    ArticleOutline.ShowWholeOutline();
  } else {
    EnsureSearchIndex();
    m_hits = m_searchIndex->Find(query, OutlineView::kHitsListed);  // the listed ones shown whole
    ArticleOutline.ShowHits(m_outline, m_hits);
  }
  FollowCurrentRecord();
}

// The index walks every record. With nothing pending it walks straight; otherwise it goes the
// way of the reports, which store the editor and the record first.
void TPattarioF::EnsureSearchIndex() {
  if (m_searchIndex && m_outlineRead && ZTable1.Version() == m_outline.Version) return;
  m_searchIndex.reset();
  auto build = [this] {
    m_searchIndex = SearchIndex::Build(ZTable1, m_outline);
    m_outlineRead = true;
  };
  if (ZTable1.State() == dsBrowse && !RichMemo1.Modified())
    build();
  else
    WalkArticles(build);
  ArticleOutline.SetOutline(m_outline);  // the index's own reading, with its empty-text marks
}

// The navigator's road, step by step as its moves take it: a modified editor goes into the
// record, the move resolves the record's pending changes, the editor loads the article.
void TPattarioF::MoveToRecord(int recNo) {
  KeepEditorInRecord();
  ZTable1.MoveTo(recNo);
  LoadEditor();
}

void TPattarioF::GoToArticle(std::size_t article) {
  if (article >= m_outline.Articles.size()) return;
  const OutlineArticle target = m_outline.Articles[article];
  const bool there = ZTable1.RecNo() == target.RecNo && ZTable1.CurrentRowId() == target.RowId;
  if (!there) {
    try {
      MoveToRecord(target.RecNo);
    } catch (...) {
      FollowCurrentRecord();  // the outline shows where the record set stayed
      throw;
    }
    if (ZTable1.CurrentRowId() != target.RowId) {
      // The records moved since the outline was read (the changes just stored may have moved
      // them): read it again and find the article where it is now.
      RefreshOutline();
      const auto found =
          std::find_if(m_outline.Articles.begin(), m_outline.Articles.end(),
                       [&](const OutlineArticle& a) { return a.RowId == target.RowId; });
      if (found == m_outline.Articles.end()) {
        FollowCurrentRecord();
        return;
      }
      article = static_cast<std::size_t>(found - m_outline.Articles.begin());
      if (ZTable1.RecNo() != found->RecNo) MoveToRecord(found->RecNo);
    }
  }
  FollowCurrentRecord();
  ShowMatchInEditor(article);
}

void TPattarioF::ShowMatchInEditor(std::size_t article) {
  if (IsBlank(m_query) || m_editorLeftOut) return;
  const auto hit = std::find_if(m_hits.begin(), m_hits.end(),
                                [&](const SearchHit& h) { return h.Article == article; });
  if (hit == m_hits.end() || !hit->TextOffset) return;
  RichMemo1.SetSelStart(static_cast<int>(*hit->TextOffset));
  RichMemo1.SetSelLength(static_cast<int>(hit->TextLength));
}

void TPattarioF::GoToArticleNumber() {
  const std::optional<std::string> answer =
      AskValue(this, "Vai all'articolo", "Numero dell'articolo:");
  if (!answer) return;
  const std::string text = Trimmed(*answer);
  if (text.empty()) return;
  const std::optional<std::int32_t> number = ArticleNumberOf(text);
  if (!number) {
    ShowErrorBox("\u00ab" + text + "\u00bb non \u00e8 un numero di articolo.", this);
    return;
  }
  CheckOutline();  // the numbers as the records hold them now
  const auto found = std::find_if(m_outline.Articles.begin(), m_outline.Articles.end(),
                                  [&](const OutlineArticle& a) { return a.Number == number; });
  if (found == m_outline.Articles.end()) {
    ShowErrorBox("Nessun articolo ha il numero " + std::to_string(*number) + ".", this);
    return;
  }
  GoToArticle(static_cast<std::size_t>(found - m_outline.Articles.begin()));
}

}  // namespace pattario
