#pragma once
// A font's family name as the model keeps it: a 4-byte handle to one copy of the name held for
// the whole program. Every run and every paragraph break carries a font record; with the name
// itself in each, an empty paragraph cost three times what it does now.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace pattario {

class FontName {
 public:
  FontName() = default;  // the empty name
  FontName(std::string_view name);
  FontName(const std::string& name) : FontName(std::string_view(name)) {}
  FontName(const char* name) : FontName(std::string_view(name)) {}

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  std::size_t size() const { return str().size(); }
  bool empty() const { return m_id == 0; }

  // One handle per name: equal handles, equal names.
  bool operator==(const FontName&) const = default;

 private:
  std::uint32_t m_id = 0;
};

std::ostream& operator<<(std::ostream& out, const FontName& name);

}  // namespace pattario
