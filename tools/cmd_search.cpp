// pattario-cli search TEXT: the articles whose chapter title, title or text contain TEXT, as
// the main window's search finds them (case and accents ignored), one line each in record
// order: "Art. N<TAB>title<TAB>snippet". Exit status 1 when no article contains it, as grep.
#include <iostream>

#include "outline/outline.h"
#include "outline/search.h"
#include "platform/rtf/codepages.h"
#include "platform/text/quoted.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

// A field of the output line: a tab inside it would split the line's fields.
std::string AsField(std::string text) {
  for (char& c : text)
    if (c == '\t') c = ' ';
  return text;
}

int RunSearch(const Args& args) {
  std::string typed;
  for (const std::string& word : args.positional) {
    if (!typed.empty()) typed += ' ';
    typed += word;
  }
  // A terminal set to an older code page passes bytes that are not UTF-8: read as the stored
  // texts are.
  const std::string query = rtf::Utf8OrCp1252(typed);
  if (query.find_first_not_of(" \t") == std::string::npos)
    throw UsageError("indicare il testo da cercare");
  ArticleStore store(args.db);
  // The texts are read one at a time; only the lines of the hits are kept, printed once the
  // walk is through (a walk stopped by a bad value prints nothing).
  std::string lines;
  const std::size_t hits = SearchArticles(
      store.ZTable1, query, [&lines](const OutlineArticle& article, const SearchHit& hit) {
        lines += "Art. ";
        lines += article.NumberText.empty() ? "\u2014" : article.NumberText;
        lines += '\t' + AsField(article.Title) + '\t' + AsField(hit.Snippet) + '\n';
      });
  if (hits == 0) {
    std::cerr << "Nessun articolo contiene " << Quoted(query) << "\n";
    return 1;
  }
  std::cout << lines;
  return 0;
}

const Registrar kSearch({
    "search",
    "search TESTO",
    "elenca gli articoli che contengono TESTO nel titolo del capitolo, nel titolo o nel testo "
    "(maiuscole e accenti non contano): \"Art. N<TAB>titolo<TAB>estratto\"; esce con 1 se "
    "nessuno lo contiene",
    {},
    RunSearch,
    {},
});

}  // namespace

}  // namespace pattario::cli
