/*
 * Matches a query against article texts, titles and chapter titles in folded form, then maps the
 * place found back to the original text to cut a one-line snippet. Two paths lead there:
 * SearchIndex::Build walks the record set once and keeps the texts for later calls of Find, while
 * SearchArticles matches during its own walk and keeps no text. Both hand candidates to
 * MatchArticle, which settles the place of the match and calls Snippet. Offsets into folded text
 * and offsets into original text are different things and must not be mixed; PlaceOfFolded and
 * EndOfFolded convert between them.
 */
#include "outline/search.h"

#include <string.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "outline/fold.h"
#include "outline/walk.h"
#include "platform/data/table.h"
#include "platform/rtf/rtf.h"

namespace pattario {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
// How far a cut may move to fall on a blank instead of inside a word.
constexpr std::size_t kWordSlack = 12;

// UTF-8 continuation bytes have the form 10xxxxxx, so the first byte of a character never passes
// this test.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Requires at > 0, since the first step is taken before any test and would wrap around at zero.
// From the end of "à" (bytes C3 A0) it steps back over both bytes.
std::size_t PriorCharacter(std::string_view text, std::size_t at) {
  do --at;
  while (at > 0 && IsContinuation(text[at]));
  return at;
}

std::size_t NextCharacter(std::string_view text, std::size_t at) {
  do ++at;
  while (at < text.size() && IsContinuation(text[at]));
  return at;
}

// Only ASCII blanks count; a no-break space (C2 A0) does not. An ASCII byte never lies inside a
// multi-byte UTF-8 character, so a cut made beside one of these always falls between characters.
bool IsBlankByte(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Closes each folded text in the index's buffer: never in UTF-8, so no match runs over it.
constexpr char kTextEnd = '\xFF';


// Where `needle` first occurs in `haystack`, or npos.
using Searcher = std::boyer_moore_horspool_searcher<std::string::const_iterator>;
// The needle's size is passed separately because the searcher does not give it; a haystack shorter
// than the needle is answered without a search.
std::size_t FindIn(const std::string& haystack, const Searcher& searcher, std::size_t needleSize) {
  if (haystack.size() < needleSize) return std::string::npos;
  const auto found = std::search(haystack.begin(), haystack.end(), searcher);
  return found == haystack.end() ? std::string::npos
                                 : static_cast<std::size_t>(found - haystack.begin());
}

// The hit of one article when its text, else its title, else its chapter's title holds the
// folded needle; each text comes with its folded form.
struct ArticleTexts {
  // The members are references, so the strings must outlive the call of MatchArticle; temporaries
  // made in the call's argument list do. The hit returned holds its own snippet.
  const std::string& plainText;
  const std::string& foldedText;
  const std::string& title;
  const std::string& foldedTitle;
  const std::string& chapterTitle;
  const std::string& foldedChapterTitle;
  // Must agree with a search of foldedChapterTitle: when true, MatchArticle takes for granted that
  // the needle is found there.
  bool chapterMatches;
};

// `textFound`: where the folded needle first is in the folded text, when the caller searched
// it already.
std::optional<SearchHit> MatchArticle(const ArticleTexts& article, const Searcher& searcher,
                                      std::size_t needleSize,
                                      std::optional<std::size_t> textFound = std::nullopt) {
  const std::string* text = &article.plainText;
  MatchPlace place = MatchPlace::Text;
  // An empty `textFound` means the text has not been searched yet, while one holding npos means it
  // was searched without success, and foldedText is then not looked at.
  std::size_t found =
      textFound ? *textFound : FindIn(article.foldedText, searcher, needleSize);
  if (found == std::string::npos) {
    text = &article.title;
    place = MatchPlace::Title;
    found = FindIn(article.foldedTitle, searcher, needleSize);
  }
  if (found == std::string::npos) {
    if (!article.chapterMatches) return std::nullopt;
    text = &article.chapterTitle;
    place = MatchPlace::Chapter;
    found = FindIn(article.foldedChapterTitle, searcher, needleSize);
  }
  // The needle was found at a byte offset of the folded text, but the snippet needs bytes of the
  // original and the editor needs characters. "Città" takes 6 bytes and 5 characters, so neither
  // count can stand in for the other.
  const TextPlace start = PlaceOfFolded(*text, found);
  const TextPlace end = EndOfFolded(*text, found + needleSize);
  SearchHit hit;
  hit.Place = place;
  hit.Snippet = Snippet(*text, start.Byte, end.Byte);
  // For a title or chapter match TextOffset stays empty, as there is nothing to select in the
  // text.
  if (place == MatchPlace::Text) {
    hit.TextOffset = start.Character;
    hit.TextLength = end.Character - start.Character;
  }
  return hit;
}

}  // namespace

// True for an empty string as well, which is how both searches turn away a query that folds to
// nothing before it reaches a searcher or memmem.
bool IsBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsBlankByte); }

