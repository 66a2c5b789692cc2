#include "publish/properties.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <utility>

#include "platform/data/connection.h"

namespace pattario {

namespace {

using Member = std::string DocumentProperties::*;

constexpr std::array<std::pair<const char*, Member>, 4> kKeys{{
    {"titolo", &DocumentProperties::Title},
    {"oggetto", &DocumentProperties::Subject},
    {"autore", &DocumentProperties::Author},
    {"parole_chiave", &DocumentProperties::Keywords},
}};

}  // namespace

DocumentProperties ReadDocumentProperties(Connection& connection) {
  DocumentProperties properties;
  if (!connection.TableExists(kPropertiesTable)) return properties;
  connection.Checked("Impossibile leggere le propriet\u00e0 del documento", [&] {
    SQLite::Statement query(connection.Handle(), std::string("SELECT valore FROM ") +
                                                     kPropertiesTable + " WHERE chiave = ?");
    for (const auto& [key, member] : kKeys) {
      query.reset();
      query.bind(1, key);
      if (query.executeStep() && !query.getColumn(0).isNull())
        properties.*member = query.getColumn(0).getString();
    }
  });
  return properties;
}

void WriteDocumentProperties(Connection& connection, const DocumentProperties& properties) {
  const std::string what = "Impossibile salvare le propriet\u00e0 del documento";
  const std::string readOnly = connection.ReadOnlyReason();
  if (!readOnly.empty()) throw DatabaseError(what + ": " + readOnly);
  connection.Checked(what, [&] {
    SQLite::Transaction together(connection.Handle());
    connection.Handle().exec(std::string("CREATE TABLE IF NOT EXISTS ") + kPropertiesTable +
                             " (chiave TEXT PRIMARY KEY, valore TEXT)");
    SQLite::Statement store(connection.Handle(), std::string("INSERT OR REPLACE INTO ") +
                                                     kPropertiesTable +
                                                     " (chiave, valore) VALUES (?, ?)");
    for (const auto& [key, member] : kKeys) {
      store.reset();
      store.bind(1, key);
      store.bind(2, properties.*member);
      store.exec();
    }
    together.commit();
  });
}

DocumentProperties OverriddenProperties(DocumentProperties stored,
                                        const DocumentProperties& overrides) {
  for (const auto& entry : kKeys)
    if (!(overrides.*entry.second).empty()) stored.*entry.second = overrides.*entry.second;
  return stored;
}

}  // namespace pattario
