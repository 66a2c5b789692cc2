// Which file system holds a tender: a network one is told by statfs's type, and a real FUSE
// mount (bindfs) is recognised as one.
#include <gtest/gtest.h>

#include <fstream>

#include <SQLiteCpp/SQLiteCpp.h>

#include "platform/data/connection.h"
#include "platform/file/filesystem.h"
#include "tests/support/articledb.h"
#include "tests/support/fusefolder.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

TEST(NetworkFolderTest, TheNetworkFileSystemsAreToldByTheirType) {
  struct Case {
    unsigned long type;
    const char* name;
  };
  for (const Case& c : {Case{0x6969, "NFS"}, {0xFF534D42, "SMB"}, {0xFE534D42, "SMB"}, {0x517B, "SMB"},
                        {0x01021997, "9p"}, {0x65735546, "FUSE"}, {0xEF53, ""} /* ext4 */,
                        {0x01021994, ""} /* tmpfs */, {0x794C7630, ""} /* overlayfs */}) {
    EXPECT_EQ(NetworkFileSystemOfType(c.type), c.name) << std::hex << c.type;
  }
}

TEST(NetworkFolderTest, AFileSeenThroughFuseIsOnANetworkFileSystem) {
  testing::TempDir source("fuse-source");
  std::ofstream(source.Path() / "datigenerali.sdb") << "x";
  EXPECT_EQ(NetworkFileSystem((source.Path() / "datigenerali.sdb").string()), "");
  EXPECT_EQ(NetworkFileSystem("postgresql://localhost/capitolati"), "") << "a server's address is no file";

  testing::FuseFolder fuse(source.Path());
  if (!fuse.Mounted()) GTEST_SKIP() << "no FUSE on this machine: " << fuse.WhyNot();
  EXPECT_EQ(NetworkFileSystem((fuse.Path() / "datigenerali.sdb").string()), "FUSE");
  EXPECT_EQ(NetworkFileSystem((fuse.Path() / "nuovo.sdb").string()), "FUSE") << "a file not made yet: its folder";
}

// A tender in write-ahead-log mode, opened from a network folder, goes back to the rollback
// journal, which needs no memory shared between programs; its articles stay as they were.
TEST(NetworkFolderTest, ATenderThereUsesTheRollbackJournal) {
  testing::TempArticleDb db({{1, "Definizioni", "{\\rtf1 uno}", "{\\rtf1 uno}", 1, "Capo"}});
  const std::string name = std::filesystem::path(db.Path()).filename().string();
  auto journal = [](const std::string& path) {
    SQLite::Database file(path, SQLite::OPEN_READONLY);
    return file.execAndGet("PRAGMA journal_mode").getString();
  };
  SQLite::Database(db.Path(), SQLite::OPEN_READWRITE).exec("PRAGMA journal_mode = WAL");
  { Connection local(db.Path()); }
  EXPECT_EQ(journal(db.Path()), "wal") << "a local file keeps its mode";

  testing::FuseFolder fuse(db.Dir());
  if (!fuse.Mounted()) GTEST_SKIP() << "no FUSE on this machine: " << fuse.WhyNot();
  {
    Connection shared((fuse.Path() / name).string());
    SQLite::Statement count(shared.Handle(), "SELECT count(*) FROM pattcga");
    ASSERT_TRUE(count.executeStep());
    EXPECT_EQ(count.getColumn(0).getInt(), 1);
  }
  EXPECT_EQ(journal(db.Path()), "delete");
}

}  // namespace
}  // namespace pattario