std::string PlainTextOf(std::string_view storedText) {
  std::string plain;
  bool first = true;
  // The break goes before each line but the first, so none trails the text. A flag is used rather
  // than a test for an empty `plain`, which would lose the break after an empty first line.
  ForEachPlainLine(ReadRtf(storedText), [&](const RunList& runs) {
    if (!first) plain += '\n';
    first = false;
    for (const TextRun& run : runs) plain += run.Text;
  });
  return plain;
}

std::string Snippet(std::string_view text, std::size_t startByte, std::size_t endByte) {
  // Lengths are counted in characters, not bytes. A match longer than kSnippetLength leaves no
  // room around it but is still shown whole.
  std::size_t matchLength = 0;
  for (std::size_t at = startByte; at < endByte; at = NextCharacter(text, at)) ++matchLength;
  const std::size_t room = kSnippetLength > matchLength ? kSnippetLength - matchLength : 0;

  // A third of the room before the match, the rest after; what one side cannot use goes to
  // the other.
  std::size_t cutStart = startByte;
  std::size_t cutEnd = endByte;
  // For a match of 6 characters the room is 54: up to 18 go before it and 36 after. If only 10
  // characters follow the match, the last loop raises the part before to as many as 44.
  std::size_t before = 0;
  std::size_t after = 0;
  while (before < room / 3 && cutStart > 0) cutStart = PriorCharacter(text, cutStart), ++before;
  while (before + after < room && cutEnd < text.size())
    cutEnd = NextCharacter(text, cutEnd), ++after;
  while (before + after < room && cutStart > 0) cutStart = PriorCharacter(text, cutStart), ++before;

  // Cut at a blank near the cut rather than inside a word: inward first, else outward.
  if (cutStart > 0 && !IsBlankByte(text[cutStart - 1])) {
    std::size_t at = cutStart;
    // The slack is counted in bytes and stops at the match, so moving the cut inward never removes
    // part of what was found.
    const std::size_t inward = std::min(startByte, cutStart + kWordSlack);
    while (at < inward && !IsBlankByte(text[at])) ++at;
    if (at < inward) {
      cutStart = at + 1;
    } else {
      at = cutStart;
      const std::size_t outward = cutStart > kWordSlack ? cutStart - kWordSlack : 0;
      while (at > outward && !IsBlankByte(text[at - 1])) --at;
      // Taken only when the outward scan reached the start of a word or of the text; a longer word
      // stays cut where the count of characters put it.
      if (at == 0 || IsBlankByte(text[at - 1])) cutStart = at;
    }
  }
  if (cutEnd < text.size() && !IsBlankByte(text[cutEnd])) {
    std::size_t at = cutEnd;
    // Mirror of the cut at the start: the end may move inward only as far as the end of the match.
    const std::size_t inward = std::max(endByte, cutEnd > kWordSlack ? cutEnd - kWordSlack : 0);
    while (at > inward && !IsBlankByte(text[at - 1])) --at;
    if (at > inward) {
      cutEnd = at - 1;
    } else {
      at = cutEnd;
      const std::size_t outward = std::min(text.size(), cutEnd + kWordSlack);
      while (at < outward && !IsBlankByte(text[at])) ++at;
      if (at == text.size() || IsBlankByte(text[at])) cutEnd = at;
    }
  }

  // One line: every run of blanks, tabs and line breaks as one blank.
  std::string snippet;
  // Collapsing blanks only shortens the range, so the range plus two ellipses is the most the
  // snippet can need.
  snippet.reserve(cutEnd - cutStart + 2 * kEllipsis.size());
  if (cutStart > 0) snippet += kEllipsis;
  bool blank = cutStart > 0;  // no blank right after the ellipsis
  for (std::size_t at = cutStart; at < cutEnd; ++at) {
    if (!IsBlankByte(text[at])) {
      snippet += text[at];
      blank = false;
    } else if (!blank) {
      snippet += ' ';
      blank = true;
    }
  }
  if (cutEnd < text.size()) {
    // `blank` is also true when nothing has been written since the opening ellipsis, hence the
    // look at the last character before removing it.
    if (blank && !snippet.empty() && snippet.back() == ' ') snippet.pop_back();
    snippet += kEllipsis;
  }
  return snippet;
}

