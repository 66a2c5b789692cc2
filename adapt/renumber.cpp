/*
 * Numbers the articles in sequence and, on request, carries the new numbers into the references in
 * their texts, in two passes. PlanRenumbering reads the records and lists the new numbers and the
 * references to a number that changes, writing nothing; ApplyRenumbering takes that plan with the
 * user's choices and writes it inside one BulkChange. Between the two a reference is known by row,
 * field and ordinal, so both must find references with FindArticleReferences over the same
 * StoredText plain text. The plan's version ties them: when the record set no longer has it,
 * applying is refused.
 */
#include "adapt/renumber.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "adapt/bulkchange.h"
#include "outline/walk.h"
#include "platform/data/connection.h"

namespace pattario {

namespace {

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

bool IsAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Small(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whether `text` at `at` begins with `word` (small ASCII letters), case ignored.
bool StartsWith(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Small(text[at + i]) != word[i]) return false;
  return true;
}

// Blanks, tabs and no-break blanks.
std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  for (;;) {
    if (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
      ++at;
    } else if (text.substr(at, 2) == "\xc2\xa0") {
      at += 2;
    } else {
      return at;
    }
  }
}

// The names of laws that a reference to another text's article is followed by.
constexpr std::string_view kLawNames[] = {"d.lgs", "d. lgs", "dlgs", "d.p.r", "dpr", "legge", "l. ", "c.c.",
                                          "codice", "decreto", "regolamento", "d.m.", "direttiva", "r.d."};
constexpr std::size_t kLawDistance = 40;

// Looked for up to the next reference or the end of the clause.
bool LawFollows(std::string_view text, std::size_t at) {
  const std::size_t end = std::min(text.size(), at + kLawDistance);
  for (std::size_t i = at; i < end; ++i) {
    // The next reference ends the search: in "art. 3 e art. 5 della legge" the law belongs to 5
    // and not to 3. Looking at text[i - 1] needs `at` above 0, which holds because the caller
    // passes the end of a number.
    if (text[i] == ';' || (StartsWith(text, i, "art") && !IsAsciiLetterOrDigit(text[i - 1]))) return false;
    for (std::string_view name : kLawNames)
      if (StartsWith(text, i, name)) return true;
  }
  return false;
}

// Only a plural word opens a list: "art. 4, 5" gives the reference 4 alone, "artt. 4, 5" gives
// both.
struct Keyword {
  std::string_view word;
  bool plural;
};
constexpr Keyword kKeywords[] = {{"articoli", true}, {"articolo", false}, {"artt.", true}, {"art.", false}};

std::optional<std::int32_t> NumberOf(const std::string& text) {
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// Thrown out of the record loop when the progress callback returns false, and caught apart from
// errors: a cancel becomes an outcome and not a failure.
struct WalkStopped {};

}  // namespace

std::int32_t ParseStartNumber(std::string_view typed) {
  std::string_view digits = typed;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
  if (!allDigits)
    throw std::invalid_argument("\u00ab" + std::string(typed) + "\u00bb non \u00e8 un numero di partenza: indicare un numero intero da 1 a 2147483647.");
  // Leading zeros go first so that the length test below counts significant digits: "00000000012"
  // becomes "12". All zeros leave an empty view, where from_chars changes nothing and the number
  // stays 0, refused as below 1.
  const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  std::int64_t number = 0;
  // Ten digits at most reach from_chars, and 9999999999 fits in 64 bits; the comma then compares
  // the parsed value, so 2147483648 is refused here.
  if (significant.size() > 10 || (std::from_chars(significant.data(), significant.data() + significant.size(), number),
                                   number > kLargestNumber))
    throw std::invalid_argument("Il numero di partenza " + std::string(digits) +
                                " supera 2147483647, il numero di articolo pi\u00f9 grande.");
  if (number < 1) throw std::invalid_argument("Il numero di partenza deve essere almeno 1.");
  return static_cast<std::int32_t>(number);
}

std::vector<ArticleReference> FindArticleReferences(std::string_view text) {
  std::vector<ArticleReference> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A keyword may not start inside a word: the "art" in "quart. 3" is preceded by a letter.
    if (Small(text[at]) != 'a' || (at > 0 && IsAsciiLetterOrDigit(text[at - 1]))) continue;
    const Keyword* keyword = nullptr;
    for (const Keyword& candidate : kKeywords)
      if (StartsWith(text, at, candidate.word)) {
        keyword = &candidate;
        break;
      }
    if (!keyword) continue;
    const std::size_t listStart = found.size();
    std::size_t next = at + keyword->word.size();
    if (keyword->word.back() != '.' && next < text.size() && IsAsciiLetterOrDigit(text[next])) continue;
    for (;;) {
      next = SkipBlanks(text, next);
      std::size_t end = next;
      while (end < text.size() && IsDigit(text[end])) ++end;
      // Ends a list too: in "artt. 12, 13bis" the 13 is left out and the 12 found before it stays.
      // Ten digits at most fit the 64-bit number.
      if (end == next || end - next > 10 || (end < text.size() && IsAsciiLetterOrDigit(text[end]))) break;
      ArticleReference reference;
      reference.Digits = {next, end};
      std::from_chars(text.data() + next, text.data() + end, reference.Number);
      reference.CitesALaw = LawFollows(text, end);
      found.push_back(reference);
      if (!keyword->plural) break;
      // "12, 13 e 14", "12 ed 13"
      std::size_t joint = SkipBlanks(text, end);
      if (joint < text.size() && text[joint] == ',') {
        next = joint + 1;
      } else if (StartsWith(text, joint, "ed ")) {
        next = joint + 3;
      } else if (StartsWith(text, joint, "e ")) {
        next = joint + 2;
      } else {
        break;
      }
    }
    // A law named after a list ("artt. 1 e 2 della legge 241/1990") is named after each of its
    // numbers.
    if (found.size() > listStart && found.back().CitesALaw)
      for (std::size_t i = listStart; i < found.size(); ++i) found[i].CitesALaw = true;
    // Resumes on the character after the last number, since the loop adds one: for "art. 12"
    // Digits is {5, 7} and the scan goes on at 7.
    if (found.size() > listStart) at = found.back().Digits.End - 1;
  }
  return found;
}

