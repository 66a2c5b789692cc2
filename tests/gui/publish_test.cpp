// The main window's publishing commands on real windows: the button publishes what the batch
// tool publishes, storing a pending edit first; the progress window's "Annulla" leaves no file;
// the properties dialog stores what the user typed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pattariop_publish.h"
#include "platform/gtk/progresswindow.h"
#include "publish/properties.h"
#include "tests/support/boxes.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/process.h"
#include "tests/support/progresscancel.h"
#include "tests/support/tenderfixture.h"

namespace pattario {

namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::RunPendingEvents;

// Quotes a path for the shell commands below. Nothing inside is escaped, so the path must not
// contain a single quote.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::string PdfText(const std::string& pdf) {
  // The final "-" sends the text to standard output, where RunCommand collects it; no text file is
  // written beside the PDF.
  return RunCommand("pdftotext -enc UTF-8 " + Quote(pdf) + " -").output;
}

// Returns the whole "Pages:" line, label and padding included, which is enough to compare two
// documents. Without such a line the result is empty.
std::string PdfPages(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo " + Quote(pdf)).output;
  const auto at = info.find("Pages:");
  return at == std::string::npos ? "" : info.substr(at, info.find('\n', at) - at);
}

class PublishCommandTest : public testing::MainWindowTest {
 protected:
  // The answer to the save dialog has to be in place before the click that asks for it. It
  // captures path and format by value because it stays in dialogs.save after this call returns.
  // Format 0 gives the PDF, 1 the RTF.
  void PublishTo(const fs::path& path, std::size_t format = 0) {
    dialogs.save = [path, format](const SaveRequest&) { return SaveChoice{path.string(), format}; };
    Click(window->PublishButton);
  }

  testing::TempDir out{"publish-out"};
};

TEST_F(PublishCommandTest, PublishesWhatTheBatchToolPublishesAfterStoringThePendingEdit) {
  Open(testing::TenderRows());
  // Two articles share a number: the check before output is answered "Continua".
  const testing::ScopedConnection carryOn{
      testing::AnswerBoxes([](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); })};
  // The user is on the last article and has changed its title without posting it.
  window->DBEdit2.set_text("Conto finale e collaudo");
  RunPendingEvents();
  const fs::path pdf = out.Path() / "capitolato.pdf";
  PublishTo(pdf);
  // The count must hold before front() is used below, as front() on an empty vector is undefined.
  ASSERT_EQ(errors.size(), 1u) << "the information box";
  EXPECT_NE(errors.front().find("Documento pubblicato in \u00ab" + pdf.string() + "\u00bb ("),
            std::string::npos)
      << errors.front();
  // Read from the database rather than the edit field, so it passes only if the title was really
  // stored.
  EXPECT_EQ(db->Column(6, "DesArti"), "Conto finale e collaudo");
  EXPECT_EQ(window->DBEdit3.get_text(), "6") << "back on the user's article";

  const fs::path batch = out.Path() / "batch.pdf";
  // Runs after the window has published, so the tool reads the database with the new title already
  // in it.
  const auto published = RunCommand(std::string(PATTARIO_CLI) + " --db " + Quote(db->Path()) +
                                    " publish " + Quote(batch.string()));
  ASSERT_EQ(published.status, 0) << published.output;
  EXPECT_EQ(PdfText(pdf.string()), PdfText(batch.string()));
  EXPECT_EQ(PdfPages(pdf.string()), PdfPages(batch.string()));
  // Two empty texts would also compare equal above; this shows that the text is there and carries
  // the edited title.
  EXPECT_NE(PdfText(pdf.string()).find("Art. 6 \u2013 Conto finale e collaudo"), std::string::npos);

  // The exchange form from the same dialog.
  errors.clear();
  const fs::path rtf = out.Path() / "capitolato.rtf";
  PublishTo(rtf, 1);
  EXPECT_EQ(errors.size(), 1u);
  // rfind with position 0 can match only at the start, so the result is 0 when the file begins
  // with the RTF header.
  EXPECT_EQ(testing::ReadFile(rtf).rfind("{\\rtf1", 0), 0u);
}

TEST_F(PublishCommandTest, AnnullaInTheProgressWindowLeavesNoFile) {
  std::vector<testing::ArticleRow> rows;
  for (int i = 1; i <= 120; ++i)
    rows.push_back({i, "Articolo " + std::to_string(i), "",
                    testing::ExportedText(testing::LongArticleLines(), fsBold), 1, "Capo"});
  Open(rows);
  // Going to the first and then the next article lands on number 2 wherever Open left the cursor.
  Press(nbFirst);
  Press(nbNext);  // the user is on the second article
  // Armed before publishing starts. The optional lets the helper be destroyed at a chosen point,
  // after Shown() has been read and before the remaining events run.
  std::optional<testing::CancelWhenProgressShows> cancel(std::in_place);
  PublishTo(out.Path() / "fermato.pdf");
  const bool shown = cancel->Shown();
  cancel.reset();
  RunPendingEvents();
  EXPECT_TRUE(shown) << "a long publication shows its progress";
  // The whole folder is checked, so a partial file left under another name would fail too.
  EXPECT_TRUE(testing::EntriesOf(out.Path()).empty());
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ProgressWindow::Current(), nullptr);
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
}

TEST_F(PublishCommandTest, ThePropertiesDialogStoresWhatTheUserTyped) {
  Open(testing::TenderRows());
  bool filled = false;
  // Polls every 50 ms, set up before the click because `filled` is checked soon after Click
  // returns.
  sigc::connection answer = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* shown : Gtk::Window::list_toplevels()) {
          auto* dialog = dynamic_cast<DocumentPropertiesDialog*>(shown);
          if (!dialog || !dialog->get_mapped()) continue;
          dialog->TitleEntry.set_text("Capitolato \u00abscuola\u00bb");
          dialog->AuthorEntry.set_text("Ufficio tecnico");
          dialog->response(Gtk::RESPONSE_OK);
          filled = true;
          // Returning false removes the timer, so the dialog is filled in and answered once.
          return false;
        }
        return true;
      },
      50);
  Click(window->PropertiesButton);
  // If the dialog never appeared the timer is still running, and it refers to the local `filled`.
  answer.disconnect();
  ASSERT_TRUE(filled);
  const DocumentProperties stored = ReadDocumentProperties(window->ZConnection1);
  EXPECT_EQ(stored.Title, "Capitolato \u00abscuola\u00bb");
  EXPECT_EQ(stored.Author, "Ufficio tecnico");
  EXPECT_TRUE(stored.Subject.empty());
  EXPECT_EQ(window->get_title(), "Pattario \u2014 Capitolato \u00abscuola\u00bb")
      << "the title bar names the document by its title";

  const fs::path pdf = out.Path() / "capitolato.pdf";
  const testing::ScopedConnection carryOn{
      testing::AnswerBoxes([](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); })};
  PublishTo(pdf);
  EXPECT_EQ(PdfText(pdf.string()).rfind("Capitolato \u00abscuola\u00bb", 0), 0u)
      << "the title page comes first";
}

}  // namespace

}  // namespace pattario
