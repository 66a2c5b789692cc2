/*
 * Finds a text in the articles' texts and titles and replaces the hits the user chose, in two
 * passes over the record set. FindReplacements checks the request and lists each hit with a before
 * and after snippet, changing nothing; ApplyReplacements searches the same fields again, picks the
 * chosen hits by ordinal and posts the changed articles inside one BulkChange. StoredText stands
 * between a field and the search: it gives RTF and plain text one plain form, and puts edits made
 * in that form back into the stored one. The plan's version has to match the record set's before
 * anything is written.
 */
#include "adapt/replace.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "adapt/bulkchange.h"
#include "outline/search.h"
#include "outline/walk.h"
#include "platform/data/connection.h"
#include "platform/rtf/rtf.h"

namespace pattario {

namespace {

// The order in which an article's hits are listed: its two texts, then its title and its chapter.
constexpr ReplaceField kFields[] = {ReplaceField::TestoArti, ReplaceField::testomemo, ReplaceField::DesArti,
                                    ReplaceField::DesCap};

const char* FieldName(ReplaceField field) {
  switch (field) {
    case ReplaceField::TestoArti: return "TestoArti";
    case ReplaceField::testomemo: return "testomemo";
    case ReplaceField::DesArti: return "DesArti";
    case ReplaceField::DesCap: return "DesCap";
  }
  return "";
}

bool IsArticleText(ReplaceField field) {
  return field == ReplaceField::TestoArti || field == ReplaceField::testomemo;
}

bool InScope(ReplaceField field, const ReplaceScope& scope) {
  switch (field) {
    case ReplaceField::TestoArti:
    case ReplaceField::testomemo: return scope.ArticleTexts;
    case ReplaceField::DesArti: return scope.ArticleTitles;
    case ReplaceField::DesCap: return scope.ChapterTitles;
  }
  return false;
}

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The start of the character holding byte `at`.
std::size_t CharacterStart(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// A snippet looks at about 60 characters around a hit: a few hundred bytes of the text on either
// side hold them, so a text of many hits is not copied once per hit.
constexpr std::size_t kSnippetWindow = 320;

}  // namespace

std::pair<std::string, std::string> BeforeAndAfter(std::string_view plain, TextSpan span,
                                                   std::string_view replacement) {
  // Both cuts step back to the start of a UTF-8 character. A span {1000, 1002} in a text of 3000
  // single-byte characters gives a window from 680 to 1322, in which the span is {320, 322}.
  const std::size_t from = CharacterStart(plain, span.Begin > kSnippetWindow ? span.Begin - kSnippetWindow : 0);
  const std::size_t to = CharacterStart(plain, std::min(plain.size(), span.End + kSnippetWindow));
  const std::string_view window = plain.substr(from, to - from);
  const std::size_t begin = span.Begin - from;
  const std::size_t end = span.End - from;
  std::string replaced(window.substr(0, begin));
  replaced += replacement;
  replaced += window.substr(end);
  return {Snippet(window, begin, end), Snippet(replaced, begin, begin + replacement.size())};
}

namespace {

// Thrown inside the replacing walk when its progress says stop.
struct WalkStopped {};

}  // namespace

std::string FieldLabel(ReplaceField field) {
  switch (field) {
    case ReplaceField::TestoArti: return "testo (TestoArti)";
    case ReplaceField::testomemo: return "testo (testomemo)";
    case ReplaceField::DesArti: return "titolo";
    case ReplaceField::DesCap: return "capitolo";
  }
  return "";
}

void CheckReplaceRequest(const ReplaceRequest& request) {
  if (TextPattern(request.Find, request.Options).Empty())
    throw std::invalid_argument("Indicare il testo da cercare.");
  // A paragraph's end is a line break in the searched text: a find text holding one could only
  // give hits that StoredText::Find drops, and a replacement holding one would put it inside a run
  // instead of starting a paragraph.
  if (HoldsLineBreak(request.Find) || HoldsLineBreak(request.Replacement))
    throw std::invalid_argument("Il testo da cercare e la sostituzione non possono andare a capo.");
  if (request.Find.find('\0') != std::string::npos || request.Replacement.find('\0') != std::string::npos)
    throw std::invalid_argument("Il testo da cercare e la sostituzione non possono contenere il carattere nullo.");
  const ReplaceScope& scope = request.Scope;
  if (!scope.ArticleTexts && !scope.ArticleTitles && !scope.ChapterTitles)
    throw std::invalid_argument(
        "Scegliere dove sostituire: testi degli articoli, titoli degli articoli o titoli dei capitoli.");
}

StoredText::StoredText(std::string_view stored, bool asRtf) : m_rtf(asRtf && IsRtf(stored)) {
  if (!m_rtf) {
    m_plain = stored;
    return;
  }
  m_model = ReadRtf(stored);
  bool first = true;
  for (const Paragraph& paragraph : m_model.Paragraphs) {
    // One byte stands between paragraphs and none after the last; ApplyTextEdits counts the same
    // byte when it moves from one paragraph to the next, so the two must change together.
    if (!first) m_plain += '\n';
    first = false;
    for (const TextRun& run : paragraph.Runs) m_plain += run.Text;
  }
}

std::vector<TextSpan> StoredText::Find(const TextPattern& pattern) const {
  std::vector<TextSpan> spans = pattern.FindIn(m_plain);
  // A hit across a line break would join two paragraphs, which the edits cannot do. Ordinals count
  // what is left after this, so planning and applying must both search through here.
  std::erase_if(spans, [&](const TextSpan& span) {
    return HoldsLineBreak(std::string_view(m_plain).substr(span.Begin, span.End - span.Begin));
  });
  return spans;
}

// Edits must be in rising order and not overlap, with spans in bytes of Plain(). In "art. 12 e",
// replacing {5, 7} by "9" copies "art. ", adds "9" and goes on from byte 7: "art. 9 e".
std::string StoredText::Replaced(const std::vector<Edit>& edits) const {
  if (m_rtf) {
    RichText model = m_model;
    ApplyTextEdits(model, edits);
    return WriteRtf(model);
  }
  std::string text;
  text.reserve(m_plain.size());
  std::size_t at = 0;
  for (const Edit& edit : edits) {
    text.append(m_plain, at, edit.Span.Begin - at);
    text += edit.Replacement;
    at = edit.Span.End;
  }
  text.append(m_plain, at);
  return text;
}

// Walks paragraphs, runs and edits together in the byte offsets of the plain text; `next` only
// moves forward, so the edits must be in rising order. A paragraph that no edit starts in keeps
// its runs as they are.
void ApplyTextEdits(RichText& document, const std::vector<StoredText::Edit>& edits) {
  std::size_t next = 0;
  std::size_t paragraphStart = 0;
  for (Paragraph& paragraph : document.Paragraphs) {
    std::size_t length = 0;
    for (const TextRun& run : paragraph.Runs) length += run.Text.size();
    const std::size_t paragraphEnd = paragraphStart + length;
    if (next < edits.size() && edits[next].Span.Begin < paragraphEnd) {
      decltype(paragraph.Runs) runs;
      auto append = [&runs](std::string_view text, const TFontParams& font) {
        if (text.empty()) return;
        if (!runs.empty() && runs.back().Font == font)
          runs.back().Text += text;
        else
          runs.push_back(TextRun{std::string(text), font});
      };
      std::size_t at = paragraphStart;
      for (const TextRun& run : paragraph.Runs) {
        const std::size_t runEnd = at + run.Text.size();
        for (std::size_t cursor = at; cursor < runEnd;) {
          if (next < edits.size() && edits[next].Span.Begin <= cursor) {
            const StoredText::Edit& edit = edits[next];
            // The replacement goes in once, with the font of the run where the span begins. For
            // bold "art. 1" followed by plain "2" and {5, 7} -> "9", the first run gives "art. 9"
            // in bold and stops at 6; the second finds the cursor past the beginning, swallows "2"
            // and closes the edit.
            if (cursor == edit.Span.Begin) append(edit.Replacement, run.Font);
            cursor = std::min(runEnd, edit.Span.End);
            if (cursor == edit.Span.End) ++next;
          } else {
            const std::size_t stop = next < edits.size() ? std::min(runEnd, edits[next].Span.Begin) : runEnd;
            append(std::string_view(run.Text).substr(cursor - at, stop - cursor), run.Font);
            cursor = stop;
          }
        }
        at = runEnd;
      }
      paragraph.Runs = std::move(runs);
    }
    paragraphStart = paragraphEnd + 1;
  }
}

ReplacePlan FindReplacements(Table& articles, const ReplaceRequest& request) {
  CheckReplaceRequest(request);
  const TextPattern pattern(request.Find, request.Options);
  ReplacePlan plan;
  plan.Request = request;
  Field& numArti = articles.FieldByName("NumArti");
  Field& desArti = articles.FieldByName("DesArti");
  VisitEveryRecord(articles, [&] {
    for (ReplaceField place : kFields) {
      if (!InScope(place, request.Scope)) continue;
      const Field& field = articles.FieldByName(FieldName(place));
      if (field.IsNull()) continue;
      const StoredText text(field.AsString(), IsArticleText(place));
      const std::vector<TextSpan> spans = text.Find(pattern);
      for (std::size_t i = 0; i < spans.size(); ++i) {
        ReplaceHit& hit = plan.Hits.emplace_back();
        hit.RowId = articles.CurrentRowId();
        hit.ArticleNumber = numArti.AsString();
        hit.ArticleTitle = desArti.AsString();
        hit.Field = place;
        hit.Ordinal = i;
        std::tie(hit.Before, hit.After) = BeforeAndAfter(text.Plain(), spans[i], request.Replacement);
      }
    }
  });
  plan.Version = articles.Version();
  return plan;
}

ReplaceOutcome ApplyReplacements(Table& articles, Connection& connection, const ReplacePlan& plan,
                                 const std::vector<bool>& chosen, const WalkProgress& progress) {
  if (chosen.size() != plan.Hits.size())
    throw std::logic_error("ApplyReplacements: one choice per hit is needed");
  articles.ResolvePendingChanges();
  if (!(articles.Version() == plan.Version))
    throw std::runtime_error(
        "Gli articoli sono cambiati dopo la ricerca: ripetere la ricerca prima di sostituire. "
        "Nessuna modifica fatta.");
  // The chosen hits of each article, by field.
  std::map<std::int64_t, std::map<ReplaceField, std::vector<std::size_t>>> byArticle;
  ReplaceOutcome outcome;
  for (std::size_t i = 0; i < plan.Hits.size(); ++i) {
    if (!chosen[i]) continue;
    // Hits are listed in text order within a field, so the ordinals, and the edits made from them,
    // rise as Replaced needs.
    byArticle[plan.Hits[i].RowId][plan.Hits[i].Field].push_back(plan.Hits[i].Ordinal);
    ++outcome.Hits;
  }
  // Returns before BulkChange is made, so that choosing nothing writes no backup.
  if (byArticle.empty()) return outcome;

  const TextPattern pattern(plan.Request.Find, plan.Request.Options);
  // Declared outside the try block so that it outlives it: an exception other than WalkStopped
  // passes through, and the destructor rolls the articles back.
  BulkChange change(connection, articles);
  outcome.BackupPath = change.BackupPath();
  const int count = articles.RecordCount();
  int done = 0;
  try {
    VisitEveryRecord(articles, [&] {
      const auto article = byArticle.find(articles.CurrentRowId());
      if (article != byArticle.end()) {
        std::vector<std::pair<Field*, std::string>> newTexts;
        for (const auto& [place, ordinals] : article->second) {
          Field& field = articles.FieldByName(FieldName(place));
          const StoredText text(field.AsString(), IsArticleText(place));
          // The version matched, so this is the text the plan saw, and the same search gives the
          // same ordinals.
          const std::vector<TextSpan> spans = text.Find(pattern);
          std::vector<StoredText::Edit> edits;
          for (std::size_t ordinal : ordinals)
            if (ordinal < spans.size()) edits.push_back({spans[ordinal], plan.Request.Replacement});
          newTexts.emplace_back(&field, text.Replaced(edits));
        }
        articles.Edit();
        for (auto& [field, text] : newTexts) field->SetAsString(text);
        articles.Post();
        ++outcome.Articles;
      }
      // Called for untouched articles too, so `done` reaches the record count; a stop at the last
      // article still cancels the whole change, as Commit comes after the walk.
      if (progress && !progress(++done, count)) throw WalkStopped{};
    });
  } catch (const WalkStopped&) {
    outcome = {};
    outcome.Cancelled = true;
    return outcome;  // the change is abandoned: rolled back, the record set read again
  }
  change.Commit();
  return outcome;
}

ReplaceOutcome ReplaceAll(Table& articles, Connection& connection, const ReplacePlan& plan) {
  return ApplyReplacements(articles, connection, plan, std::vector<bool>(plan.Hits.size(), true));
}

}  // namespace pattario
