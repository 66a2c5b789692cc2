#include "adapt/bulkchange.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "platform/file/savefile.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

struct SqliteFree {
  void operator()(unsigned char* bytes) const { sqlite3_free(bytes); }
};

}  // namespace

std::string BackupPathOf(const std::string& databasePath) {
  return databasePath + ".prima-della-sostituzione";
}

BulkChange::BulkChange(Connection& connection, Table& articles)
    : m_connection(connection), m_articles(articles), m_backupPath(BackupPathOf(connection.Database())) {
  if (!articles.CanModify()) {
    const std::string reason = connection.ReadOnlyReason();
    throw std::runtime_error("Il database " + Quoted(connection.Database()) + " non pu\u00f2 essere modificato" +
                             (reason.empty() ? std::string() : ": " + reason) + ". Nessuna modifica fatta.");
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

BulkChange::~BulkChange() {
  if (m_open) Abandon();
}

void BulkChange::Commit() {
  m_connection.Checked("Impossibile salvare le modifiche agli articoli",
                       [&] { m_connection.Handle().exec("COMMIT"); });
  m_open = false;
}

void BulkChange::Abandon() noexcept {
  m_open = false;
  sqlite3* handle = m_connection.Handle().getHandle();
  // A failed post has already rolled back what it could.
  if (!sqlite3_get_autocommit(handle)) sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  try {
    if (m_articles.State() == dsEdit || m_articles.State() == dsInsert) m_articles.Cancel();
    m_articles.Refresh();
  } catch (...) {
    // The change's own failure is the one to report; the next move reads the file again.
  }
}

}  // namespace pattario
