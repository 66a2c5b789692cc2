// The record file: 600-byte blocks of TestoArti in NumArti order.
#include <fstream>
#include <sstream>

#include "store/articlestore.h"
#include "store/recordfile.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class RecordFileTest : public DataTest {
 protected:
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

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

}  // namespace
}  // namespace pattario::testing
