#include "store/recordfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "platform/data/table.h"

namespace pattario {

std::size_t WriteRecordFile(Table& table, std::ostream& out) {
  Field& text = table.FieldByName("TestoArti");
  std::size_t blocks = 0;
  table.First();
  while (!table.Eof()) {
    std::string block = text.AsString();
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::runtime_error("Impossibile creare il file dei record \u00ab" + path +
                             "\u00bb: " + std::strerror(errno));
  try {
    return WriteRecordFile(table, out);
  } catch (const std::runtime_error& e) {
    if (!out) throw std::runtime_error(std::string(e.what()) + " \u00ab" + path + "\u00bb");
    throw;
  }
}

}  // namespace pattario
