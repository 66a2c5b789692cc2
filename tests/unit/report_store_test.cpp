// The reports over a real article database: the walk through Datasource1 and ZTable1, and the
// batch command that saves a report as PDF or RTF.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/datasourcerecords.h"
#include "platform/rtf/rtf.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/unit/report_pdf.h"

namespace {

using namespace pattario;
using pattario::testing::ArticleRow;
using pattario::testing::PdfBytesWithoutDate;
using pattario::testing::PdfPageCount;
using pattario::testing::PdfPageText;
using pattario::testing::RunCommand;
using pattario::testing::TempArticleDb;
using pattario::testing::TempDir;
using pattario::testing::TrimmedLines;

const std::string kBody =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 {\\fonttbl{\\f0\\fnil Sans;}}\\pard\\uc0\\plain\\uc0 "
    "\\f0\\fs24 Citt\\u224  e qualit\\u224  \\u8364  1\\par }";

std::vector<ArticleRow> ThreeArticles() {
  // The rows stand out of order on purpose: 12, no number, 3. The reports must give them as none,
  // 3, 12, so a walk in order of insertion would fail.
  return {{12, "Oggetto dell'appalto", kBody, "Oggetto: perché\n", 1, "Generale"},
          {std::nullopt, "Senza numero", kBody, "nessuno", 1, "Generale"},
          {3, "Terzo", kBody, "terzo", 1, "Generale"}};
}

using pattario::testing::ReadFile;

TEST(ReportStoreTest, WalksTheTableInOrderAndLeavesItOnTheLastRecord) {
  TempArticleDb db(ThreeArticles());
  ArticleStore store(db.Path());
  // Starts from the first record, so the position checked after Prepare is the one the walk itself
  // left.
  store.ZTable1.First();
  report::DataSourceRecords articles(store.Datasource1);
  TRepF window(articles);
  auto prepared = window.Repo.Prepare();
  ASSERT_TRUE(prepared);
  // Eof is reached, yet the cursor still rests on a record: the third of three, which is article
  // 12 because the row without a number sorts first.
  EXPECT_TRUE(store.ZTable1.Eof());
  EXPECT_EQ(store.ZTable1.RecNo(), 3);
  EXPECT_EQ(store.ZTable1.FieldByName("NumArti").AsInteger(), 12);
  TempDir dir;
  std::string pdf = dir.File("repo.pdf");
  report::ExportPdf(*prepared, pdf);
  // The row with a null number prints as "Art. 0.". The closing "1" belongs to the page and not to
  // an article; the report of an empty table has it too.
  EXPECT_EQ(
      TrimmedLines(PdfPageText(pdf, 1)),
      (std::vector<std::string>{"Pattario d'Appalto èòàù", "Art. 0. Senza numero",
                                "Città e qualità € 1", "Art. 3. Terzo", "Città e qualità € 1",
                                "Art. 12. Oggetto dell'appalto", "Città e qualità € 1", "1"}));
}

TEST(ReportStoreTest, ChangedRecordInEditStateIsPostedAndPrinted) {
  TempArticleDb db(ThreeArticles());
  ArticleStore store(db.Path());
  // The last record in table order is article 12, the row that the database check below asks for
  // by number.
  store.ZTable1.Last();
  // The table stays in edit state with the new title pending, and the test never calls Post
  // itself.
  store.ZTable1.Edit();
  store.ZTable1.FieldByName("DesArti").SetAsString("Titolo cambiato");
  report::DataSourceRecords articles(store.Datasource1);
  TQRPattarioF window(articles);
  auto prepared = window.StCap.Prepare();
  ASSERT_TRUE(prepared);
  // Since nothing here posts the change, the title can only have reached the database while the
  // report was being prepared.
  EXPECT_EQ(db.Column(12, "DesArti"), "Titolo cambiato");
  TempDir dir;
  std::string pdf = dir.File("stcap.pdf");
  report::ExportPdf(*prepared, pdf);
  auto lines = TrimmedLines(PdfPageText(pdf, 1));
  // StCap writes its caption without a full stop after the number, unlike Repo, which gives "Art.
  // 12. ...".
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Art. 12 Titolo cambiato"), lines.end());
}

// What one layout must produce. The layout string is used as the argument of --layout, as the
// start of the command's summary and as the test's name, so it must match the command's spelling
// exactly.
struct CommandCase {
  std::string layout;
  std::string heading;
  std::string caption;  // of article 12, as pdftotext writes it (one blank for any gap)
};

// GoogleTest finds this overload through the namespace of CommandCase, so it must stay beside the
// struct. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.layout; }

class ReportCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ReportCommandTest, SavesPdfAndRtf) {
  TempArticleDb db(ThreeArticles());
  TempDir dir;
  std::string pdf = dir.File("out.pdf");
  std::string rtf = dir.File("out.rtf");
  // The paths are in single quotes for the shell, so a path with a blank stays one argument, but
  // one with a single quote in it would not.
  auto result =
      RunCommand(std::string(PATTARIO_CLI) + " report --db '" + db.Path() + "' --layout " +
                 GetParam().layout + " --pdf '" + pdf + "' --rtf '" + rtf + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  // The summary uses the singular "pagina" for one page; the long report further down expects the
  // plural "pagine".
  EXPECT_NE(result.output.find(GetParam().layout + ": 1 pagina di 3 articoli"), std::string::npos)
      << result.output;
  EXPECT_EQ(PdfPageCount(pdf), 1);
  auto lines = TrimmedLines(PdfPageText(pdf, 1));
  EXPECT_EQ(lines.front(), GetParam().heading);
  EXPECT_EQ(lines.back(), "1");
  EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().caption), lines.end());
  // The RTF is read back with the program's own reader, so its first and last lines can be held to
  // the same values as those of the PDF.
  auto rtfLines = PlainLines(ReadRtf(ReadFile(rtf)));
  EXPECT_EQ(rtfLines.front(), GetParam().heading);
  EXPECT_EQ(rtfLines.back(), "1");
}

