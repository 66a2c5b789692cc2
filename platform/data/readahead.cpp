#include "platform/data/readahead.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pattario {
namespace {

constexpr int kReadAhead = 128 * 1024;  // measured best of 64, 128 and 256 KB on a scan
// A look-up of one row reads a handful of scattered pages, a scan one after the other: only
// a run of forward reads is read ahead.
constexpr int kForwardReadsBeforeReadingAhead = 3;

sqlite3_vfs* g_system = nullptr;  // the VFS underneath, SQLite's default

// The file as SQLite sees it: ours first, the system's file right after it in the same block.
struct ReadAheadFile {
  sqlite3_file base;
  sqlite3_file* system;
  char* ahead;  // null: a file that is never read ahead (journals, the WAL)
  sqlite3_int64 aheadOffset;
  int aheadBytes;  // 0: nothing held
  sqlite3_int64 lastReadEnd;
  int forwardReads;  // near forward reads in a row that found nothing held
};

ReadAheadFile* Of(sqlite3_file* file) { return reinterpret_cast<ReadAheadFile*>(file); }
sqlite3_file* System(sqlite3_file* file) { return Of(file)->system; }
void Forget(sqlite3_file* file) {
  Of(file)->aheadBytes = 0;
  Of(file)->forwardReads = 0;
}

int Close(sqlite3_file* file) {
  ReadAheadFile* own = Of(file);
  const int rc = own->system->pMethods ? own->system->pMethods->xClose(own->system) : SQLITE_OK;
  std::free(own->ahead);
  own->ahead = nullptr;
  own->aheadBytes = 0;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int bytes, sqlite3_int64 offset) {
  ReadAheadFile* own = Of(file);
  const sqlite3_io_methods* system = own->system->pMethods;
  if (own->aheadBytes > 0 && offset >= own->aheadOffset &&
      offset + bytes <= own->aheadOffset + own->aheadBytes) {
    std::memcpy(buffer, own->ahead + (offset - own->aheadOffset), static_cast<std::size_t>(bytes));
    own->lastReadEnd = offset + bytes;
    return SQLITE_OK;
  }
  const bool forward = offset >= own->lastReadEnd && offset - own->lastReadEnd <= kReadAhead;
  own->forwardReads = forward ? own->forwardReads + 1 : 0;
  own->lastReadEnd = offset + bytes;
  if (own->ahead && own->forwardReads >= kForwardReadsBeforeReadingAhead && bytes <= kReadAhead / 2) {
    own->aheadBytes = 0;
    // A read that reaches the end of the file is done again as asked: SQLite must see the
    // short read (and its zeros) of its own request, not of ours.
    if (system->xRead(own->system, own->ahead, kReadAhead, offset) == SQLITE_OK) {
      own->aheadOffset = offset;
      own->aheadBytes = kReadAhead;
      std::memcpy(buffer, own->ahead, static_cast<std::size_t>(bytes));
      return SQLITE_OK;
    }
  }
  return system->xRead(own->system, buffer, bytes, offset);
}

int Write(sqlite3_file* file, const void* buffer, int bytes, sqlite3_int64 offset) {
  Forget(file);
  return System(file)->pMethods->xWrite(System(file), buffer, bytes, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  Forget(file);
  return System(file)->pMethods->xTruncate(System(file), size);
}

int Sync(sqlite3_file* file, int flags) { return System(file)->pMethods->xSync(System(file), flags); }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return System(file)->pMethods->xFileSize(System(file), size);
}

int Lock(sqlite3_file* file, int level) {
  Forget(file);
  return System(file)->pMethods->xLock(System(file), level);
}

int Unlock(sqlite3_file* file, int level) {
  Forget(file);
  return System(file)->pMethods->xUnlock(System(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  Forget(file);
  return System(file)->pMethods->xCheckReservedLock(System(file), reserved);
}

int FileControl(sqlite3_file* file, int op, void* argument) {
  Forget(file);
  return System(file)->pMethods->xFileControl(System(file), op, argument);
}

int SectorSize(sqlite3_file* file) { return System(file)->pMethods->xSectorSize(System(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return System(file)->pMethods->xDeviceCharacteristics(System(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** map) {
  Forget(file);
  return System(file)->pMethods->xShmMap(System(file), region, size, extend, map);
}

// A WAL reader's transaction begins and ends here: what was read ahead goes.
int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
  Forget(file);
  return System(file)->pMethods->xShmLock(System(file), offset, count, flags);
}

void ShmBarrier(sqlite3_file* file) {
  Forget(file);
  System(file)->pMethods->xShmBarrier(System(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  Forget(file);
  return System(file)->pMethods->xShmUnmap(System(file), deleteFlag);
}

// Version 2: no memory-mapped pages, which would bypass the reads above.
const sqlite3_io_methods kMethods = {
    2,       Close,           Read,   Write,    Truncate,   Sync,       FileSize,
    Lock,    Unlock,          CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics,
    ShmMap,  ShmLock,         ShmBarrier, ShmUnmap, nullptr,  nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  ReadAheadFile* own = Of(file);
  own->base.pMethods = nullptr;
  own->system = reinterpret_cast<sqlite3_file*>(own + 1);
  own->ahead = nullptr;
  own->aheadOffset = 0;
  own->aheadBytes = 0;
  own->lastReadEnd = 0;
  own->forwardReads = 0;
  const int rc = g_system->xOpen(g_system, name, own->system, flags, outFlags);
  if (rc != SQLITE_OK) {
    // SQLite calls xClose only when pMethods is set; the system's own half-open file may
    // need its close all the same.
    if (own->system->pMethods) own->system->pMethods->xClose(own->system);
    return rc;
  }
  if (flags & SQLITE_OPEN_MAIN_DB) {
    own->ahead = static_cast<char*>(std::malloc(kReadAhead));
    if (!own->ahead) {
      own->system->pMethods->xClose(own->system);
      return SQLITE_NOMEM;
    }
  }
  own->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_system->xDelete(g_system, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
  return g_system->xAccess(g_system, name, flags, result);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_system->xFullPathname(g_system, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_system->xDlOpen(g_system, name); }
void DlError(sqlite3_vfs*, int size, char* message) { g_system->xDlError(g_system, size, message); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_system->xDlSym(g_system, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_system->xDlClose(g_system, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_system->xRandomness(g_system, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_system->xSleep(g_system, microseconds); }
int CurrentTime(sqlite3_vfs*, double* now) { return g_system->xCurrentTime(g_system, now); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return g_system->xGetLastError(g_system, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return g_system->xCurrentTimeInt64(g_system, now);
}

}  // namespace

const char* ReadAheadVfsName() {
  static constexpr const char* kName = "pattario-readahead";
  static std::once_flag registered;
  std::call_once(registered, [] {
    g_system = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(ReadAheadFile)) + g_system->szOsFile;
    vfs.mxPathname = g_system->mxPathname;
    vfs.zName = kName;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) g_system = nullptr;
  });
  return g_system ? kName : nullptr;  // null: SQLite's default
}

}  // namespace pattario
