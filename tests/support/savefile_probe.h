#pragma once
// The content the save probe writes: a repeated line, cut at the length asked for.
#include <cstddef>
#include <string>

namespace pattario::testing {

inline std::string ProbeContent(std::size_t bytes) {
  const std::string line = "{\\rtf1 contenuto nuovo, citt\\u224  di Bari}\n";
  std::string content;
  content.reserve(bytes);
  while (content.size() < bytes) content += line;
  content.resize(bytes);
  return content;
}

}  // namespace pattario::testing
