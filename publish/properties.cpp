/*
 * Moves the four document properties between a struct and key/value rows. Reading, writing and
 * overriding all walk the one table of keys and member pointers below, so a key and its member are
 * paired in a single place. Saving runs in one transaction and goes through an upsert, so it
 * serves a first save and a later one alike.
 */
#include "publish/properties.h"

#include <array>
#include <memory>
#include <utility>

#include "platform/data/connection.h"

namespace pattario {

namespace {

using Member = std::string DocumentProperties::*;

// The array's length is part of its type: a new property needs its row here and the 4 raised with
// it.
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
    std::unique_ptr<Statement> query =
        connection.Prepare(std::string("SELECT chiave, valore FROM ") + kPropertiesTable);
    while (query->Step()) {
      const Value key = query->Column(0);
      const Value value = query->Column(1);
      const auto* name = std::get_if<std::string>(&key);
      const auto* text = std::get_if<std::string>(&value);
      // A key or value that is not text, such as a NULL, leaves its property empty; an unknown key
      // matches nothing below.
      if (!name || !text) continue;
      for (const auto& [known, member] : kKeys)
        if (*name == known) properties.*member = *text;
    }
  });
  return properties;
}

// The table's shape, the same on a file and on a server.
std::string PropertiesTableSql() {
  return std::string("CREATE TABLE IF NOT EXISTS ") + kPropertiesTable + " (chiave TEXT PRIMARY KEY, valore TEXT)";
}

void WriteDocumentProperties(Connection& connection, const DocumentProperties& properties) {
  const std::string what = "Impossibile salvare le propriet\u00e0 del documento";
  // Asked before BEGIN, so a read-only database is refused with no transaction opened.
  const std::string readOnly = connection.ReadOnlyReason();
  if (!readOnly.empty()) throw DatabaseError(what + ": " + readOnly);
  connection.Checked(
      what,
      [&] {
        connection.Execute("BEGIN");
        // Asked first: on a server CREATE TABLE IF NOT EXISTS would print a notice.
        if (!connection.TableExists(kPropertiesTable)) connection.Execute(PropertiesTableSql());
        // One statement for both: an upsert, as SQLite and PostgreSQL both write it.
        std::unique_ptr<Statement> store = connection.Prepare(
            std::string("INSERT INTO ") + kPropertiesTable +
            " (chiave, valore) VALUES (?, ?) ON CONFLICT (chiave) DO UPDATE SET valore = excluded.valore");
        // Empty values are stored too, so clearing a property replaces its earlier text.
        for (const auto& [key, member] : kKeys) {
          const Value name = std::string(key);
          const Value value = properties.*member;
          store->Bind(1, name);
          store->Bind(2, value);
          store->Execute();
        }
        connection.Execute("COMMIT");
      },
      [&] { connection.EndLeftoverTransaction(); });
}

DocumentProperties OverriddenProperties(DocumentProperties stored,
                                        const DocumentProperties& overrides) {
  // An empty override counts as not set: it cannot blank a stored property.
  for (const auto& entry : kKeys)
    if (!(overrides.*entry.second).empty()) stored.*entry.second = overrides.*entry.second;
  return stored;
}

}  // namespace pattario
