#include "platform/data/connection.h"
#include "platform/data/readahead.h"
#include "platform/file/fileerror.h"
#include "platform/file/filesystem.h"
#include "platform/text/quoted.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <variant>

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

// The server's answer explained for the user; empty when there is nothing to add. Failures that
// libpq found before any answer carry no SQLSTATE: they are read from its words.
std::string ExplainPg(const PgFailure& e, int lockTimeoutMs) {
  const std::string& state = e.SqlState();
  const std::string message = e.what();
  auto says = [&](const char* words) { return message.find(words) != std::string::npos; };
  auto in = [&](const char* stateClass) { return state.compare(0, 2, stateClass) == 0; };
  if (state.empty()) {
    if (says("password") || says("authentication failed"))
      return "accesso negato: utente o password non accettati dal server (la password si legge da "
             "~/.pgpass o dalla variabile PGPASSWORD)";
    if (says("database \"") && says("does not exist"))
      return "il database non esiste sul server (si crea con createdb, poi pattario-cli init)";
    if (says("role \"") && says("does not exist")) return "l'utente non esiste sul server";
    if (says("no pg_hba.conf entry") || says("pg_hba.conf rejects"))
      return "il server non accetta connessioni da questo posto di lavoro (pg_hba.conf)";
    if (says("could not translate host name")) return "il nome del server \u00e8 sconosciuto";
    if (says("timeout expired")) return "il server non ha risposto in tempo";
    if (says("invalid URI") || says(" in URI") || says("invalid connection option") || says("invalid percent") ||
        says("invalid integer value") || says("missing \"=\""))
      return "l'indirizzo del database non \u00e8 valido (va scritto come postgresql://server/database)";
    if (says("the database system is starting up") || says("the database system is shutting down") ||
        says("the database system is in recovery"))
      return "il server si sta avviando o fermando: riprovare tra poco";
    if (says("too many") || says("remaining connection slots"))
      return "il server ha gi\u00e0 troppe connessioni aperte";
    if (e.SessionLost() && (says("Connection refused") || says("No such file or directory") ||
                            says("could not connect") || says("connection to server")))
      return "il server non risponde all'indirizzo indicato (\u00e8 avviato?)";
    if (e.SessionLost()) return "il server non \u00e8 raggiungibile o la connessione si \u00e8 interrotta";
    return {};
  }
  if (state == "57P01" || state == "57P02" || state == "57P03")
    return "il server si \u00e8 fermato o si sta avviando: riprovare tra poco";
  if (in("08") || e.SessionLost())
    return "la connessione al server si \u00e8 interrotta (server fermato o rete caduta)";
  if (state == "28P01" || in("28"))
    return "accesso negato: utente o password non accettati dal server (la password si legge da "
           "~/.pgpass o dalla variabile PGPASSWORD)";
  if (state == "3D000") return "il database non esiste sul server";
  if (state == "42P01") return "una tabella non esiste nel database";
  if (state == "42703") return "una colonna non esiste nella tabella";
  if (state == "42501") return "permesso negato dal server";
  if (state == "22021" || state == "22P05")
    return "il testo non \u00e8 UTF-8 valido o contiene il byte 0: un server PostgreSQL accetta "
           "soltanto testi UTF-8";
  if (state == "22001") return "un testo \u00e8 pi\u00f9 lungo di quanto la colonna ammette";
  if (state == "22003") return "un numero \u00e8 fuori dall'intervallo della colonna";
  if (state == "22P02") return "un valore non \u00e8 del tipo della colonna";
  if (state == "P0001") return "lo schema del database ha rifiutato la modifica: " + message;
  if (in("23")) return "un vincolo dello schema del database ha rifiutato la modifica";
  if (state == "55P03" || state == "40P01" || state == "40001")
    return "il record \u00e8 bloccato da un altro posto di lavoro (attesa di " + Seconds(lockTimeoutMs) +
           " scaduta)";
  if (state == "25006") return "il server \u00e8 in sola lettura";
  if (state == "53100") return "il disco del server \u00e8 pieno";
  if (in("53")) return "il server non ha risorse sufficienti (memoria, connessioni)";
  if (in("54")) return "un testo o un'istruzione supera i limiti del server";
  return {};
}

