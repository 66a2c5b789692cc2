/*
 * Creates a new database and has the caller's function fill it, in a new SQLite file or in a
 * server database that has no pattcga table yet. FillNewDatabase chooses by the form of the name,
 * and both ways end in one transaction around the caller's function. For a file, the path is
 * claimed first, with its missing folders, and the file is removed again if opening or filling it
 * fails; folders created on the way stay.
 */
#include "tools/newdatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "platform/text/quoted.h"

namespace pattario::cli {

namespace {

// The folders of `folder` that do not exist yet, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  // Climbs from the innermost folder, inserting each at the front: for "a/b/c" where only "a"
  // exists the result is "a/b", "a/b/c". A relative path ends when its parent is empty.
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, ec);
       at = at.parent_path()) {
    missing.insert(missing.begin(), at);
    // The root is its own parent, so without this the loop would not end if the root were reported
    // missing.
    if (at == at.parent_path()) break;
  }
  return missing;
}

// Claims the path with an exclusive create, so an existing file is never touched, even one
// that appears between the check and the creation. Missing folders are created; their names
// are returned, so that the user learns of them.
std::vector<std::filesystem::path> CreateEmptyFile(const std::string& path, const std::string& command) {
  const std::string exists = "il file " + Quoted(path) + " esiste gi\u00e0: " + command + " non lo modifica";
  std::error_code ec;
  // symlink_status does not follow links, so a link to a missing target also counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) throw std::runtime_error(exists);
  const std::vector<std::filesystem::path> created =
      MissingFolders(std::filesystem::path(path).parent_path());
  // create_directory returns false without an error when the folder is already there, for instance
  // just made by another program; only a real error stops the command.
  for (const std::filesystem::path& folder : created)
    if (!std::filesystem::create_directory(folder, ec) && ec)
      throw FileError(folder.string(), ec.value(), FileOperation::CreateFolder);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw std::runtime_error(exists);
    throw FileError(path, errno, FileOperation::Create);
  }
  ::close(fd);
  return created;
}

// `fill` must not begin or commit a transaction itself. COMMIT stands inside the try, so a failed
// commit is cleaned up like a failed fill, and the exception goes on to the caller.
int FillInOneTransaction(Connection& connection, const std::function<int(Connection&)>& fill) {
  connection.Checked("Impossibile creare il capitolato", [&] { connection.Execute("BEGIN"); });
  try {
    const int answer = fill(connection);
    connection.Checked("Impossibile creare il capitolato", [&] { connection.Execute("COMMIT"); });
    return answer;
  } catch (...) {
    connection.EndLeftoverTransaction();
    throw;
  }
}

}  // namespace

int FillNewDatabase(const std::string& database, const std::string& command,
                    const std::function<int(Connection&)>& fill) {
  if (IsServerUri(database)) {
    Connection connection(database);
    // Tested before BEGIN; other tables in the database do not stop the command.
    if (connection.TableExists("pattcga"))
      throw std::runtime_error("il database " + Quoted(connection.Database()) +
                               " ha gi\u00e0 la tabella \u00abpattcga\u00bb: " + command + " non lo modifica");
    return FillInOneTransaction(connection, fill);
  }
  // Must stay outside the try below: when the path already exists this throws, and the cleanup
  // there would delete the user's own file.
  for (const std::filesystem::path& folder : CreateEmptyFile(database, command))
    std::cout << "Creata la cartella " << Quoted(folder.string()) << "\n";
  // SQLite takes the empty file just created as a new database. On failure the connection is
  // destroyed before the handler runs, so the files are removed after it has closed.
  try {
    Connection connection(database);
    return FillInOneTransaction(connection, fill);
  } catch (...) {
    std::error_code ignored;
    // A leftover journal could be applied to a later database of the same name. Removal errors are
    // ignored so that the original exception is the one reported.
    std::filesystem::remove(database + "-journal", ignored);
    std::filesystem::remove(database, ignored);
    throw;
  }
}

}  // namespace pattario::cli
