#include "store/tendercopy.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/rtf/codepages.h"
#include "platform/text/quoted.h"
#include "publish/properties.h"
#include "store/articlestore.h"

namespace pattario {

namespace {

// Rows are read a batch at a time, by row id: a server answers a whole result at once, and a
// tender of 100,000 articles must not be held whole.
constexpr int kBatch = 500;

struct TableCopy {
  std::string table;
  std::vector<std::string> columns;  // copied in this order
  std::string key;                   // read in its order; empty: the row id (idx on a server)
};

// The value as the target stores it (see the header); a NUL on its way to a server throws.
Value ForTarget(const Value& value, const Connection& to, std::size_t& converted,
                const std::string& where) {
  const std::string* bytes = TextBytes(value);
  if (!to.OnServer() || !bytes) return value;
  if (std::memchr(bytes->data(), 0, bytes->size()))
    throw DatabaseError("Impossibile copiare " + where + ": un testo contiene il byte 0, che un server "
                        "PostgreSQL non accetta; va corretto nel database di partenza");
  if (rtf::IsValidUtf8(*bytes)) return *bytes;
  ++converted;
  return rtf::Utf8OrCp1252(*bytes);
}

// How a message names a row: an article by its number, the others by their place.
std::string RowName(const TableCopy& copy, const std::vector<Value>& row, std::size_t place) {
  const std::string at = "riga " + std::to_string(place) + " della tabella " + Quoted(copy.table);
  if (copy.table == "pattcga") return "l'articolo n. " + RawText(row[2]) + " (" + at + ")";
  return "la " + at;
}

std::size_t CopyRows(Connection& from, Connection& to, const TableCopy& copy, std::size_t& converted) {
  const std::string reading = "Impossibile leggere la tabella " + Quoted(copy.table);
  const std::string key = copy.key.empty() ? from.RowIdFor(from.ColumnNames(copy.table)) : copy.key;
  if (key.empty())
    throw DatabaseError(reading + " del database " + Quoted(from.Database()) + ": le sue righe non hanno un numero");
  std::string names, marks;
  for (const std::string& column : copy.columns) {
    names += (names.empty() ? "" : ", ") + column;
    marks += marks.empty() ? "?" : ", ?";
  }
  const std::string select = "SELECT " + key + ", " + names + " FROM " + copy.table;
  const std::string batch = " ORDER BY " + key + " LIMIT " + std::to_string(kBatch);
  std::unique_ptr<Statement> first, next, write;
  from.Checked(reading, [&] {
    first = from.Prepare(select + batch);
    next = from.Prepare(select + " WHERE " + key + " > ?" + batch);
  });
  to.Checked("Impossibile copiare la tabella " + Quoted(copy.table), [&] {
    write = to.Prepare("INSERT INTO " + copy.table + " (" + names + ") VALUES (" + marks + ")");
  });
  std::size_t rows = 0;
  Value after;
  for (bool more = true; more;) {
    std::vector<std::vector<Value>> rowsRead;
    from.Checked(reading, [&] {
      Statement& read = rows == 0 ? *first : *next;
      if (rows > 0) read.Bind(1, after);
      while (read.Step()) {
        std::vector<Value> row;
        for (std::size_t i = 0; i <= copy.columns.size(); ++i) row.push_back(read.Column(static_cast<int>(i)));
        rowsRead.push_back(std::move(row));
      }
      read.Reset();
    });
    more = rowsRead.size() == static_cast<std::size_t>(kBatch);
    for (std::vector<Value>& row : rowsRead) {
      const std::string where = RowName(copy, row, ++rows);
      std::vector<Value> values;
      for (std::size_t i = 0; i < copy.columns.size(); ++i) values.push_back(ForTarget(row[i + 1], to, converted, where));
      to.Checked("Impossibile copiare " + where, [&] {
        for (std::size_t i = 0; i < values.size(); ++i) write->Bind(static_cast<int>(i + 1), values[i]);
        write->Execute();
      });
      after = std::move(row.front());
    }
  }
  return rows;
}

}  // namespace

TenderCopy CopyTender(Connection& from, Connection& to) {
  if (!from.TableExists("pattcga"))
    throw DatabaseError("Tabella \u00abpattcga\u00bb non trovata nel database " + Quoted(from.Database()) +
                        ": non \u00e8 un capitolato di Pattario");
  TenderCopy result;
  std::vector<std::string> articleColumns;
  for (const FieldDef& field : ArticleFieldDefs()) articleColumns.push_back(field.name);
  result.articles = CopyRows(from, to, {"pattcga", articleColumns}, result.converted);
  if (from.TableExists("testo")) CopyRows(from, to, {"testo", {"testo"}}, result.converted);
  if (from.TableExists(kPropertiesTable)) {
    if (!to.TableExists(kPropertiesTable))
      to.Checked("Impossibile copiare le propriet\u00e0 del documento", [&] { to.Execute(PropertiesTableSql()); });
    CopyRows(from, to, {kPropertiesTable, {"chiave", "valore"}, "chiave"}, result.converted);
  }
  // The rows came with their own idx: the sequence goes on after the largest.
  if (to.OnServer())
    to.Checked("Impossibile copiare il capitolato", [&] {
      for (const char* table : {"pattcga", "testo"})
        to.Execute(std::string("SELECT setval(pg_get_serial_sequence('") + table +
                   "', 'idx'), coalesce(max(idx), 0) + 1, false) FROM " + table);
    });
  return result;
}

}  // namespace pattario