// The last argument names each instance after its layout, as in
// Layouts/ReportCommandTest.SavesPdfAndRtf/StCap. GoogleTest needs these names to be unique and
// free of blanks and punctuation, so a new layout name must be too.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReportCommandTest,
    ::testing::Values(
        CommandCase{"StCap", "Pattario d'Appalto", "Art. 12 Oggetto dell'appalto"},
        CommandCase{"Repo", "Pattario d'Appalto èòàù", "Art. 12. Oggetto dell'appalto"},
        CommandCase{"Repo2", "Pattario d'Appalto èòàù", "Art. 12. Oggetto dell'appalto"}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return param.param.layout; });

// The batch tool writes its pages as it prepares them: its files are those of the pages a
// window keeps, the PDF byte for byte but for its date, the RTF byte for byte.
TEST_P(ReportCommandTest, WritesWhatTheKeptPagesGive) {
  std::vector<ArticleRow> rows;
  std::string body = "{\\rtf1\\ansi\\uc0 \\pard\\qj ";
  // Twelve paragraphs for each of thirty articles are enough to pass two pages in each layout,
  // which the check on the page count requires.
  for (int k = 1; k <= 12; ++k)
    body += "Comma " + std::to_string(k) + ": l'appaltatore \\u232  tenuto alle opere.\\par ";
  body += "}";
  // Integer division puts ten articles in a chapter: article 10 gives 9 / 10 + 1 = 1 and article
  // 11 gives 10 / 10 + 1 = 2, so the chapters run from 1 to 3.
  for (int i = 1; i <= 30; ++i)
    rows.push_back({i, "Articolo " + std::to_string(i), body, "memo " + std::to_string(i),
                    (i - 1) / 10 + 1, "Capitolo " + std::to_string((i - 1) / 10 + 1)});
  TempArticleDb db(rows);
  TempDir dir;
  auto result = RunCommand(std::string(PATTARIO_CLI) + " report --db '" + db.Path() +
                           "' --layout " + GetParam().layout + " --pdf '" + dir.File("batch.pdf") +
                           "' --rtf '" + dir.File("batch.rtf") + "'");
  ASSERT_EQ(result.status, 0) << result.output;

  // Opened after the command has ended, on the same database file, so both sides print the same
  // rows.
  ArticleStore store(db.Path());
  report::DataSourceRecords articles(store.Datasource1);
  TQRPattarioF stCap(articles);
  TRepF repo(articles);
  TRep2F repo2(articles);
  // The three windows share one set of records, but only the chosen layout is prepared. A name
  // other than StCap or Repo falls through to Repo2, so a fourth layout would need a branch of its
  // own here.
  report::Report& layout = GetParam().layout == "StCap"  ? stCap.StCap
                           : GetParam().layout == "Repo" ? repo.Repo
                                                         : repo2.Repo2;
  auto kept = layout.Prepare();
  ASSERT_TRUE(kept);
  // With fewer pages the comparison would say little about page breaks, so the test stops here
  // instead of passing on a short report.
  ASSERT_GT(kept->Pages.size(), 2u);
  EXPECT_NE(result.output.find(": " + std::to_string(kept->Pages.size()) + " pagine di 30"),
            std::string::npos)
      << result.output;
  report::ExportPdf(*kept, dir.File("kept.pdf"));
  // Compared inside EXPECT_TRUE so that a difference does not print two whole files.
  EXPECT_TRUE(PdfBytesWithoutDate(dir.File("batch.pdf")) ==
              PdfBytesWithoutDate(dir.File("kept.pdf")));
  EXPECT_TRUE(pattario::testing::SameBytes(ReadFile(dir.File("batch.rtf")), report::ToRtf(*kept)));
}