RenumberPlan PlanRenumbering(Table& articles, std::int32_t from, bool withReferences) {
  if (from < 1) throw std::invalid_argument("Il numero di partenza deve essere almeno 1.");
  // From 2147483640 with 10 articles the last number would be 2147483649; the sum is made in 64
  // bits so that it can be compared with the limit.
  const std::int64_t last = static_cast<std::int64_t>(from) + articles.RecordCount() - 1;
  if (last > kLargestNumber)
    throw std::invalid_argument("Partendo da " + std::to_string(from) + ", l'ultimo articolo avrebbe il numero " +
                                std::to_string(last) + ", oltre 2147483647: scegliere un numero di partenza minore.");
  RenumberPlan plan;
  Field& numArti = articles.FieldByName("NumArti");
  Field& desArti = articles.FieldByName("DesArti");
  {
    // The numbers first, without a text: the references to keep are known before the texts
    // are read, so that a long document's references are never all held at once.
    Table::TextsOnDemand textsOnDemand(articles);
    std::int32_t next = from;
    VisitEveryRecord(articles, [&] {
      plan.Numbers.push_back({articles.CurrentRowId(), numArti.AsString(), next++, desArti.AsString()});
    });
  }
  plan.Version = articles.Version();
  if (!withReferences) return plan;

  // Old number -> new number, for the numbers exactly one article had and that change.
  std::map<std::int64_t, std::optional<std::int32_t>> renumbered;
  for (const NumberChange& change : plan.Numbers)
    if (const std::optional<std::int32_t> old = NumberOf(change.OldNumber)) {
      // A number met twice stays in the map with no new number, so a third article with it finds
      // the entry and cannot revive it. Old numbers 1, 2, 2, 5 renumbered from 1 give 1 -> 1, 2 ->
      // none, 5 -> 4, and the erase below leaves only 5 -> 4.
      auto [entry, added] = renumbered.emplace(*old, change.NewNumber);
      if (!added) entry->second.reset();
    }
  std::erase_if(renumbered, [](const auto& entry) { return !entry.second || *entry.second == entry.first; });
  if (renumbered.empty()) return plan;

  VisitEveryRecord(articles, [&] {
    for (ReplaceField place : {ReplaceField::TestoArti, ReplaceField::testomemo}) {
      const Field& field = articles.FieldByName(place == ReplaceField::TestoArti ? "TestoArti" : "testomemo");
      if (field.IsNull()) continue;
      const StoredText text(field.AsString(), true);
      const std::string& plain = text.Plain();
      const std::vector<ArticleReference> references = FindArticleReferences(plain);
      for (std::size_t i = 0; i < references.size(); ++i) {
        const auto mapped = renumbered.find(references[i].Number);
        if (mapped == renumbered.end()) continue;
        ReferenceChange& change = plan.References.emplace_back();
        change.RowId = articles.CurrentRowId();
        change.ArticleNumber = numArti.AsString();
        change.Field = place;
        // Counts the references skipped above as well, because ApplyRenumbering uses it as an
        // index into a fresh FindArticleReferences of the same field.
        change.Ordinal = i;
        change.Proposed = !references[i].CitesALaw;
        change.OldNumber = static_cast<std::int32_t>(references[i].Number);
        change.NewNumber = *mapped->second;
        std::tie(change.Before, change.After) =
            BeforeAndAfter(plain, references[i].Digits, std::to_string(change.NewNumber));
      }
    }
  });
  // The texts were only read.
  plan.Version = articles.Version();
  return plan;
}

