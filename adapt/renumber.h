#pragma once
// "Rinumera articoli…": the articles numbered from 1 (or a start number) up, in the record
// set's order, and optionally the references to them in the texts ("art. 12", "articolo 12",
// "artt. 12 e 13") changed to the new numbers, each one as the user confirms it.
//
// - Planning walks the record set once (VisitEveryRecord); with references it reads every
//   article's two texts, each on its own, as replacing does (StoredText).
// - A reference is changed only when its number was the number of exactly one article: a
//   repeated number names no article for sure. References followed closely by the name of a law
//   ("art. 12 del D.Lgs. 36/2023") are listed unticked: they cite another text.
// - Applying is one BulkChange (one transaction, the backup copy first); each changed article
//   is posted once through the record set, its number and its texts together. It is refused
//   when the records changed since the plan.
// - The last number may not pass 2,147,483,647, the largest article number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapt/replace.h"
#include "platform/data/table.h"

namespace pattario {

class Connection;

// The start number as typed: a whole number from 1 to 2,147,483,647; else std::invalid_argument
// with the Italian message.
std::int32_t ParseStartNumber(std::string_view typed);

// A reference to an article in a text: the digits of its number.
struct ArticleReference {
  TextSpan Digits;
  std::int64_t Number = 0;
  bool CitesALaw = false;  // a law's name follows closely
};
// The references of a plain text, in order: "art. 12", "Art.12", "articolo 12", "artt. 12, 13
// e 14", "articoli 4 e 5" (case ignored; a number glued to letters, "12bis", is no reference).
std::vector<ArticleReference> FindArticleReferences(std::string_view text);

struct NumberChange {
  std::int64_t RowId = 0;
  std::string OldNumber;  // as stored; "" when null
  std::int32_t NewNumber = 0;
  std::string Title;
};

struct ReferenceChange {
  std::int64_t RowId = 0;
  std::string ArticleNumber;  // of the article whose text holds it, as stored
  ReplaceField Field = ReplaceField::testomemo;
  std::size_t Ordinal = 0;  // among the field's references, in text order
  std::int32_t OldNumber = 0;
  std::int32_t NewNumber = 0;
  bool Proposed = true;  // ticked at first: no law's name follows
  std::string Before;
  std::string After;
};

struct RenumberPlan {
  std::vector<NumberChange> Numbers;  // every article, in record order
  std::vector<ReferenceChange> References;
  Table::ContentVersion Version;
};

RenumberPlan PlanRenumbering(Table& articles, std::int32_t from, bool withReferences);

struct RenumberOutcome {
  std::size_t Numbers = 0;     // articles whose number changed
  std::size_t References = 0;  // references changed
  std::string BackupPath;      // empty when nothing needed changing
  bool Cancelled = false;
};

// Numbers the articles as planned and changes the references whose `chosen` entry is true (one
// per plan reference).
RenumberOutcome ApplyRenumbering(Table& articles, Connection& connection, const RenumberPlan& plan,
                                 const std::vector<bool>& chosen, const WalkProgress& progress = {});

}  // namespace pattario
