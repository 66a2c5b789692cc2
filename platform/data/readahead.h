#pragma once

// A SQLite VFS over the system's own that reads a database file ahead while its reads go
// forward: a scan of 100,000 rows asks for one 4 KB page at a time (a row's first overflow
// page holds the columns after its first text), and one system call per page cost a refresh
// more than SQLite's own work. A run of forward reads is served from one 128 KB read.
//
// What was read ahead is used only until SQLite next touches a lock (the file's or the WAL's
// shared memory), writes, truncates or asks anything of the file: within one transaction no
// other program can change the pages SQLite reads from the file, so nothing stale is served.

namespace pattario {

// The VFS's name for sqlite3_open_v2, registered (not as the default) at the first call.
const char* ReadAheadVfsName();

}  // namespace pattario