// A plain TEST runs once and not per layout. Its suite name does not clash with the parameterised
// one, which is registered under the prefix Layouts/.
TEST(ReportCommandTest, RefusesWrongArguments) {
  TempArticleDb db;
  TempDir dir;
  // The common part names a database that exists, so each case can fail only through the arguments
  // added to it.
  std::string cli = std::string(PATTARIO_CLI) + " report --db '" + db.Path() + "' ";
  struct Case {
    std::string arguments;
    std::string message;
  };
  // In order: an unknown layout, no layout, no output file, and an unknown option after otherwise
  // complete arguments. Each must end with status 2 and a message that names the problem.
  const Case cases[] = {
      {"--layout Altro --pdf '" + dir.File("x.pdf") + "'", "layout sconosciuto: Altro"},
      {"--pdf '" + dir.File("x.pdf") + "'", "--layout"},
      {"--layout Repo", "--pdf o --rtf"},
      {"--layout Repo --pdf '" + dir.File("x.pdf") + "' --pagine 3", "opzione sconosciuta"},
  };
  for (const auto& c : cases) {
    auto result = RunCommand(cli + c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // The arguments are well formed here and the file is what is missing, so the status is 1 and not
  // 2. The same holds for the output path in a folder that does not exist.
  auto missing = RunCommand(std::string(PATTARIO_CLI) + " report --db '" + dir.File("no.sdb") +
                            "' --layout Repo --pdf '" + dir.File("x.pdf") + "'");
  EXPECT_EQ(missing.status, 1);
  auto unwritable = RunCommand(cli + "--layout Repo --pdf '" + dir.File("no/such/dir.pdf") + "'");
  EXPECT_EQ(unwritable.status, 1) << unwritable.output;
}

TEST(ReportCommandTest, EmptyTableGivesOnePage) {
  TempArticleDb db;
  TempDir dir;
  std::string pdf = dir.File("empty.pdf");
  auto result = RunCommand(std::string(PATTARIO_CLI) + " report --db '" + db.Path() +
                           "' --layout StCap --pdf '" + pdf + "'");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(PdfPageCount(pdf), 1);
  // No article still means one page, with the heading and the closing "1" and nothing between
  // them.
  EXPECT_EQ(TrimmedLines(PdfPageText(pdf, 1)),
            (std::vector<std::string>{"Pattario d'Appalto", "1"}));
}

}  // namespace
