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

#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "store/tenderfile.h"
#include "tools/cli.h"
#include "platform/text/quoted.h"

namespace pattario::cli {

namespace {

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
      const int articles = FillNewTender(db, sample ? NewTenderContent::Sample : NewTenderContent::Empty);
      db.exec("COMMIT");
      return articles;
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
