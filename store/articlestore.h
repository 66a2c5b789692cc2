#pragma once
// ArticleStore: the article database as the main window owns it — the connection
// ZConnection1, the article record set ZTable1 over "pattcga" (ascending NumArti) with its
// data source Datasource1, and ZTable2 over "testo" with Datasource2.
//
// Constructing it opens everything, in this order: the connection, ZTable1, ZTable2.
// Every start-up failure is a pattario::DatabaseError whose message names the file, e.g.
//   Impossibile aprire il database «/x/datigenerali.sdb»: il file non esiste
//   Impossibile aprire il database (database «/x/datigenerali.sdb»): il file non è un database
//   SQLite 3 [...] Tabella «pattcga» non trovata nel database «/x/datigenerali.sdb» Campo «NumCap»
//   non trovato nella tabella «pattcga» del database «/x/datigenerali.sdb»
//   Impossibile aprire il database «/x/datigenerali.sdb»: «pattcga» è una vista, non una
//   tabella: [...]  (the same for a WITHOUT ROWID table: the record sets need row ids)
// A missing file is never created. databasePath may instead be a libpq URI
// (postgresql://server/database): the same tables on a PostgreSQL server, idx as their key.
// ZTable1 is left on its first record; the main window's FormCreate moves it to the last.
//
// Destroying it closes both record sets without storing pending changes (a record in edit or
// insert state is dropped), then the connection. Bound controls may outlive it: their links
// are detached.
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/datasource.h"
#include "platform/data/table.h"
#include "store/recordfile.h"

namespace pattario {

// The nine persistent fields of ZTable1, in order, with their types, sizes and display widths.
std::vector<FieldDef> ArticleFieldDefs();

class ArticleStore {
 public:
  explicit ArticleStore(const std::string& databasePath);  // a file's path or a server's URI
  ~ArticleStore();
  ArticleStore(const ArticleStore&) = delete;
  ArticleStore& operator=(const ArticleStore&) = delete;

  Connection ZConnection1;
  Table ZTable1;  // "pattcga": idx, NumArti, DesArti, abile, TestoArti, usato, NumCap, DesCap,
                  // testomemo
  DataSource Datasource1;
  Table ZTable2;  // "testo": testo
  DataSource Datasource2;
};

}  // namespace pattario