std::string PgReason(const PgFailure& e, int lockTimeoutMs) {
  std::string explanation = ExplainPg(e, lockTimeoutMs);
  if (explanation.empty()) return std::string("[PostgreSQL: ") + e.what() + "]";
  if (explanation.find(e.what()) != std::string::npos) return explanation;
  return explanation + " [PostgreSQL: " + e.what() + "]";
}

// Texts and blobs are bound without a copy (long texts may be hundreds of megabytes): the
// value must stay as it is until the statement has run.
class SqliteStatement : public Statement {
 public:
  SqliteStatement(SQLite::Database& db, const std::string& sql) : m_statement(db, sql) {}

  void Bind(int index, const Value& value) override {
    if (auto* integer = std::get_if<std::int64_t>(&value))
      m_statement.bind(index, *integer);
    else if (auto* real = std::get_if<double>(&value))
      m_statement.bind(index, *real);
    else if (auto* text = std::get_if<std::string>(&value))
      m_statement.bindNoCopy(index, *text);
    else if (auto* blob = std::get_if<Blob>(&value))
      m_statement.bindNoCopy(index, blob->bytes.data(), static_cast<int>(blob->bytes.size()));
    else
      m_statement.bind(index);
  }

  bool Step() override { return m_statement.executeStep(); }

  Value Column(int index) const override {
    const SQLite::Column column = m_statement.getColumn(index);
    switch (column.getType()) {
      case SQLITE_INTEGER:
        return column.getInt64();
      case SQLITE_FLOAT:
        return column.getDouble();
      case SQLITE_NULL:
        return std::monostate();
      case SQLITE_BLOB:
        return Blob{std::string(static_cast<const char*>(column.getBlob()),
                                static_cast<std::size_t>(column.getBytes()))};
      default: {
        // Text first, then its length: SQLite gives both in UTF-8 whatever the file's encoding.
        const char* text = column.getText();
        return std::string(text, static_cast<std::size_t>(column.getBytes()));
      }
    }
  }

  // Ready again at once, even after a failure: SQLite takes new bindings only once reset.
  int Execute() override {
    struct ResetAfter {
      SQLite::Statement& statement;
      ~ResetAfter() { statement.tryReset(); }
    } resetAfter{m_statement};
    return m_statement.exec();
  }
  void Reset() override { m_statement.tryReset(); }

 private:
  SQLite::Statement m_statement;
};

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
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
    // One thread uses a connection: SQLite's own lock around every call is not needed.
    return SQLite::Database(path.c_str(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, busyTimeoutMs,
                            ReadAheadVfsName());
  } catch (const SQLite::Exception& e) {
    if (!std::filesystem::exists(path, ec))
      throw DatabaseError(what + ": il file non esiste", e.getExtendedErrorCode());
    throw DatabaseError(what + ": " + Reason(e, busyTimeoutMs, {}), e.getExtendedErrorCode());
  }
}

std::unique_ptr<PgSession> OpenServer(const std::string& uri, const std::string& name, int lockTimeoutMs) {
  const std::string what = "Impossibile aprire il database " + Quoted(name);
  std::unique_ptr<PgSession> session;
  try {
    session = std::make_unique<PgSession>(uri, lockTimeoutMs);
  } catch (const PgFailure& e) {
    throw DatabaseError(what + ": " + PgReason(e, lockTimeoutMs), e.SqlState());
  }
  // A database of another encoding would take bytes of any kind, or change the texts.
  const std::string encoding = session->ServerSetting("server_encoding");
  if (encoding != "UTF8")
    throw DatabaseError(what + ": il database sul server non \u00e8 in UTF-8 (codifica " + Quoted(encoding) +
                        "); va creato con ENCODING 'UTF8'");
  return session;
}

}  // namespace

