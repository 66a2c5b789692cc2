#pragma once
// Saving a composed document: the whole file is written under a temporary name in the same
// folder and renamed into place when complete, so a failed save never leaves a half-written
// document under the chosen name, nor an old file passed off as the new one.
#include <string>
#include <string_view>

namespace pattario {

// Writes `bytes` as the file `path` (the name exactly as given: no extension is added). A new
// file gets read and write permission for owner, group and others less the file-creation
// mask; a replaced file keeps its permissions. A symbolic link is followed: the file it
// names is replaced, the link stays. Throws std::runtime_error with a message naming the
// file and the cause when the file cannot be created or written (a read-only file of that
// name is not replaced); the chosen name is then left as it was.
void SaveFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace pattario
