#pragma once
// The published document's properties (title, subject, author, keywords), kept in the article
// database in a table of key/value rows of their own. The table is made the first time they
// are saved; a database without it reads as properties all empty and works as before.
#include <string>

namespace pattario {

class Connection;

struct DocumentProperties {
  std::string Title;
  std::string Subject;   // the object of the contract
  std::string Author;    // the office
  std::string Keywords;  // CIG, CUP...
  bool operator==(const DocumentProperties&) const = default;
};

// The table and its keys: "titolo", "oggetto", "autore", "parole_chiave".
inline constexpr const char* kPropertiesTable = "proprieta_documento";

// The table's CREATE TABLE IF NOT EXISTS statement, the same on a file and on a server.
std::string PropertiesTableSql();

// The stored properties; empty ones where the table or a row is missing. A failure of the file
// propagates as a DatabaseError.
DocumentProperties ReadDocumentProperties(Connection& connection);

// Stores the properties (making the table when it is missing), all in one transaction.
// A database that cannot be written throws a DatabaseError saying why, and keeps what it held.
void WriteDocumentProperties(Connection& connection, const DocumentProperties& properties);

// The stored properties with every one that `overrides` sets in place of the stored one.
DocumentProperties OverriddenProperties(DocumentProperties stored,
                                        const DocumentProperties& overrides);

}  // namespace pattario
