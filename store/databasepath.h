#pragma once
#include <string>

namespace pattario {

// The installation's one setting: the full path of datigenerali.sdb, fixed at build time.
std::string InstalledDatabasePath();

}  // namespace pattario
