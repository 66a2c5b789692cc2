#include "store/tenderfile.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "SampleTxt.h"
#include "SchemaPgSql.h"
#include "SchemaSql.h"
#include "platform/data/databaseerror.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/rtf/rtf.h"
#include "platform/text/quoted.h"
#include "publish/properties.h"
#include "store/tendercopy.h"

namespace pattario {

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

const char* const kInsertSample =
    "INSERT INTO pattcga (NumArti, DesArti, TestoArti, NumCap, DesCap, testomemo) VALUES (?, ?, ?, ?, ?, ?)";

void InsertSample(SQLite::Database& db) {
  SQLite::Statement insert(db, kInsertSample);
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

void InsertSample(Connection& connection) {
  auto insert = connection.Prepare(kInsertSample);
  for (const SampleArticle& article : SampleArticles()) {
    const Value rtf = WriteRtf(article.text);
    const Value numArti = std::int64_t{article.numArti}, desArti = article.desArti;
    const Value numCap = std::int64_t{article.numCap}, desCap = article.desCap;
    insert->Bind(1, numArti);
    insert->Bind(2, desArti);
    insert->Bind(3, rtf);
    insert->Bind(4, numCap);
    insert->Bind(5, desCap);
    insert->Bind(6, rtf);
    insert->Execute();
  }
}

int FillNewTender(SQLite::Database& db, NewTenderContent content) {
  db.exec(std::string(SchemaSql));
  if (content == NewTenderContent::Sample) InsertSample(db);
  return db.execAndGet("SELECT count(*) FROM pattcga").getInt();
}

void MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      throw FileError(folder, errno, FileOperation::CreateFolder);
  }
}

// The whole database as one block of bytes; the buffer is SQLite's, freed here.
std::string Serialized(SQLite::Database& db) {
  sqlite3_int64 size = 0;
  std::unique_ptr<unsigned char, decltype(&sqlite3_free)> bytes(sqlite3_serialize(db.getHandle(), "main", &size, 0),
                                                                 &sqlite3_free);
  if (!bytes) throw std::bad_alloc();
  return std::string(reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size));
}

}  // namespace

int FillNewTender(Connection& connection, NewTenderContent content) {
  return connection.Checked("Impossibile creare il capitolato", [&] {
    connection.Execute(std::string(connection.OnServer() ? SchemaPgSql : SchemaSql));
    // On a server the properties' table is made with the schema: the office's users may have
    // no right to create tables later, when the properties are first saved.
    if (connection.OnServer()) connection.Execute(PropertiesTableSql());
    if (content == NewTenderContent::Sample) InsertSample(connection);
    auto count = connection.Prepare("SELECT count(*) FROM pattcga");
    return count->Step() ? static_cast<int>(std::get<std::int64_t>(count->Column(0))) : 0;
  });
}

std::string NewTenderImage(NewTenderContent content) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  db.exec("PRAGMA encoding = 'UTF-8'");
  db.exec("BEGIN");
  FillNewTender(db, content);
  db.exec("COMMIT");
  return Serialized(db);
}

namespace {

// Removes a temporary folder and what it holds when it goes.
struct TemporaryFolder {
  std::string path;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A tender on a server as the bytes of a SQLite file: the copy code fills a new file in a
// private temporary folder, whose bytes are read back before the folder goes. The server's
// rows are read in one snapshot, the caller's transaction when one is open.
std::string ServerTenderImage(Connection& server) {
  const std::string what = "Impossibile copiare il capitolato " + Quoted(server.Database()) + " in un file";
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "pattario-copia-XXXXXX").string();
  if (error) pattern = "/tmp/pattario-copia-XXXXXX";
  if (!mkdtemp(pattern.data())) throw FileError(pattern, errno, FileOperation::CreateFolder);
  const TemporaryFolder folder{pattern};
  const std::string path = folder.path + "/capitolato.sdb";
  SaveFile(path, std::string_view());  // an empty file is an empty database to SQLite
  Connection copy(path);
  const bool ownSnapshot = !server.InTransaction();
  try {
    if (ownSnapshot)
      server.Checked(what, [&] { server.Execute("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"); });
    copy.Checked(what, [&] { copy.Execute("BEGIN"); });
    FillNewTender(copy, NewTenderContent::Empty);
    CopyTender(server, copy);
    copy.Checked(what, [&] { copy.Execute("COMMIT"); });
    if (ownSnapshot) server.Checked(what, [&] { server.Execute("COMMIT"); });
  } catch (...) {
    copy.EndLeftoverTransaction();
    if (ownSnapshot) server.EndLeftoverTransaction();
    throw;
  }
  return Serialized(copy.Handle());
}

}  // namespace

std::string TenderImage(Connection& connection) {
  if (connection.OnServer()) return ServerTenderImage(connection);
  SQLite::Database copy(":memory:", SQLite::OPEN_READWRITE);
  sqlite3_backup* backup = sqlite3_backup_init(copy.getHandle(), "main", connection.Handle().getHandle(), "main");
  if (!backup) throw connection.Error("Impossibile copiare il capitolato", SQLite::Exception(copy.getHandle()));
  // Pages are copied in one step; a file another program holds locked is retried for as long
  // as the connection waits for a lock.
  int result = SQLITE_OK;
  for (int waited = 0;; waited += 50) {
    result = sqlite3_backup_step(backup, -1);
    if ((result != SQLITE_BUSY && result != SQLITE_LOCKED) || waited >= connection.BusyTimeoutMs()) break;
    sqlite3_sleep(50);
  }
  sqlite3_backup_finish(backup);
  if (result != SQLITE_DONE)
    throw connection.Error("Impossibile copiare il capitolato", SQLite::Exception(sqlite3_errstr(result), result));
  return Serialized(copy);
}

std::string TenderImageOf(const std::string& path) {
  Connection connection(path);
  if (!connection.TableExists("pattcga"))
    throw DatabaseError("Tabella \u00abpattcga\u00bb non trovata nel database " + Quoted(path) +
                        ": il file non \u00e8 un capitolato di Pattario");
  return TenderImage(connection);
}

void SaveTenderImage(const std::string& path, const std::string& image) {
  // A URI is no path: a file under a folder named "postgresql:" would be made.
  if (IsServerUri(path))
    throw DatabaseError("Il capitolato " + Quoted(UriWithoutPassword(path)) +
                        " \u00e8 su un server PostgreSQL: non si crea come file, ma con " +
                        Quoted("pattario-cli init") + " o " + Quoted("pattario-cli copy"));
  MakeParentFolders(path);
  SaveFile(path, image);
}

}  // namespace pattario
