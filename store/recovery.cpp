/*
 * Turns one version of an article into an RTF file the user can recover it from, or into plain
 * text. CurrentArticle takes the version from the table's current record, StoredArticle from the
 * row a ConflictError carries. Both give an ArticleVersion, which WriteRecoveryFile and
 * PlainArticleText lay out with the same title lines and the same test for a separate print text.
 */
#include "store/recovery.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/data/conflicterror.h"
#include "platform/data/table.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"

namespace pattario {

namespace {

std::string FieldText(Table& articles, const char* name) { return articles.FieldByName(name).AsString(); }

std::string StoredText(Table& articles, const ConflictError& conflict, const char* name) {
  // The stored row is indexed like the table's fields, so the table supplies the position for the
  // name.
  return RawText(conflict.Stored()[articles.FieldByName(name).Index()]);
}

// "Art. 12  Scavi" and "Capitolo 3  Opere" (the chapter line only when there is one).
std::vector<std::string> TitleLines(const ArticleVersion& version) {
  std::vector<std::string> lines{"Art. " + (version.number.empty() ? std::string("\u2014") : version.number) +
                                 "  " + version.title};
  if (!version.chapterNumber.empty() || !version.chapterTitle.empty())
    lines.push_back("Capitolo " + version.chapterNumber + "  " + version.chapterTitle);
  return lines;
}

// TestoArti is written apart only when it is not the same text as testomemo.
bool PrintTextDiffers(const ArticleVersion& version) {
  return !version.printText.empty() && version.printText != version.text;
}

std::string PlainLinesOf(const std::string& text) {
  std::string plain;
  for (const std::string& line : PlainLines(ReadRtf(text))) plain += line + "\n";
  return plain;
}

// Plain text, or an RTF document, appended as the reader reads it.
void AppendText(RichText& document, const std::string& text) {
  if (IsRtf(text)) {
    AppendRtf(document, text);
    return;
  }
  // Plain text becomes RTF first, so both kinds enter the document through AppendRtf.
  std::string rtf;
  AppendRtfText(rtf, text);
  AppendRtf(document, rtf);
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, not a buffer shared between threads. The result
  // looks like "20250131-094205".
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// The article number as a file name takes it: digits and a sign, anything else replaced.
std::string NamePart(const std::string& number) {
  if (number.empty()) return "senza-numero";
  std::string part;
  // "12/3" becomes "12_3", so no slash from the number can add a folder to the path. A multi-byte
  // character gives one "_" for each byte.
  for (char c : number) part += (c >= '0' && c <= '9') || c == '-' ? c : '_';
  return part;
}

}  // namespace

ArticleVersion CurrentArticle(Table& articles) {
  // The values are matched to ArticleVersion's members by position: keep this order here and in
  // StoredArticle.
  return {FieldText(articles, "NumArti"), FieldText(articles, "DesArti"), FieldText(articles, "NumCap"),
          FieldText(articles, "DesCap"),  FieldText(articles, "testomemo"), FieldText(articles, "TestoArti")};
}

ArticleVersion StoredArticle(Table& articles, const ConflictError& conflict) {
  // A row that is gone has no stored values: the version is empty, its title shows a dash and its
  // file name says "senza-numero".
  if (conflict.RowGone()) return {};
  return {StoredText(articles, conflict, "NumArti"),   StoredText(articles, conflict, "DesArti"),
          StoredText(articles, conflict, "NumCap"),    StoredText(articles, conflict, "DesCap"),
          StoredText(articles, conflict, "testomemo"), StoredText(articles, conflict, "TestoArti")};
}

std::string RecoveryFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; used as it is, it would make the folder relative to the
    // working directory.
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return (base / "pattario" / "recupero").string();
}

std::string WriteRecoveryFile(const ArticleVersion& version, const std::string& whose,
                              const std::string& heading) {
  const std::filesystem::path folder = RecoveryFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw FileError(folder.string(), error.value(), FileOperation::CreateFolder);

  RichText document = ReadRtf("");
  std::vector<std::string> lines{heading, ""};
  for (const std::string& line : TitleLines(version)) lines.push_back(line);
  lines.push_back("");
  AppendPlainLines(document, lines);
  AppendText(document, version.text);
  if (PrintTextDiffers(version)) {
    AppendPlainLines(document, {"", "", "TestoArti (testo per le stampe):"});
    AppendText(document, version.printText);
  }

  // `whose` enters the name unchanged, unlike the number, so it must be fit for a file name.
  const std::string stem = "articolo-" + NamePart(version.number) + "-" + Timestamp() + "-" + whose;
  std::filesystem::path path = folder / (stem + ".rtf");
  // The timestamp stops at seconds, so a second file for the same article and `whose` within one
  // second gets "-2", the next "-3". A failed exists counts as a free name and ends the loop.
  for (int n = 2; std::filesystem::exists(path, error); ++n)
    path = folder / (stem + "-" + std::to_string(n) + ".rtf");
  SaveFile(path.string(), WriteRtf(document));
  return path.string();
}

std::string PlainArticleText(const ArticleVersion& version) {
  std::string plain;
  for (const std::string& line : TitleLines(version)) plain += line + "\n";
  plain += "\n" + PlainLinesOf(version.text);
  // The print text follows under its own heading only when it adds something: if it is empty or
  // equals the main text, the output ends with the main text.
  if (PrintTextDiffers(version))
    plain += "\nTestoArti (testo per le stampe):\n" + PlainLinesOf(version.printText);
  return plain;
}

}  // namespace pattario
