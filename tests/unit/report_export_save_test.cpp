// A report saved as PDF or RTF goes through the one safe save: an existing file is replaced
// whole and keeps its permissions, and a failure (missing folder, a device that refuses the
// bytes half way through cairo's output) names the file and the cause in Italian.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/fileerror.h"
#include "platform/report/datasourcerecords.h"
#include "platform/report/export.h"
#include "reports/repp.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/unit/report_pdf.h"

namespace {

namespace fs = std::filesystem;
using namespace pattario;
using pattario::testing::ArticleRow;
using pattario::testing::PdfPageCount;
using pattario::testing::TempArticleDb;
using pattario::testing::TempDir;

using pattario::testing::ReadFile;

class ReportExportSaveTest : public ::testing::Test {
 protected:
  // The window and its records are local and end with this method, while the tests use the
  // prepared report afterwards. A prepared report therefore has to stand without the window that
  // made it. The ASSERT at the end keeps a test from running on an empty one.
  void SetUp() override {
    std::vector<ArticleRow> rows;
    for (int i = 1; i <= 40; ++i)
      rows.push_back({i, "Articolo " + std::to_string(i), "{\\rtf1 Testo dell'articolo\\par }", "",
                      1, "Generale"});
    m_db = std::make_unique<TempArticleDb>(rows);
    m_store = std::make_unique<ArticleStore>(m_db->Path());
    report::DataSourceRecords articles(m_store->Datasource1);
    TRepF window(articles);
    m_prepared = window.Repo.Prepare();
    ASSERT_TRUE(m_prepared);
  }

  // Members are destroyed in reverse order, so the store goes before the temporary database it was
  // opened on.
  std::unique_ptr<TempArticleDb> m_db;
  std::unique_ptr<ArticleStore> m_store;
  std::optional<report::PreparedReport> m_prepared;
};

TEST_F(ReportExportSaveTest, ExistingFileIsReplacedWholeAndKeepsItsPermissions) {
  for (const report::SaveFormat* format : {&report::kPdfFormat, &report::kRichTextFormat}) {
    SCOPED_TRACE(format->DisplayName);
    TempDir dir;
    const std::string path = dir.File("repo" + format->Extension);
    // The temporary stream is closed at the end of this statement, before the save begins. Old
    // bytes left in the file would spoil the comparison below.
    std::ofstream(path, std::ios::binary) << std::string(200000, 'v');
    // Mode 0640 differs from the common defaults 0644 and 0600, so it survives only if the save
    // carries it over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    format->Save(*m_prepared, path);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is the single entry in its folder, so no helper file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 1);
    // The PDF contains a date that can differ between two exports, so its pages are counted. The
    // RTF has none and is compared byte for byte.
    if (format == &report::kPdfFormat)
      EXPECT_EQ(PdfPageCount(path), static_cast<int>(m_prepared->Pages.size()));
    else
      EXPECT_TRUE(pattario::testing::SameBytes(ReadFile(path), report::ToRtf(*m_prepared)));
  }
}

TEST_F(ReportExportSaveTest, FailuresNameTheFileAndTheCause) {
  TempDir dir;
  struct Case {
    std::string path;
    int error;
    std::string cause;
  };
  // A missing folder carries the system's error number. The device is refused for not being a
  // regular file, so there is no system error and the number is 0.
  const std::vector<Case> cases = {
      {dir.File("manca/repo"), ENOENT, "la cartella non esiste"},
      {"/dev/full", 0, "non \u00e8 un file regolare ma un dispositivo"},
  };
  for (const report::SaveFormat* format : {&report::kPdfFormat, &report::kRichTextFormat}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(format->DisplayName + " " + c.path);
      try {
        format->Save(*m_prepared, c.path);
        // Reached only if the save threw nothing.
        ADD_FAILURE() << "saved";
      } catch (const FileError& e) {
        EXPECT_EQ(e.ErrorNumber(), c.error);
        // Both formats must give the same sentence, since they share one way of saving.
        EXPECT_EQ(
            std::string(e.what()),
            "Il file \u00ab" + c.path + "\u00bb non pu\u00f2 essere scritto: " + c.cause + ".");
      }
    }
  }
}

}  // namespace