SearchIndex SearchIndex::Build(Table& articles, Outline& outline) {
  Field& numArti = articles.FieldByName("NumArti");
  Field& desArti = articles.FieldByName("DesArti");
  Field& numCap = articles.FieldByName("NumCap");
  Field& desCap = articles.FieldByName("DesCap");
  Field& testomemo = articles.FieldByName("testomemo");
  OutlineBuilder builder;
  std::vector<std::string> plainTexts;
  plainTexts.reserve(static_cast<std::size_t>(articles.RecordCount()));
  // The builder and plainTexts each grow by one entry per record, so entry i of both describes the
  // same record. A record without stored text must still add an empty string to keep them in step.
  VisitEveryRecord(articles, [&] {
    builder.Add(articles.RecNo(), articles.CurrentRowId(), numArti.AsValue(), desArti.AsValue(),
                numCap.AsValue(), desCap.AsValue());
    const std::string* stored = TextBytes(testomemo.AsValue());
    plainTexts.push_back(stored ? PlainTextOf(*stored) : std::string());
  });
  Outline read = builder.Finish(articles.Version());

  SearchIndex index;
  index.m_chapters.reserve(read.Chapters.size());
  for (const OutlineChapter& chapter : read.Chapters)
    index.m_chapters.push_back({chapter.Title, Folded(chapter.Title)});
  index.m_articles.reserve(read.Articles.size());
  index.m_textStarts.reserve(read.Articles.size() + 1);
  const auto emptyText = static_cast<ArticleMarks>(ArticleMark::EmptyText);
  for (std::size_t i = 0; i < read.Articles.size(); ++i) {
    OutlineArticle& entry = read.Articles[i];
    Article& article = index.m_articles.emplace_back();
    article.plainText = std::move(plainTexts[i]);
    // With folded texts "ab" and "cde" the buffer holds "ab", end byte, "cde", end byte, and the
    // starts are 0 and 3, then 7 from the closing entry added after the loop.
    index.m_textStarts.push_back(index.m_foldedTexts.size());
    index.m_foldedTexts += Folded(article.plainText);
    index.m_foldedTexts += kTextEnd;
    article.title = entry.Title;
    article.foldedTitle = Folded(entry.Title);
    article.chapter = entry.Chapter;
    if (IsBlank(article.plainText)) entry.Marks |= emptyText;
  }
  // One start more than there are articles: it bounds the last text and gives Find a next start
  // for a match in the last article.
  index.m_textStarts.push_back(index.m_foldedTexts.size());
  // Handed over last, once the loops above have taken the titles and set the empty-text marks.
  outline = std::move(read);
  return index;
}

std::vector<SearchHit> SearchIndex::Find(std::string_view query, std::size_t detailed) const {
  const std::string needle = Folded(query);
  if (IsBlank(needle)) return {};
  // The searcher keeps iterators into `needle`, which must therefore stay alive and unchanged as
  // long as it is used.
  const Searcher searcher(needle.begin(), needle.end());

  std::vector<bool> chapterMatches(m_chapters.size());
  for (std::size_t i = 0; i < m_chapters.size(); ++i)
    chapterMatches[i] =
        FindIn(m_chapters[i].foldedTitle, searcher, needle.size()) != std::string::npos;

  // Each article's first match in its text, in one run through the buffer of folded texts.
  std::vector<std::size_t> textFound(m_articles.size(), std::string::npos);
  const char* const buffer = m_foldedTexts.data();
  const char* const bufferEnd = buffer + m_foldedTexts.size();
  // The loop ends when what remains is shorter than the needle; `from` always stands at the start
  // of an article's text or at the buffer's end.
  for (const char* from = buffer; static_cast<std::size_t>(bufferEnd - from) >= needle.size();) {
    const void* match = memmem(from, static_cast<std::size_t>(bufferEnd - from), needle.data(),
                               needle.size());
    if (!match) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(match) - buffer);
    // The first start beyond the match belongs to the next article, so the one before it owns the
    // match. With starts 0, 3, 7 and a match at 4, `next` points to 7, the article is 1 and its
    // offset is 1; the scan resumes at 7.
    const auto next = std::upper_bound(m_textStarts.begin(), m_textStarts.end(), at);
    const auto article = static_cast<std::size_t>(next - m_textStarts.begin()) - 1;
    textFound[article] = at - m_textStarts[article];
    from = buffer + *next;
  }

  static const std::string kNone;
  std::vector<SearchHit> hits;
  for (std::size_t i = 0; i < m_articles.size(); ++i) {
    const Article& article = m_articles[i];
    const Chapter& chapter = m_chapters[article.chapter];
    // The title is searched only when the text has no match, since a text match takes precedence
    // anyway.
    const bool inTitle = textFound[i] == std::string::npos &&
                         FindIn(article.foldedTitle, searcher, needle.size()) != std::string::npos;
    if (textFound[i] == std::string::npos && !inTitle && !chapterMatches[article.chapter])
      continue;
    // Past the detailed hits the snippet and the mapping back to the original are skipped. The
    // order of places chosen here must stay that of MatchArticle, or a hit's place would depend on
    // its rank in the list.
    if (hits.size() >= detailed) {
      SearchHit& hit = hits.emplace_back();
      hit.Article = i;
      hit.Place = textFound[i] != std::string::npos ? MatchPlace::Text
                  : inTitle                         ? MatchPlace::Title
                                                    : MatchPlace::Chapter;
      continue;
    }
    std::optional<SearchHit> hit =
        MatchArticle({article.plainText, kNone, article.title, article.foldedTitle,
                      chapter.title, chapter.foldedTitle, chapterMatches[article.chapter]},
                     searcher, needle.size(), textFound[i]);
    if (!hit) continue;
    hit->Article = i;
    hits.push_back(std::move(*hit));
  }
  return hits;
}

