#include "store/recordfile.h"

#include <ostream>
#include <stdexcept>

#include "platform/data/table.h"
#include "platform/file/savefile.h"

namespace pattario {

std::size_t WriteRecordFile(Table& table, std::ostream& out) {
  Field& text = table.FieldByName("TestoArti");
  std::size_t blocks = 0;
  // Only the first bytes of each text are read: a text of hundreds of megabytes costs its block.
  const Table::TextsOnDemand onDemand(table);
  table.First();
  while (!table.Eof()) {
    std::string block = table.LongTextHead(text, kRecordBlockSize).bytes;
    block.resize(kRecordBlockSize, kRecordPadding);
    if (!out.write(block.data(), static_cast<std::streamsize>(block.size())))
      throw std::runtime_error("Errore di scrittura del file dei record");
    ++blocks;
    table.Next();
  }
  if (!out.flush()) throw std::runtime_error("Errore di scrittura del file dei record");
  return blocks;
}

std::size_t WriteRecordFile(Table& table, const std::string& path) {
  FileSave file(path);
  const std::size_t blocks = WriteRecordFile(table, file.Stream());
  file.Commit();
  return blocks;
}

}  // namespace pattario
