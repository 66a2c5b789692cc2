// Saves the probe content with the program's SaveFile, for tests that must run it as another
// user or inside a private mount: `savefile_probe PATH BYTES`. A failure prints its error
// number and its message, one a line, and exits 1.
#include "tests/support/savefile_probe.h"

#include <iostream>
#include <string>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: savefile_probe PERCORSO BYTE\n";
    return 2;
  }
  try {
    pattario::SaveFile(argv[1], pattario::testing::ProbeContent(std::stoul(argv[2])));
  } catch (const pattario::FileError& e) {
    std::cout << e.ErrorNumber() << "\n" << e.what() << "\n";
    return 1;
  }
  return 0;
}
