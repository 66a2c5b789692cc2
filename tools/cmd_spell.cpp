// pattario-cli spell: the misspelt words of every article's title and text, as the editors
// underline them, one line per word and article in record order:
// "Art. N<TAB>parola<TAB>suggerimenti" (up to 8, separated by ", "). A word misspelt several
// times in one article, in capitals or not, is listed once, as first met; the suggestions of a
// word are looked up once.
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "outline/search.h"
#include "outline/walk.h"
#include "spell/speller.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

// "L'appaltatroe" at a sentence's start is the word "l'appaltatroe" met again.
std::string CaseFolded(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return spell::DictionaryForm(word);
}

int RunSpell(const Args& args) {
  if (!args.positional.empty()) throw UsageError("il comando non prende argomenti");
  const std::unique_ptr<spell::Speller> speller = spell::OpenItalianSpeller();
  ArticleStore store(args.db);
  Table& articles = store.ZTable1;
  std::unordered_map<std::string, std::string> suggestionsOf;
  std::string out;
  VisitEveryRecord(articles, [&] {
    const std::string number = articles.FieldByName("NumArti").AsString();
    std::unordered_set<std::string> listed;
    for (const std::string& text :
         {articles.FieldByName("DesArti").AsString(), PlainTextOf(articles.FieldByName("testomemo").AsString())}) {
      for (const spell::WordSpan& span : speller->MisspeltWords(text)) {
        std::string word = text.substr(span.Begin, span.End - span.Begin);
        if (!listed.insert(CaseFolded(word)).second) continue;
        auto [found, added] = suggestionsOf.try_emplace(word);
        if (added) {
          for (const std::string& suggestion : speller->Suggestions(word)) {
            if (!found->second.empty()) found->second += ", ";
            found->second += suggestion;
          }
        }
        out += "Art. " + (number.empty() ? std::string("\u2014") : number) + '\t' + word + '\t' +
               found->second + '\n';
      }
    }
    std::cout << out;
    out.clear();
  });
  std::cout.flush();
  return 0;
}

const Registrar kSpell({
    "spell",
    "spell",
    "elenca le parole non riconosciute dal dizionario italiano (hunspell-it e l'elenco personale) "
    "nei titoli e nei testi degli articoli: \"Art. N<TAB>parola<TAB>suggerimenti\"",
    {},
    RunSpell,
    {},
});

}  // namespace

}  // namespace pattario::cli