RenumberOutcome ApplyRenumbering(Table& articles, Connection& connection, const RenumberPlan& plan,
                                 const std::vector<bool>& chosen, const WalkProgress& progress) {
  if (chosen.size() != plan.References.size())
    throw std::logic_error("ApplyRenumbering: one choice per reference is needed");
  articles.ResolvePendingChanges();
  if (!(articles.Version() == plan.Version))
    throw std::runtime_error(
        "Gli articoli sono cambiati dopo l'anteprima: ripetere la rinumerazione. Nessuna modifica fatta.");
  // The chosen references of each article: field -> ordinal -> new number.
  std::map<std::int64_t, std::map<ReplaceField, std::map<std::size_t, std::int32_t>>> references;
  RenumberOutcome outcome;
  for (std::size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i]) {
      const ReferenceChange& change = plan.References[i];
      references[change.RowId][change.Field][change.Ordinal] = change.NewNumber;
      ++outcome.References;
    }
  // Compared as strings, as in the loop below, so a null number, held as "", counts as a change.
  for (const NumberChange& change : plan.Numbers)
    if (change.OldNumber != std::to_string(change.NewNumber)) ++outcome.Numbers;
  if (outcome.Numbers == 0 && outcome.References == 0) return outcome;

  // Made only after the early return, so that a plan with nothing to do writes no backup. It lives
  // until the function ends: leaving without Commit, by return or by exception, lets its
  // destructor roll the articles back.
  BulkChange change(connection, articles);
  outcome.BackupPath = change.BackupPath();
  Table::TextsOnDemand textsOnDemand(articles);
  articles.DisableControls();
  // The record set's order as it changes: a renumbered article moves to its number's place.
  std::vector<std::int64_t> order;
  for (const NumberChange& number : plan.Numbers) order.push_back(number.RowId);
  try {
    int done = 0;
    for (const NumberChange& number : plan.Numbers) {
      const auto texts = references.find(number.RowId);
      const bool newNumber = number.OldNumber != std::to_string(number.NewNumber);
      if (newNumber || texts != references.end()) {
        // Finds the article where it now stands. With rows A, B, C, if posting A puts it at record
        // 3, `order` becomes B, C, A and B is next looked for at record 1.
        const auto place = std::find(order.begin(), order.end(), number.RowId);
        articles.MoveTo(static_cast<int>(place - order.begin()) + 1);
        if (articles.CurrentRowId() != number.RowId)
          throw std::runtime_error("Gli articoli sono cambiati durante la rinumerazione. Nessuna modifica fatta.");
        // The new texts are ready before Edit, so a text that cannot be converted fails while the
        // record is not yet being edited.
        std::vector<std::pair<Field*, std::string>> newTexts;
        if (texts != references.end())
          for (const auto& [field, ordinals] : texts->second) {
            Field& textField = articles.FieldByName(field == ReplaceField::TestoArti ? "TestoArti" : "testomemo");
            const StoredText text(textField.AsString(), true);
            const std::vector<ArticleReference> found = FindArticleReferences(text.Plain());
            // Ordinals come out of the map in rising order, the order Replaced needs for its
            // edits.
            std::vector<StoredText::Edit> edits;
            for (const auto& [ordinal, newNumberOfReference] : ordinals)
              if (ordinal < found.size()) edits.push_back({found[ordinal].Digits, std::to_string(newNumberOfReference)});
            newTexts.emplace_back(&textField, text.Replaced(edits));
          }
        articles.Edit();
        if (newNumber) articles.FieldByName("NumArti").SetAsInteger(number.NewNumber);
        for (auto& [field, text] : newTexts) field->SetAsString(text);
        articles.Post();
        const auto moved = static_cast<std::size_t>(articles.RecNo() - 1);
        order.erase(place);
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(moved), number.RowId);
      }
      // Reported for unchanged articles too, so the count reaches the plan's size. A stop after
      // the last one still cancels, as the commit comes later.
      if (progress && !progress(++done, static_cast<int>(plan.Numbers.size()))) throw WalkStopped{};
    }
    change.Commit();
  } catch (const WalkStopped&) {
    // Controls are enabled again before `change` is destroyed and rolls back; the emptied outcome
    // carries no counts and no backup path.
    articles.EnableControls();
    outcome = {};
    outcome.Cancelled = true;
    return outcome;
  } catch (...) {
    try {
      articles.EnableControls();
    } catch (...) {
      // The change's own failure is the one to report.
    }
    throw;
  }
  articles.EnableControls();
  return outcome;
}

}  // namespace pattario
