#pragma once
// Names inside messages: «name», with the Italian quotation marks every message uses.
#include <string>
#include <string_view>

namespace pattario {

inline std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 4);
  quoted += "\u00ab";
  quoted += text;
  quoted += "\u00bb";
  return quoted;
}

}  // namespace pattario