std::size_t SearchArticles(
    Table& articles, std::string_view query,
    const std::function<void(const OutlineArticle& article, const SearchHit& hit)>& found) {
  const std::string needle = Folded(query);
  if (IsBlank(needle)) return 0;
  const Searcher searcher(needle.begin(), needle.end());
  Field& numArti = articles.FieldByName("NumArti");
  Field& desArti = articles.FieldByName("DesArti");
  Field& numCap = articles.FieldByName("NumCap");
  Field& desCap = articles.FieldByName("DesCap");
  const Field& testomemo = articles.FieldByName("testomemo");
  // The chapter's title is folded once per run of its articles.
  std::string chapterTitle;
  std::string foldedChapterTitle;
  bool chapterMatches = false;
  bool chapterRead = false;
  std::size_t hits = 0;
  std::size_t index = 0;
  // Each text is read through one handle moved from row to row, which holds the file's read
  // lock for the walk: a statement per text would take and drop the lock every time.
  const Table::TextsOnDemand textsOnDemand(articles);
  VisitEveryRecord(articles, [&] {
    // The builder of an outline of this one article gives its entry as the outline shows it.
    OutlineBuilder builder;
    builder.Add(articles.RecNo(), articles.CurrentRowId(), numArti.AsValue(), desArti.AsValue(),
                numCap.AsValue(), desCap.AsValue());
    // A builder for each record yields exactly one article and one chapter, so front() is valid on
    // both. `entry` owns the strings that `article` and `title` refer to.
    const Outline entry = builder.Finish({});
    const OutlineArticle& article = entry.Articles.front();
    const std::string& title = entry.Chapters.front().Title;
    // Only the title is compared, not the chapter's number: neighbouring chapters with the same
    // title give the same match, so the folded form can be reused.
    if (!chapterRead || title != chapterTitle) {
      chapterTitle = title;
      foldedChapterTitle = Folded(chapterTitle);
      chapterMatches = FindIn(foldedChapterTitle, searcher, needle.size()) != std::string::npos;
      chapterRead = true;
    }
    // The largest possible limit asks for the whole text, not just its head.
    const Table::TextHead stored =
        articles.LongTextHead(testomemo, std::numeric_limits<std::size_t>::max());
    // A null or numeric value is searched as an empty text, so the article can still match by its
    // title or its chapter's title.
    const std::string plainText =
        stored.null || stored.number ? std::string() : PlainTextOf(stored.bytes);
    std::optional<SearchHit> hit =
        MatchArticle({plainText, Folded(plainText), article.Title, Folded(article.Title),
                      chapterTitle, foldedChapterTitle, chapterMatches},
                     searcher, needle.size());
    if (hit) {
      // `index` advances for every record visited, matching or not, so a hit on the third record
      // carries 2.
      hit->Article = index;
      ++hits;
      // The article and the hit live only for this record; a callback that needs them later must
      // copy them.
      found(article, *hit);
    }
    ++index;
  });
  return hits;
}

}  // namespace pattario
