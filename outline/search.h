#pragma once
// "Cerca negli articoli": the articles whose chapter title, title or text contain what the user
// typed, ignoring case and accents (fold.h): "citta" finds "Città", "perche" finds "Perché".
//
// The text searched is the article's plain text as the editor shows it: testomemo read by the
// program's RTF reader, its lines joined by line breaks. So control words never match ("par"
// finds only a "par" of the text), a word split by a change of formatting matches whole
// ("{\b con}tratto" holds "contratto"), and "\u224 " or "\'e0" read as "à".
//
// The index is built once per outline: it walks the record set once (First, then Next as many
// times as it counts records, with the bound controls held still, and back to the current
// record afterwards) and keeps every article's plain text and its folded form in memory, so
// that a search only scans folded text: the folded texts lie end to end in one buffer, each
// closed by a byte no UTF-8 text holds, and a search runs through the buffer once (memmem),
// skipping to the next article at each article's first match.
//
// A hit is one article, in record order. DECIDED: the snippet comes from the text when the
// text matches, else from the title, else from the chapter's title: the text's snippet is the
// one that tells most. It is one line of about 60 characters around the first match, with
// "…" where it is cut.
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outline/outline.h"

namespace pattario {

class Table;

enum class MatchPlace { Text, Title, Chapter };

struct SearchHit {
  std::size_t Article = 0;  // index in Outline::Articles
  MatchPlace Place = MatchPlace::Text;
  std::string Snippet;
  // The first match in the plain text, in characters (code points), when the text holds one:
  // where the editor selects it.
  std::optional<std::size_t> TextOffset;
  std::size_t TextLength = 0;
};

// About 60 characters of `text` on one line around the characters [start, start + length):
// line breaks and tabs as blanks, cut preferably at a blank, "…" where something is left out.
inline constexpr std::size_t kSnippetLength = 60;
std::string Snippet(std::string_view text, std::size_t startByte, std::size_t endByte);

class SearchIndex {
 public:
  SearchIndex() = default;

  // Walks the article record set once, reading every article's text (field testomemo) with
  // its short columns, and makes `outline` the outline of that walk, empty-text marks
  // included: the index and the outline then describe the same records, whatever changed
  // since the outline was read. A failure of the table propagates (the outline is then left
  // as it was).
  static SearchIndex Build(Table& articles, Outline& outline);

  // The articles matching `query`, in record order. A query that folds to nothing (empty,
  // blanks only) matches nothing. Only the first `detailed` hits get their snippet and their
  // place in the text (a list that shows the first ones spares the others' cost); the others
  // say which article and where it matched.
  std::vector<SearchHit> Find(
      std::string_view query,
      std::size_t detailed = std::numeric_limits<std::size_t>::max()) const;

  std::size_t ArticleCount() const { return m_articles.size(); }
  // The article's plain text, as searched.
  const std::string& PlainText(std::size_t article) const { return m_articles[article].plainText; }

 private:
  struct Article {
    std::string plainText;
    std::string title;
    std::string foldedTitle;
    std::size_t chapter = 0;
  };
  // The folded text of article i is m_foldedTexts[m_textStarts[i], m_textStarts[i + 1] - 1),
  // followed by kTextEnd.
  std::string m_foldedTexts;
  std::vector<std::size_t> m_textStarts;
  struct Chapter {
    std::string title;
    std::string foldedTitle;
  };
  std::vector<Article> m_articles;
  std::vector<Chapter> m_chapters;
};

// The same search without an index, for a single run over a file of any size: walks the record
// set once (as Build does), reading one text at a time, and hands every matching article to
// `found` as the walk meets it, in record order, with its entry as the outline shows it (its
// number, title and caption; marks that need the whole outline, such as a repeated number,
// are not set). Memory holds one article's text, whatever the number of articles. Returns the
// number of hits; a failure of the table propagates.
std::size_t SearchArticles(
    Table& articles, std::string_view query,
    const std::function<void(const OutlineArticle& article, const SearchHit& hit)>& found);

// The plain text of a stored text, as the editor shows it: read by the RTF reader, lines
// joined by "\n".
std::string PlainTextOf(std::string_view storedText);
// Nothing but blanks, tabs and line breaks: an empty text.
bool IsBlank(std::string_view text);

}  // namespace pattario
