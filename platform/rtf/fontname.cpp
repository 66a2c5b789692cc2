// The program's one table of font names behind FontName.
#include "platform/rtf/fontname.h"

#include <array>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace pattario {

namespace {

// Names are stored in chunks that never move, so that reading a name by its handle takes no
// lock: whoever holds a handle got it after the name was stored.
constexpr std::size_t kChunkSize = 4096;
constexpr std::size_t kChunkCount = 4096;

struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::string_view, std::uint32_t> ids;  // views of the stored names
  std::array<std::unique_ptr<std::string[]>, kChunkCount> chunks;
  std::uint32_t count = 1;  // handle 0 is the empty name

  NameTable() { chunks[0] = std::make_unique<std::string[]>(kChunkSize); }

  std::uint32_t Intern(std::string_view name) {
    if (name.empty()) return 0;
    std::lock_guard lock(mutex);
    if (const auto found = ids.find(name); found != ids.end()) return found->second;
    if (count == kChunkSize * kChunkCount) throw std::length_error("troppi nomi di carattere diversi");
    std::unique_ptr<std::string[]>& chunk = chunks[count / kChunkSize];
    if (!chunk) chunk = std::make_unique<std::string[]>(kChunkSize);
    std::string& stored = chunk[count % kChunkSize];
    stored.assign(name);
    ids.emplace(stored, count);
    return count++;
  }

  const std::string& Name(std::uint32_t id) const { return chunks[id / kChunkSize][id % kChunkSize]; }
};

// Never destroyed: handles may be read by static objects' destructors at exit.
NameTable& Names() {
  static NameTable* const table = new NameTable;
  return *table;
}

}  // namespace

FontName::FontName(std::string_view name) : m_id(Names().Intern(name)) {}

const std::string& FontName::str() const { return Names().Name(m_id); }

std::ostream& operator<<(std::ostream& out, const FontName& name) { return out << name.str(); }

}  // namespace pattario