bool IsServerUri(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string UriWithoutPassword(const std::string& uri) {
  std::string shown = uri;
  // user:password@host
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = shown.find_first_of("/?", start);
    const std::size_t at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) shown.erase(colon, at - colon);
    }
  }
  // ...?password=...&...: the other parameters stay, in their order.
  const std::size_t question = shown.find('?');
  if (question == std::string::npos) return shown;
  std::string query;
  std::size_t from = question + 1;
  while (from <= shown.size()) {
    std::size_t end = shown.find('&', from);
    if (end == std::string::npos) end = shown.size();
    const std::string item = shown.substr(from, end - from);
    if (item.rfind("password=", 0) != 0 && !item.empty()) query += (query.empty() ? "" : "&") + item;
    from = end + 1;
  }
  shown.erase(question);
  if (!query.empty()) shown += "?" + query;
  return shown;
}

std::string QuoteIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

Connection::Connection(const std::string& database, int busyTimeoutMs)
    : m_name(IsServerUri(database) ? UriWithoutPassword(database) : database), m_busyTimeoutMs(busyTimeoutMs) {
  if (IsServerUri(database)) {
    m_pg = OpenServer(database, m_name, busyTimeoutMs);
    m_versionCounter = Checked("Impossibile aprire il database " + Quoted(m_name), [&] {
      auto query = Prepare("SELECT to_regclass('pattario_versione') IS NOT NULL");
      return query->Step() && std::get<std::int64_t>(query->Column(0)) == 1;
    });
    return;
  }
  m_db = std::make_unique<SQLite::Database>(OpenExisting(database, busyTimeoutMs));
  try {
    // SQLite reads the file lazily: this first read finds a file that is not a database.
    SQLite::Statement probe(*m_db, "SELECT count(*) FROM sqlite_master");
    probe.executeStep();
    probe.reset();  // its read ends: the journal's mode changes only outside one
    m_db->exec("PRAGMA encoding = 'UTF-8'");
    KeepRollbackJournalOnNetwork(database);
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(
        "Impossibile aprire il database " + Quoted(m_name) + ": " + Reason(e, m_busyTimeoutMs, {}),
        e.getExtendedErrorCode());
  }
}

// SQLite's write-ahead log shares memory between programs through a file that a network file
// system does not keep in step: a tender there goes back to the rollback journal. When another
// program holds the log open the mode stays (the window warns of the network folder anyway).
void Connection::KeepRollbackJournalOnNetwork(const std::string& path) {
  if (NetworkFileSystem(path).empty()) return;
  if (m_db->execAndGet("PRAGMA journal_mode").getString() != "wal") return;
  try {
    m_db->exec("PRAGMA journal_mode = DELETE");
  } catch (const SQLite::Exception&) {
  }
}

Connection::~Connection() = default;

SQLite::Database& Connection::Handle() {
  if (!m_db)
    throw DatabaseError("Operazione non disponibile per il database " + Quoted(m_name) +
                        " su un server PostgreSQL: vale solo per un file SQLite");
  return *m_db;
}

const SQLite::Database& Connection::Handle() const { return const_cast<Connection*>(this)->Handle(); }

std::unique_ptr<Statement> Connection::Prepare(const std::string& sql) const {
  if (m_pg) return m_pg->Prepare(sql);
  return std::make_unique<SqliteStatement>(*m_db, sql);
}

void Connection::Execute(const std::string& sql) const {
  if (m_pg) return m_pg->Execute(sql);
  m_db->exec(sql);
}

