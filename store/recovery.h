#pragma once
// Recovery files: a version of an article that an answer to a conflict set aside (the user's
// changes on "Ricarica", the other program's version on "Sovrascrivi"), kept as an RTF
// document that any word processor opens: a heading saying what it is, the article's number,
// title and chapter, then its text with its formatting (TestoArti after it, as plain text or
// RTF, when it differs from testomemo).
//
// Place: $XDG_DATA_HOME/pattario/recupero, else $HOME/.local/share/pattario/recupero, created
// when missing. Name: articolo-<N>-<AAAAMMGG-hhmmss>-<whose>.rtf ("senza-numero" for N when
// the article has none), with -2, -3... when the name is taken. A file is never replaced.
#include <string>

namespace pattario {

class ConflictError;
class Table;

// An article's fields as text, as the record set holds them.
struct ArticleVersion {
  std::string number;         // NumArti
  std::string title;          // DesArti
  std::string chapterNumber;  // NumCap
  std::string chapterTitle;   // DesCap
  std::string text;           // testomemo: RTF, or plain text
  std::string printText;      // TestoArti
};

// The current record of the article record set (the pending values in edit or insert state).
ArticleVersion CurrentArticle(Table& articles);
// The row that a conflict found in the file; an empty version when the row is gone.
ArticleVersion StoredArticle(Table& articles, const ConflictError& conflict);

std::string RecoveryFolder();

// Saves the version with `heading` above it; answers the file's path. A failure is a FileError
// naming the file or folder, and leaves no file.
std::string WriteRecoveryFile(const ArticleVersion& version, const std::string& whose,
                              const std::string& heading);

// The version as plain text: "Art. N  title", "Capitolo N  title", a blank line, the text's
// lines (and TestoArti's when it differs); for the clipboard and for comparing.
std::string PlainArticleText(const ArticleVersion& version);

}  // namespace pattario
