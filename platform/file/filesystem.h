#pragma once
// Which kind of file system holds a file: SQLite's locks are unreliable on network file
// systems, which is how offices share a folder.
#include <string>

namespace pattario {

// The network file system that holds `path` ("NFS", "SMB", "9p", "FUSE"), or empty for a local
// one, or when the path's file system cannot be read (a server's address, a missing folder).
std::string NetworkFileSystem(const std::string& path);

// The same, from statfs's file system type.
std::string NetworkFileSystemOfType(unsigned long type);

// The warning a tender on a network file system gets, in the window and at start-up.
extern const char* const kNetworkFolderWarning;

}  // namespace pattario
