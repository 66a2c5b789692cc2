/*
 * Returns the path compiled in as PATTARIO_DATABASE_PATH, without checking that it exists.
 */
#include "store/databasepath.h"

namespace pattario {

std::string InstalledDatabasePath() { return PATTARIO_DATABASE_PATH; }

}  // namespace pattario
