#include "store/articlestore.h"

#include "platform/file/savefile.h"

namespace pattario {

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
  ZTable1.Open();
  ZTable2.Open();
  // No file the program saves may replace the database it works on.
  ProtectFromSaves(databasePath);
}

ArticleStore::~ArticleStore() {
  ZTable2.Close();
  ZTable1.Close();
}

}  // namespace pattario
