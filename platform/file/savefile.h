#pragma once
// Saving a file so that a failure never costs the old one. The whole content goes under a
// temporary name in the target's folder (".NAME.pattario-XXXXXX", locked while the save lives),
// is flushed to the disk and renamed over the target. The target is instead rewritten in place,
// once the content is complete in memory, where a rename would change what the user had: the
// folder takes no new file, the new file cannot take the old one's owner and group, the file
// has other names (hard links), or a sticky folder refuses the rename.
//
// A new file gets read and write permission for owner, group and others less the file-creation
// mask; a replaced file keeps its permission bits, owner and group. A symbolic link is followed:
// the file it names is replaced, the link stays. A read-only file is not replaced. Something
// that is not a regular file (a pipe, a socket, a device) is refused before it is opened.
// Temporaries of the same target left by a killed save (unlocked, a minute old) are removed.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

struct stat;

namespace pattario {

// One save of one file, from claiming its place to putting the content there. Every failure is
// a FileError naming the file and the cause; the target is then exactly as it was and the
// temporary file is gone.
class FileSave {
 public:
  // Claims the place before any content is made: the temporary file is created, or the target
  // opened for the rewrite in place.
  explicit FileSave(std::string path);
  // Without Commit the temporary file is removed and the target left alone.
  ~FileSave();
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;

  // Appends to the content. After a failure the save is spent: every later call throws it again.
  void Write(std::string_view bytes);
  // A stream writing through Write; a failure comes out of the stream's operation as the
  // FileError itself.
  std::ostream& Stream();
  // Puts the whole content in place of the target.
  void Commit();

  const std::string& Path() const { return m_path; }
  // The error number that spent the save; 0 while none.
  int Failure() const { return m_failure; }

 private:
  [[noreturn]] void Fail(int errorNumber);
  int ClaimTemporary(const struct stat* replaced);
  void OpenInPlace();
  void FlushBuffer();
  void CommitTemporary();
  void CommitInPlace();
  void Discard();

  std::string m_path;           // as given: the name the messages use
  std::string m_target;         // the file that is replaced (a link followed)
  std::string m_temporaryPath;  // empty when writing in place, or once gone
  int m_fd = -1;                // the temporary file, or the target when writing in place
  bool m_inPlace = false;
  unsigned m_mode = 0;           // permission bits of the saved file
  std::string m_buffer;          // pending bytes; the whole content when writing in place
  int m_failure = 0;             // the error that spent the save
  bool m_committed = false;
  std::unique_ptr<std::streambuf> m_streamBuffer;
  std::unique_ptr<std::ostream> m_stream;
};

// The whole save of `bytes` as the file `path`.
void SaveFile(const std::string& path, std::string_view bytes);

// Keeps every later save off this file (the database in use) and the files SQLite keeps beside
// it (NAME-journal, NAME-wal, NAME-shm): a save whose target is one of them (same device and
// inode, or the same name in the same folder, links followed) fails before anything is written,
// with "Il file «…» è il database in uso: scegliere un altro nome." or "Il file «…» è un file di
// servizio del database in uso (…): scegliere un altro nome."
void ProtectFromSaves(const std::string& path);

}  // namespace pattario
