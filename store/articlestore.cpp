#include "store/articlestore.h"

#include <SQLiteCpp/Statement.h>

#include <optional>

#include "outline/outline.h"
#include "platform/file/savefile.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

// The record sets find, read and write each row by its row id: a view has none (every text
// would read as empty) and neither has a WITHOUT ROWID table. A missing table is left to
// Table::Open, which names it.
void RequireTableWithRowIds(Connection& connection, const std::string& name) {
  // On a server the key column idx identifies a row: Table::Open checks it. A server database
  // without the table is most often one just made by createdb: the way on is said.
  if (connection.OnServer()) {
    if (!connection.TableExists(name))
      throw DatabaseError("Impossibile aprire il database " + Quoted(connection.Database()) + ": la tabella " +
                          Quoted(name) + " non esiste sul server (le tabelle di un capitolato si creano con " +
                          Quoted("pattario-cli init") + ", o vi si copia un capitolato con " +
                          Quoted("pattario-cli copy") + ")");
    return;
  }
  struct Kind {
    std::string type;
    bool withoutRowId = false;
  };
  const std::optional<Kind> kind = connection.Checked("Impossibile leggere lo schema", [&] {
    SQLite::Statement query(connection.Handle(),
                            "SELECT type, wr FROM pragma_table_list "
                            "WHERE schema = 'main' AND name = ? COLLATE NOCASE");
    query.bind(1, name);
    if (!query.executeStep()) return std::optional<Kind>();
    return std::optional<Kind>(
        Kind{query.getColumn(0).getString(), query.getColumn(1).getInt() != 0});
  });
  if (!kind) return;
  const std::string cannotOpen =
      "Impossibile aprire il database " + Quoted(connection.Database()) + ": " + Quoted(name);
  const std::string newDatabase = " (un database nuovo si crea con " + Quoted("pattario-cli init") + ")";
  if (kind->type == "view")
    throw DatabaseError(cannotOpen +
                        " \u00e8 una vista, non una tabella: il programma legge e salva gli "
                        "articoli riga per riga in una tabella, che va creata con CREATE TABLE e "
                        "riempita con i dati della vista" + newDatabase);
  if (kind->withoutRowId)
    throw DatabaseError(cannotOpen +
                        " \u00e8 una tabella WITHOUT ROWID: il programma riconosce ogni riga dal "
                        "suo numero (rowid), che questa tabella non ha; va ricreata senza "
                        "WITHOUT ROWID" + newDatabase);
}

}  // namespace

std::vector<FieldDef> ArticleFieldDefs() {
  return {
      {"idx", ftInteger, 0, 10},           {"NumArti", ftInteger, 0, 10},
      {"DesArti", ftWideString, 510, 510}, {"abile", ftWideString, 510, 510},
      {"TestoArti", ftWideMemo, 0, 10},    {"usato", ftBoolean, 0, 5},
      {"NumCap", ftInteger, 0, 10},        {"DesCap", ftWideString, 510, 510},
      {"testomemo", ftMemo, 0, 10},
  };
}

ArticleStore::ArticleStore(const std::string& databasePath)
    : ZConnection1(databasePath),
      ZTable1(ZConnection1, "pattcga", ArticleFieldDefs(), "NumArti"),
      Datasource1(&ZTable1),
      ZTable2(ZConnection1, "testo", {{"testo", ftMemo, 0, 10}}),
      Datasource2(&ZTable2) {
  // A value that cannot be read names its article, so the user can find and fix it.
  const Field* numArti = &ZTable1.FieldByName("NumArti");
  ZTable1.SetRecordLabel([numArti](const Table& table) {
    const std::string row = std::to_string(table.RecNo());
    NumericReading number = ReadNumeric(numArti->AsValue());
    if (number.kind == NumericReading::Integer)
      return "Articolo n. " + std::to_string(number.integer) + " (riga " + row + ")";
    return "Articolo alla riga " + row;
  });
  RequireTableWithRowIds(ZConnection1, ZTable1.TableName());
  // The outline marks every article whose text is empty: the sizes come with the rows.
  ZTable1.KeepTextHeadsWithRows(ZTable1.FieldByName("testomemo"), kShortText);
  ZTable1.Open();
  RequireTableWithRowIds(ZConnection1, ZTable2.TableName());
  ZTable2.Open();
  // No file the program saves may replace the database it works on (on a server there is none).
  if (!ZConnection1.OnServer()) ProtectFromSaves(databasePath);
}

ArticleStore::~ArticleStore() {
  ZTable2.Close();
  ZTable1.Close();
}

}  // namespace pattario
