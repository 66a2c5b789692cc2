// The record file: 600-byte blocks of TestoArti in NumArti order.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/file/fileerror.h"
#include "store/articlestore.h"
#include "store/recordfile.h"
#include "tests/support/files.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class RecordFileTest : public DataTest {};

TEST_F(RecordFileTest, ThreeRecordsGiveExactly1800BytesInNumArtiOrder) {
  CreateDb();
  const std::string longText = std::string(599, 'a') + "\u00e0 e oltre";  // à straddles byte 600
  AddArticle(30, "trenta", "{\\rtf1 trenta}");
  AddArticle(10, "dieci", longText);
  AddArticle(20, "venti", "");
  ArticleStore store(DbPath());
  store.ZTable1.Last();
  std::ostringstream out;
  EXPECT_EQ(WriteRecordFile(store.ZTable1, out), 3u);
  const std::string file = out.str();
  ASSERT_EQ(file.size(), 1800u);
  // Block 1: NumArti 10, cut at byte 600 inside the two bytes of "à" (C3 A0).
  EXPECT_EQ(file.substr(0, 599), std::string(599, 'a'));
  EXPECT_EQ(static_cast<unsigned char>(file[599]), 0xC3);
  // Block 2: NumArti 20, an empty text: all padding.
  EXPECT_EQ(file.substr(600, 600), std::string(600, kRecordPadding));
  // Block 3: NumArti 30, its text then padding.
  EXPECT_EQ(file.substr(1200, 14), "{\\rtf1 trenta}");
  EXPECT_EQ(file.substr(1214), std::string(586, '\0'));
  // The walk went through the record set: it is left on the last record.
  EXPECT_TRUE(store.ZTable1.Eof());
  EXPECT_EQ(store.ZTable1.FieldByName("NumArti").AsString(), "30");
}

TEST_F(RecordFileTest, AnEmptyTableGivesAnEmptyFile) {
  CreateDb();
  ArticleStore store(DbPath());
  const auto path = Folder() / "record.dat";
  std::ofstream(path) << "contenuto vecchio";
  EXPECT_EQ(WriteRecordFile(store.ZTable1, path.string()), 0u);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(RecordFileTest, PendingChangesAreResolvedBeforeTheWalk) {
  CreateDb();
  auto id = AddArticle(1, "uno", "vecchio");
  ArticleStore store(DbPath());
  store.ZTable1.Edit();
  store.ZTable1.FieldByName("TestoArti").SetAsString("nuovo");
  const auto path = Folder() / "record.dat";
  WriteRecordFile(store.ZTable1, path.string());
  EXPECT_EQ(ReadFile(path).substr(0, 6), std::string("nuovo\0", 6));
  EXPECT_EQ(Stored(id, "TestoArti"), "nuovo");
}

TEST_F(RecordFileTest, AnUnwritablePathThrowsAndLeavesNoFile) {
  CreateDb();
  AddArticle(1, "uno", "testo");
  ArticleStore store(DbPath());
  const auto path = Folder() / "manca" / "record.dat";
  EXPECT_THROW(WriteRecordFile(store.ZTable1, path.string()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The file's place is claimed before the walk: a file that cannot be created leaves the
// record set where it was, its pending change neither posted nor dropped.
TEST_F(RecordFileTest, AFileThatCannotBeCreatedLeavesTheRecordSetUntouched) {
  CreateDb();
  auto id = AddArticle(1, "uno", "vecchio");
  AddArticle(2, "due", "due");
  AddArticle(3, "tre", "tre");
  ArticleStore store(DbPath());
  store.ZTable1.First();
  store.ZTable1.Next();
  store.ZTable1.Edit();
  store.ZTable1.FieldByName("TestoArti").SetAsString("in sospeso");
  const auto path = Folder() / "manca" / "record.dat";
  try {
    WriteRecordFile(store.ZTable1, path.string());
    FAIL() << "written";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Il file \u00ab" + path.string() +
                                         "\u00bb non pu\u00f2 essere scritto: la cartella non esiste.");
  }
  EXPECT_EQ(store.ZTable1.RecNo(), 2);
  EXPECT_EQ(store.ZTable1.State(), dsEdit);
  EXPECT_EQ(store.ZTable1.FieldByName("TestoArti").AsString(), "in sospeso");
  EXPECT_EQ(Stored(id, "TestoArti"), "vecchio");
}

// A failure of the walk leaves an existing file as it was and no temporary beside it.
TEST_F(RecordFileTest, AFailedWalkKeepsTheOldFile) {
  CreateDb();
  AddArticle(1, "uno", "testo");
  ArticleStore store(DbPath());
  const auto path = Folder() / "record.dat";
  std::ofstream(path, std::ios::binary) << "contenuto vecchio";
  Exec("DROP TABLE pattcga");
  EXPECT_ANY_THROW(WriteRecordFile(store.ZTable1, path.string()));
  EXPECT_EQ(ReadFile(path), "contenuto vecchio");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(Folder()))
    entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"datigenerali.sdb", "record.dat"}));
}

}  // namespace
}  // namespace pattario::testing
