#include "adapt/bulkchange.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"
#include "platform/text/quoted.h"
#include "store/recenttenders.h"
#include "store/recovery.h"
#include "store/tenderfile.h"

namespace pattario {

namespace {

struct SqliteFree {
  void operator()(unsigned char* bytes) const { sqlite3_free(bytes); }
};

}  // namespace

std::string BackupPathOf(const std::string& databasePath) {
  if (!IsServerUri(databasePath)) return databasePath + ".prima-della-sostituzione";
  // A server's tender has no folder of its own: its copy goes beside the recovery files.
  std::string name = TenderShortName(databasePath);
  for (char& c : name)
    if (c == '/') c = '_';
  return (std::filesystem::path(RecoveryFolder()) / (name + ".sdb.prima-della-sostituzione")).string();
}

BulkChange::BulkChange(Connection& connection, Table& articles)
    : m_connection(connection), m_articles(articles), m_backupPath(BackupPathOf(connection.Database())) {
  if (!articles.CanModify()) {
    const std::string reason = connection.ReadOnlyReason();
    throw std::runtime_error("Il database " + Quoted(connection.Database()) + " non pu\u00f2 essere modificato" +
                             (reason.empty() ? std::string() : ": " + reason) + ". Nessuna modifica fatta.");
  }
  if (connection.OnServer()) {
    BeginOnServer();
    return;
  }
  sqlite3* handle = connection.Handle().getHandle();
  connection.Checked("Impossibile iniziare la modifica degli articoli",
                     [&] { connection.Handle().exec("BEGIN IMMEDIATE"); });
  m_open = true;
  try {
    // The database as this connection reads it inside the transaction: the main file and any
    // pages of a write-ahead log, with no other writer in between.
    sqlite3_int64 size = 0;
    std::unique_ptr<unsigned char, SqliteFree> bytes(sqlite3_serialize(handle, "main", &size, 0));
    if (!bytes)
      throw std::runtime_error("Impossibile copiare il database " + Quoted(connection.Database()) +
                               " prima della modifica: memoria insufficiente. Nessuna modifica fatta.");
    SaveFile(m_backupPath,
             std::string_view(reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size)));
  } catch (...) {
    Abandon();
    throw;
  }
}

// On a server: the article table locked against other writers for the transaction (readers go
// on), as BEGIN IMMEDIATE does on a file; the copy is a SQLite file of the tender as this
// transaction reads it, made by the copy code.
void BulkChange::BeginOnServer() {
  m_connection.Checked(
      "Impossibile iniziare la modifica degli articoli",
      [&] {
        m_connection.Execute("BEGIN");
        m_connection.Execute("LOCK TABLE " + QuoteIdentifier(m_articles.TableName()) + " IN EXCLUSIVE MODE");
      },
      [&] { m_connection.EndLeftoverTransaction(); });
  m_open = true;
  try {
    const std::string image = TenderImage(m_connection);
    const std::filesystem::path folder = std::filesystem::path(m_backupPath).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw FileError(folder.string(), error.value(), FileOperation::CreateFolder);
    SaveFile(m_backupPath, image);
  } catch (const std::exception& e) {
    Abandon();
    throw std::runtime_error("Impossibile copiare il database " + Quoted(m_connection.Database()) + " in " +
                             Quoted(m_backupPath) + " prima della modifica: " + e.what() +
                             ". Nessuna modifica fatta.");
  }
}

BulkChange::~BulkChange() {
  if (m_open) Abandon();
}

void BulkChange::Commit() {
  m_connection.Checked("Impossibile salvare le modifiche agli articoli", [&] { m_connection.Execute("COMMIT"); });
  m_open = false;
}

void BulkChange::Abandon() noexcept {
  m_open = false;
  // A failed post has already rolled back what it could.
  try {
    m_connection.EndLeftoverTransaction();
  } catch (...) {
    // A server that is gone has ended the transaction itself.
  }
  try {
    if (m_articles.State() == dsEdit || m_articles.State() == dsInsert) m_articles.Cancel();
    m_articles.Refresh();
  } catch (...) {
    // The change's own failure is the one to report; the next move reads the file again.
  }
}

}  // namespace pattario