void Connection::EndLeftoverTransaction() const {
  if (m_pg) return m_pg->EndLeftoverTransaction();
  sqlite3* handle = m_db->getHandle();
  if (!sqlite3_get_autocommit(handle)) sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Connection::InTransaction() const {
  if (m_pg) return m_pg->InTransaction();
  return !sqlite3_get_autocommit(m_db->getHandle());
}

std::string Connection::RowIdFor(const std::vector<std::string>& columns) const {
  auto isColumn = [&](const std::string& name) {
    return std::any_of(columns.begin(), columns.end(), [&](const std::string& column) { return SameName(column, name); });
  };
  if (m_pg) {
    for (const std::string& column : columns)
      if (SameName(column, "idx")) return QuoteIdentifier(column);
    return {};
  }
  // A column named rowid hides SQLite's row id under that name; the other spellings still
  // reach it unless the table shadows them all. (Quoted, a name that is no column would read
  // as a string.)
  for (const char* alias : {"rowid", "_rowid_", "oid"})
    if (!isColumn(alias)) return alias;
  return {};
}

// IS compares nulls too; BINARY (or "C") keeps a collation of the schema (NOCASE, say) from
// taking another program's change of case for no change.
std::string Connection::SameAsRead(const std::string& quotedColumn, bool text) const {
  if (m_pg) return quotedColumn + (text ? " COLLATE \"C\"" : "") + " IS NOT DISTINCT FROM ?";
  return quotedColumn + " IS ? COLLATE BINARY";
}

bool Connection::ReadOnly() const { return !ReadOnlyReason().empty(); }

std::string Connection::ReadOnlyReason() const {
  if (m_pg) {
    try {
      auto query = Prepare("SELECT pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on'");
      if (query->Step() && std::get<std::int64_t>(query->Column(0)) == 1) return "il server \u00e8 in sola lettura";
    } catch (const PgFailure&) {
      // Not known now: the next change says why it cannot be made.
    }
    return {};
  }
  std::error_code error;
  if (!std::filesystem::exists(m_name, error) && !error) return kFileGone;
  if (sqlite3_db_readonly(m_db->getHandle(), "main") == 1) return kFileReadOnly;
  // A writable file in a folder that refuses new files cannot take a change either: SQLite
  // writes its journal beside the file.
  if (!FolderWritable(m_name)) return kFolderReadOnly;
  return {};
}

std::int64_t Connection::FileVersion() const {
  // Unknown: a value no other call answers, so that no comparison takes it for unchanged.
  static std::int64_t unknown = 0;
  try {
    if (m_pg) {
      if (!m_versionCounter) return --unknown;
      auto query = Prepare(
          "SELECT n - coalesce(nullif(current_setting('pattario.scritture_proprie', true), '')::bigint, 0) "
          "FROM pattario_versione");
      return query->Step() ? std::get<std::int64_t>(query->Column(0)) : --unknown;
    }
    SQLite::Statement query(*m_db, "PRAGMA data_version");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
  } catch (const SQLite::Exception&) {
    return --unknown;
  } catch (const PgFailure&) {
    return --unknown;
  }
}

Connection::NoWait::NoWait(Connection& connection)
    : m_connection(connection), m_reconnect(connection.m_pg && connection.m_pg->ReconnectAllowed()) {
  if (m_connection.m_db) sqlite3_busy_timeout(m_connection.m_db->getHandle(), 0);
  if (m_connection.m_pg) m_connection.m_pg->AllowReconnect(false);
}

Connection::NoWait::~NoWait() {
  if (m_connection.m_db) sqlite3_busy_timeout(m_connection.m_db->getHandle(), m_connection.m_busyTimeoutMs);
  if (m_connection.m_pg) m_connection.m_pg->AllowReconnect(m_reconnect);
}

// The channel of the notices that data/schema-postgresql.sql's trigger sends.
constexpr const char* kWritesChannel = "pattario_scritture";

bool Connection::ListenForChanges() {
  if (!m_pg || !m_versionCounter) return false;
  try {
    m_pg->Listen(kWritesChannel);
    return true;
  } catch (const PgFailure&) {
    return false;  // the window keeps asking FileVersion
  }
}

int Connection::ChangesSocket() const { return m_pg ? m_pg->Socket() : -1; }

bool Connection::TakeChangeNews() { return m_pg && m_pg->TakeNotices(); }

// `SELECT function(hashtext(table), key)`: the first column of its row, null when none.
Value Connection::AdvisoryLockCall(const char* function, const std::string& table, std::int64_t key) {
  auto query = Prepare(std::string("SELECT ") + function + "(hashtext(?), ?)");
  const Value name = table, row = key;  // bound values are read when the statement runs
  query->Bind(1, name);
  query->Bind(2, row);
  return query->Step() ? query->Column(0) : Value();
}

// A lost session is not connected again for a mark: no one asked for it, and the locks went
// with the session anyway.
bool Connection::MarkEditing(const std::string& table, std::int64_t key) {
  // Inside a caller's transaction (a change of every article) a failed statement would spoil it.
  if (!m_pg || m_pg->Socket() < 0 || m_pg->InTransaction()) return true;
  if (m_marksGeneration != m_pg->Generation()) {
    m_marks.clear();
    m_marksGeneration = m_pg->Generation();
  }
  if (m_marks.count({table, key})) return true;
  try {
    const Value taken = AdvisoryLockCall("pg_try_advisory_lock", table, key);
    if (std::holds_alternative<std::monostate>(taken)) return false;
    const auto* answer = std::get_if<std::int64_t>(&taken);
    if (!answer) return true;
    if (*answer != 1) return false;
    if (m_marksGeneration == m_pg->Generation()) m_marks.insert({table, key});
    return true;
  } catch (const PgFailure&) {
    return true;
  }
}

void Connection::UnmarkEditing(const std::string& table, std::int64_t key) {
  // A mark of a session that is gone went with it; unlocking it again would warn on the server.
  if (!m_pg || m_marksGeneration != m_pg->Generation() || !m_marks.erase({table, key})) return;
  if (m_pg->Socket() < 0) return;
  try {
    AdvisoryLockCall("pg_advisory_unlock", table, key);
  } catch (const PgFailure&) {
    // The mark goes with the session at the latest; a transaction the caller holds is its own.
  }
}

bool Connection::TableExists(const std::string& table) const {
  return Checked("Impossibile leggere lo schema", [&] {
    if (m_pg) {
      auto query = Prepare("SELECT 1 FROM pg_class WHERE oid = to_regclass(?) AND relkind IN ('r', 'p', 'v', 'm', 'f')");
      const Value name = QuoteIdentifier(table);
      query->Bind(1, name);
      return query->Step();
    }
    SQLite::Statement query(*m_db,
                            "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') "
                            "AND name = ? COLLATE NOCASE");
    query.bind(1, table);
    return query.executeStep();
  });
}

std::vector<std::string> Connection::ColumnNames(const std::string& table) const {
  return Checked("Impossibile leggere lo schema della tabella " + Quoted(table), [&] {
    std::vector<std::string> names;
    const Value name = m_pg ? QuoteIdentifier(table) : table;
    auto query = Prepare(m_pg ? "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"
                              : "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    query->Bind(1, name);
    while (query->Step()) names.push_back(RawText(query->Column(0)));
    return names;
  });
}

DatabaseError Connection::Error(const std::string& what, const SQLite::Exception& e) const {
  return DatabaseError(what + " (database " + Quoted(m_name) + "): " + Reason(e, m_busyTimeoutMs, m_name),
                       e.getExtendedErrorCode());
}

DatabaseError Connection::Error(const std::string& what, const PgFailure& e) const {
  return DatabaseError(what + " (database " + Quoted(m_name) + "): " + PgReason(e, m_busyTimeoutMs), e.SqlState());
}

}  // namespace pattario
