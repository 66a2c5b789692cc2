# Writes INPUT as `inline constexpr std::string_view SYMBOL` into OUTPUT.
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}" "#pragma once\n#include <string_view>\ninline constexpr char ${SYMBOL}_bytes[] = {${bytes} 0};\ninline constexpr std::string_view ${SYMBOL}{${SYMBOL}_bytes, sizeof(${SYMBOL}_bytes) - 1};\n")
