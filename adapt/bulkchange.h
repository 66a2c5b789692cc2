#pragma once
// A change made to many articles at once (replacing a text in every article, renumbering):
// all or nothing, with a copy of the database kept beside it first.
//
// - Refused with a message, before anything is done, when the record set cannot be changed
//   (a read-only file or folder).
// - One transaction, begun IMMEDIATE: no other program writes to the file meanwhile; a file
//   locked by another program is waited for as long as the connection waits, then refused.
//   On a server: BEGIN and the article table locked against other writers (readers go on),
//   waited for as long as the connection waits.
// - Inside it, before any change, the database as it stands is written to
//   "NAME.sdb.prima-della-sostituzione" beside it (the newest copy only, through the program's
//   one safe save): a copy the user can go back to after checking the result. A tender on a
//   server is copied by the copy code into a SQLite file of that name (NAME: the database's)
//   in the folder of the recovery files (store/recovery.h).
// - Committed only by Commit. A change abandoned (an error, a cancel, a failed commit) is rolled
//   back whole and the record set is read again from the file, so that it shows no change that
//   the file does not hold.
#include <string>

namespace pattario {

class Connection;
class Table;

// "/x/datigenerali.sdb" -> "/x/datigenerali.sdb.prima-della-sostituzione";
// "postgresql://server/appalti" -> "RECOVERY/appalti.sdb.prima-della-sostituzione"
std::string BackupPathOf(const std::string& databasePath);

class BulkChange {
 public:
  // `articles` is a record set over `connection`; nothing pending in it.
  BulkChange(Connection& connection, Table& articles);
  ~BulkChange();
  BulkChange(const BulkChange&) = delete;
  BulkChange& operator=(const BulkChange&) = delete;

  void Commit();
  const std::string& BackupPath() const { return m_backupPath; }

 private:
  void BeginOnServer();
  void Abandon() noexcept;

  Connection& m_connection;
  Table& m_articles;
  std::string m_backupPath;
  bool m_open = false;
};

}  // namespace pattario
