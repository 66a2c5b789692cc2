/*
 * Asks the kernel for the type number of the file system under a path and maps the network ones to
 * a short name. An unlisted type and a failed query both give an empty string, so callers cannot
 * tell them apart.
 */
#include "platform/file/filesystem.h"

#include <sys/vfs.h>

#include <filesystem>

namespace pattario {

const char* const kNetworkFolderWarning =
    "file su una cartella di rete: usare un server PostgreSQL per lavorare in pi\u00f9 persone";

std::string NetworkFileSystemOfType(unsigned long type) {
  switch (type) {
    case 0x6969UL: return "NFS";
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
      return "SMB";
    case 0x01021997UL: return "9p";
    case 0x65735546UL: return "FUSE";
    default: return {};
  }
}

std::string NetworkFileSystem(const std::string& path) {
  struct statfs about {};
  if (::statfs(path.c_str(), &about) == 0) return NetworkFileSystemOfType(static_cast<unsigned long>(about.f_type));
  // A file not made yet: its folder tells.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // Only the immediate parent is tried, not folders further up.
  if (folder.empty() || ::statfs(folder.c_str(), &about) != 0) return {};
  return NetworkFileSystemOfType(static_cast<unsigned long>(about.f_type));
}

}  // namespace pattario
