#include "platform/data/connection.h"
#include "platform/file/fileerror.h"
#include "platform/text/quoted.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace pattario {

namespace {

const char* const kFileGone = "il file del database non esiste pi\u00f9";
const char* const kFileReadOnly = "il file \u00e8 in sola lettura";
const char* const kFolderReadOnly = "la cartella del database non consente la scrittura";
const char* const kFileReplaced =
    "il file del database \u00e8 stato sostituito da un altro programma: riaprirlo";

bool FolderWritable(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Seconds with an Italian decimal comma: 3000 -> "3 s", 2500 -> "2,5 s".
std::string Seconds(int milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 != 0) text += "," + std::to_string(milliseconds % 1000 / 100);
  return text + " s";
}

// What SQLite's answer means for the user, in Italian; empty when there is nothing to add.
std::string Explain(const SQLite::Exception& e, int busyTimeoutMs, const std::string& path) {
  // A file deleted or moved while open: SQLite says read-only, or cannot open its journal.
  std::error_code error;
  if (!path.empty() && !std::filesystem::exists(path, error) && !error) return kFileGone;
  switch (e.getErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "il file \u00e8 bloccato da un altro programma (attesa di " + Seconds(busyTimeoutMs) +
             " scaduta)";
    case SQLITE_READONLY:
      // SQLite found another file under the name it opened (renamed over, or restored).
      if (e.getExtendedErrorCode() == SQLITE_READONLY_DBMOVED) return kFileReplaced;
      if (!path.empty() && !FolderWritable(path) && access(path.c_str(), W_OK) == 0)
        return kFolderReadOnly;
      return kFileReadOnly;
    case SQLITE_CONSTRAINT:
      if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_TRIGGER)
        return "lo schema del file ha rifiutato la modifica: " + std::string(e.what());
      return "un vincolo dello schema del file ha rifiutato la modifica";
    case SQLITE_NOTADB:
      return "il file non \u00e8 un database SQLite 3";
    case SQLITE_CORRUPT:
      return "il file \u00e8 danneggiato";
    case SQLITE_CANTOPEN:
      // Its journal beside the file, or the file itself.
      if (!path.empty() && !FolderWritable(path)) return kFolderReadOnly;
      return "impossibile aprire il file";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "permesso negato";
    case SQLITE_FULL:
      return "il disco \u00e8 pieno";
    case SQLITE_IOERR:
      return "errore di lettura o scrittura sul disco";
    default:
      return {};
  }
}

// SQLite's answer explained, with SQLite's own words after it.
std::string Reason(const SQLite::Exception& e, int busyTimeoutMs, const std::string& path) {
  std::string explanation = Explain(e, busyTimeoutMs, path);
  if (explanation.empty()) return e.what();
  if (explanation.find(e.what()) != std::string::npos) return explanation;
  return explanation + " [SQLite: " + e.what() + "]";
}

SQLite::Database OpenExisting(const std::string& path, int busyTimeoutMs) {
  const std::string what = "Impossibile aprire il database " + Quoted(path);
  // An empty name would make SQLite open a private temporary database instead.
  if (path.empty()) throw DatabaseError("Impossibile aprire il database: nessun percorso indicato");
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // A name too long or a folder that may not be entered is not a missing file.
  if (ec && ec.value() != ENOENT && ec.value() != ENOTDIR)
    throw DatabaseError(what + ": " + FileErrorCause(ec.value(), FileOperation::Read));
  if (!std::filesystem::exists(status)) throw DatabaseError(what + ": il file non esiste");
  if (std::filesystem::is_directory(status))
    throw DatabaseError(what + ": \u00e8 una cartella, non un file");
  try {
    // No OPEN_CREATE: a file that vanished meanwhile is still not created.
    return SQLite::Database(path, SQLite::OPEN_READWRITE, busyTimeoutMs);
  } catch (const SQLite::Exception& e) {
    if (!std::filesystem::exists(path, ec))
      throw DatabaseError(what + ": il file non esiste", e.getExtendedErrorCode());
    throw DatabaseError(what + ": " + Reason(e, busyTimeoutMs, {}), e.getExtendedErrorCode());
  }
}

}  // namespace

std::string QuoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Connection::Connection(const std::string& path, int busyTimeoutMs)
    : m_path(path), m_busyTimeoutMs(busyTimeoutMs), m_db(OpenExisting(path, busyTimeoutMs)) {
  try {
    // SQLite reads the file lazily: this first read finds a file that is not a database.
    SQLite::Statement probe(m_db, "SELECT count(*) FROM sqlite_master");
    probe.executeStep();
    m_db.exec("PRAGMA encoding = 'UTF-8'");
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(
        "Impossibile aprire il database " + Quoted(m_path) + ": " + Reason(e, m_busyTimeoutMs, {}),
        e.getExtendedErrorCode());
  }
}

bool Connection::ReadOnly() const { return !ReadOnlyReason().empty(); }

std::string Connection::ReadOnlyReason() const {
  std::error_code error;
  if (!std::filesystem::exists(m_path, error) && !error) return kFileGone;
  if (sqlite3_db_readonly(m_db.getHandle(), "main") == 1) return kFileReadOnly;
  // A writable file in a folder that refuses new files cannot take a change either: SQLite
  // writes its journal beside the file.
  if (!FolderWritable(m_path)) return kFolderReadOnly;
  return {};
}

std::int64_t Connection::FileVersion() const {
  try {
    SQLite::Statement query(m_db, "PRAGMA data_version");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
  } catch (const SQLite::Exception&) {
    // Unknown: a value no other call answers, so that no comparison takes it for unchanged.
    static std::int64_t unknown = 0;
    return --unknown;
  }
}

Connection::NoWait::NoWait(Connection& connection) : m_connection(connection) {
  sqlite3_busy_timeout(m_connection.m_db.getHandle(), 0);
}

Connection::NoWait::~NoWait() {
  sqlite3_busy_timeout(m_connection.m_db.getHandle(), m_connection.m_busyTimeoutMs);
}

bool Connection::TableExists(const std::string& table) const {
  return Checked("Impossibile leggere lo schema", [&] {
    SQLite::Statement query(m_db,
                            "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') "
                            "AND name = ? COLLATE NOCASE");
    query.bind(1, table);
    return query.executeStep();
  });
}

std::vector<std::string> Connection::ColumnNames(const std::string& table) const {
  return Checked("Impossibile leggere lo schema della tabella " + Quoted(table), [&] {
    std::vector<std::string> names;
    SQLite::Statement query(m_db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    query.bind(1, table);
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
  });
}

DatabaseError Connection::Error(const std::string& what, const SQLite::Exception& e) const {
  return DatabaseError(what + " (database " + Quoted(m_path) + "): " + Reason(e, m_busyTimeoutMs, m_path),
                       e.getExtendedErrorCode());
}

}  // namespace pattario
