// pattario-cli init [PATH] [--sample]: creates a new article database with both tables.
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "SampleTxt.h"
#include "SchemaSql.h"
#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "platform/rtf/rtf.h"
#include "tools/cli.h"
#include "platform/text/quoted.h"

namespace pattario::cli {

namespace {

// --- The sample tender document (data/sample.txt, whose header describes the markup) ---

struct SampleArticle {
  int numCap = 0;
  std::string desCap;
  int numArti = 0;
  std::string desArti;
  RichText text;
};

TFontParams Font(const char* name, int size, TFontStyles style = 0) {
  TFontParams font;
  font.Name = name;
  font.Size = size;
  font.Style = style;
  return font;
}

const TFontParams kBody = Font("FreeSans", 11);

// A paragraph's text with its **bold**, //italic// and __underlined__ toggles.
std::vector<TextRun> Runs(std::string_view line, const TFontParams& base) {
  std::vector<TextRun> runs;
  TFontParams font = base;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) runs.push_back({std::move(text), font});
    text.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    std::string_view mark = line.substr(i, 2);
    TFontStyles toggle = mark == "**"   ? fsBold
                         : mark == "//" ? fsItalic
                         : mark == "__" ? fsUnderline
                                        : 0;
    if (toggle) {
      flush();
      font.Style ^= toggle;
      i += 2;
    } else {
      text += line[i++];
    }
  }
  flush();
  return runs;
}

Paragraph MakeParagraph(std::string_view line) {
  Paragraph paragraph;
  paragraph.Alignment = paJustify;
  paragraph.BreakFont = kBody;
  if (line == "~") {  // the editor's empty line
    paragraph.Runs = {{" ", Font("FreeSerif", 10)}};
  } else if (line.starts_with("! ")) {
    paragraph.Alignment = paCenter;
    paragraph.Runs = Runs(line.substr(2), Font("FreeSans", 12, fsBold));
  } else if (line.starts_with("^ ")) {
    paragraph.Alignment = paCenter;
    paragraph.Runs = Runs(line.substr(2), kBody);
  } else if (line.starts_with("< ")) {
    paragraph.Alignment = paLeft;
    paragraph.Runs = Runs(line.substr(2), kBody);
  } else {
    paragraph.Runs = Runs(line, kBody);
  }
  return paragraph;
}

// "N Title" after a chapter or article mark.
std::pair<int, std::string> NumberAndTitle(std::string_view rest) {
  std::size_t blank = rest.find(' ');
  return {std::stoi(std::string(rest.substr(0, blank))), std::string(rest.substr(blank + 1))};
}

std::vector<SampleArticle> SampleArticles() {
  std::vector<SampleArticle> articles;
  int numCap = 0;
  std::string desCap;
  std::string_view rest = SampleTxt;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("== ")) {
      auto [number, title] = NumberAndTitle(line.substr(3));
      articles.push_back({numCap, desCap, number, title, {}});
    } else if (line.starts_with("= ")) {
      std::tie(numCap, desCap) = NumberAndTitle(line.substr(2));
    } else if (!articles.empty()) {
      articles.back().text.Paragraphs.push_back(MakeParagraph(line));
    }
  }
  for (SampleArticle& article : articles) Normalize(article.text);
  return articles;
}

void InsertSample(SQLite::Database& db) {
  SQLite::Statement insert(db,
                           "INSERT INTO pattcga (NumArti, DesArti, TestoArti, NumCap, DesCap, "
                           "testomemo) VALUES (?, ?, ?, ?, ?, ?)");
  for (const SampleArticle& article : SampleArticles()) {
    const std::string rtf = WriteRtf(article.text);
    insert.bind(1, article.numArti);
    insert.bind(2, article.desArti);
    insert.bind(3, rtf);
    insert.bind(4, article.numCap);
    insert.bind(5, article.desCap);
    insert.bind(6, rtf);
    insert.exec();
    insert.reset();
  }
}

// --- Creating the file ---

// The folders of `folder` that do not exist yet, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, ec);
       at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    if (at == at.parent_path()) break;
  }
  return missing;
}

// Claims the path with an exclusive create, so an existing file is never touched, even one
// that appears between the check and the creation. Missing folders are created; their names
// are returned, so that the user learns of them.
std::vector<std::filesystem::path> CreateEmptyFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    throw std::runtime_error("il file " + Quoted(path) + " esiste gi\u00e0: init non lo modifica");
  const std::vector<std::filesystem::path> created =
      MissingFolders(std::filesystem::path(path).parent_path());
  for (const std::filesystem::path& folder : created)
    if (!std::filesystem::create_directory(folder, ec) && ec)
      throw FileError(folder.string(), ec.value(), FileOperation::CreateFolder);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      throw std::runtime_error("il file " + Quoted(path) +
                               " esiste gi\u00e0: init non lo modifica");
    throw FileError(path, errno, FileOperation::Create);
  }
  ::close(fd);
  return created;
}

// The schema and, on request, the sample document, in one transaction: a failure leaves no
// half-filled database (the file is removed).
int CreateDatabase(const std::string& path, bool sample) {
  for (const std::filesystem::path& folder : CreateEmptyFile(path))
    std::cout << "Creata la cartella " << Quoted(folder.string()) << "\n";
  try {
    Connection connection(path);
    SQLite::Database& db = connection.Handle();
    try {
      db.exec("BEGIN");
      db.exec(std::string(SchemaSql));
      if (sample) InsertSample(db);
      db.exec("COMMIT");
      return db.execAndGet("SELECT count(*) FROM pattcga").getInt();
    } catch (const SQLite::Exception& e) {
      throw connection.Error("Impossibile creare il database", e);
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(path + "-journal", ignored);
    std::filesystem::remove(path, ignored);
    throw;
  }
}

int RunInit(const Args& args) {
  if (args.positional.size() > 1) throw UsageError("troppi argomenti");
  const std::string path = args.positional.empty() ? args.db : args.positional.front();
  if (path.empty()) throw UsageError("manca il percorso del nuovo database");
  const bool sample = args.HasFlag("--sample");
  int articles = CreateDatabase(path, sample);
  std::cout << "Creato il database " << Quoted(path);
  if (sample) std::cout << " con il capitolato d'esempio (" << articles << " articoli)";
  std::cout << "\n";
  return 0;
}

const Registrar kInit({
    "init",
    "init [PATH] [--sample]",
    "crea un nuovo database con le tabelle pattcga e testo in PATH (senza PATH: il database "
    "dell'installazione o --db), con le cartelle che mancano (ne dice i nomi); --sample lo "
    "riempie con un capitolato d'esempio; un file esistente non viene mai toccato",
    {"--sample"},
    RunInit,
    {},
    true,
});

}  // namespace

}  // namespace pattario::cli
