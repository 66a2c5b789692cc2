// The main window's report commands: progress window, report preview (paging, zoom, saving),
// the "Stampa" dialog, and a real print through CUPS.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/gtk/progresswindow.h"
#include "platform/gtk/reportpreview.h"
#include "platform/report/export.h"
#include "platform/rtf/rtf.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "tests/support/bytes.h"
#include "tests/support/boxes.h"
#include "tests/support/cupspdf.h"
#include "tests/support/files.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/progresscancel.h"

namespace pattario {
namespace {

using testing::ArticleRow;
using testing::CupsPdfPrinter;
using testing::MainWindowTest;
using testing::Rtf;
using testing::RunProgram;
using testing::RunPendingEvents;

// Joins the plain lines of all pages in page order and ends each with a newline. Positions found
// in the result can be compared to check the order of articles, but a phrase is found only when it
// stands whole on one line.
std::string PagesText(const report::PreparedReport& pages) {
  std::string text;
  for (const RichText& page : report::PageTexts(pages))
    for (const std::string& line : PlainLines(page)) text += line + "\n";
  return text;
}

// Emits the signal itself instead of simulating a mouse click, so the handlers run even on a
// button that is greyed out. The paging test needs this to press "next" on the last page. Pending
// events then run, so that labels and button states are up to date when the caller checks them.
void ClickTool(Gtk::ToolButton& button) {
  g_signal_emit_by_name(button.gobj(), "clicked");
  RunPendingEvents();
}

// Articles long enough to fill several pages of every layout.
std::vector<ArticleRow> LongArticles(int count) {
  // Each article gets 250 repeated words, 1750 characters. Only the rich text ends in the accented
  // word, written as UTF-8 bytes, so finding it in printed output shows that the rich body was
  // used and its accent survived.
  std::string words;
  for (int i = 0; i < 250; ++i) words += "parola ";
  std::vector<ArticleRow> rows;
  for (int n = 1; n <= count; ++n)
    rows.push_back(
        {n, "Articolo " + std::to_string(n), Rtf(words + "citt\xc3\xa0"), words, 1, "Capo"});
  return rows;
}

// Adds the three report forms to the main window fixture. The forms belong to the unique_ptr
// members, while the program's global pointers only refer to them, so the two must be set and
// cleared together.
class ReportCommandsTest : public MainWindowTest {
 protected:
  // Call this first in a test: it opens the window on the given rows, builds the forms on its
  // ReportArticles, and only then publishes them through the globals that stay set until TearDown.
  void OpenReports(const std::vector<ArticleRow>& rows) {
    Open(rows);
    plain = std::make_unique<TQRPattarioF>(window->ReportArticles);
    rich = std::make_unique<TRepF>(window->ReportArticles);
    codeFilled = std::make_unique<TRep2F>(window->ReportArticles);
    QRPattarioF = plain.get();
    RepF = rich.get();
    Rep2F = codeFilled.get();
  }
  // The order matters. Previews close first, and pending events let them finish; the globals are
  // cleared before the forms they point to are destroyed; the base class comes last, because the
  // forms were built on its window. GoogleTest also runs this after a skipped SetUp, when the
  // forms are still null and reset does nothing.
  void TearDown() override {
    ReportPreview::CloseAll();
    RunPendingEvents();
    QRPattarioF = nullptr;
    RepF = nullptr;
    Rep2F = nullptr;
    codeFilled.reset();
    rich.reset();
    plain.reset();
    MainWindowTest::TearDown();
  }

  // Throws instead of returning null, so that a test with no preview or with several fails at once
  // with the count in the message. The reference is good only until that preview is closed.
  ReportPreview& OnlyPreview() {
    std::vector<ReportPreview*> open = ReportPreview::OpenPreviews();
    if (open.size() != 1) throw std::runtime_error(std::to_string(open.size()) + " previews open");
    return *open.front();
  }

  std::unique_ptr<TQRPattarioF> plain;
  std::unique_ptr<TRepF> rich;
  std::unique_ptr<TRep2F> codeFilled;
};

// What a modal preview showed while its command was still running; the preview is then closed.
struct ModalVisit {
  bool seen = false;
  bool modal = false;
  bool holdsTheGrab = false;
  std::string text;
};

// Looks every 10 ms for an open preview. A modal command does not return until its preview closes,
// so the look has to come from a timer running in the command's own event loop. The callback keeps
// a reference to the visit, which must outlive the connection.
sigc::connection VisitAndClosePreview(ModalVisit& visit) {
  return Glib::signal_timeout().connect(
      [&visit] {
        std::vector<ReportPreview*> open = ReportPreview::OpenPreviews();
        // True keeps the timer going until a preview appears; the false at the end removes it
        // after one visit.
        if (open.empty()) return true;
        ReportPreview& preview = *open.front();
        visit.seen = true;
        visit.modal = preview.get_modal();
        // The modal flag is only a property of the window. The GTK grab is what really keeps input
        // from the main window, so both are recorded.
        visit.holdsTheGrab = gtk_grab_get_current() == GTK_WIDGET(preview.gobj());
        // The text is copied out now, because the next line closes the preview and the command may
        // then return.
        visit.text = PagesText(preview.Pages().All());
        g_signal_emit_by_name(preview.CloseButton.gobj(), "clicked");
        return false;
      },
      10);
}

struct CommandCase {
  const char* report;
  Gtk::Button TPattarioF::*button;
  bool modal;
  // The layouts punctuate differently: StCap writes "Art. 1" without the full stop that Repo and
  // Repo2 put after the number.
  const char* firstCaption;
};

const CommandCase kCommands[] = {
    {"Repo", &TPattarioF::BitBtn1, false, "Art. 1.  Definizioni"},
    {"StCap", &TPattarioF::BitBtn2, true, "Art. 1  Definizioni"},
    {"Repo2", &TPattarioF::BitBtn3, false, "Art. 1.  Definizioni"},
};

// Every command starts from record 1, so finding record 3 afterwards proves that the walk moved
// the table. The modal command is checked through what the timer saw, the others through the
// preview still open after they return.
TEST_F(ReportCommandsTest, EachCommandOpensItsPreviewAndLeavesTheTableOnTheLastRecord) {
  OpenReports(testing::ThreeArticles());
  for (const CommandCase& command : kCommands) {
    SCOPED_TRACE(command.report);
    Press(nbFirst);
    ASSERT_EQ(window->DBEdit3.get_text(), "1");

    ModalVisit visit;
    sigc::connection watch = VisitAndClosePreview(visit);
    (window.get()->*command.button).clicked();  // returns when the command has ended
    // Disconnected before any further events run; otherwise the timer would find the preview of a
    // command that is not modal and close it before the checks below.
    watch.disconnect();
    RunPendingEvents();

    EXPECT_EQ(window->DBEdit3.get_text(), "3");
    EXPECT_EQ(window->DBEdit2.get_text(), "Ammontare");
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
    EXPECT_TRUE(errors.empty());
    if (command.modal) {
      // The command returned only after its preview had been closed.
      EXPECT_TRUE(visit.seen);
      EXPECT_TRUE(visit.modal);
      EXPECT_TRUE(visit.holdsTheGrab);
      EXPECT_NE(visit.text.find(command.firstCaption), std::string::npos) << visit.text;
      EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
      continue;
    }
    EXPECT_FALSE(visit.seen);
    ReportPreview& preview = OnlyPreview();
    EXPECT_FALSE(preview.get_modal());
    EXPECT_EQ(gtk_grab_get_current(), nullptr);  // the main window takes input
    EXPECT_EQ(preview.Pages().Title(), command.report);
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_EQ(preview.PageLabel.get_text(), "Pagina 1 di 1");
    // At least nine tenths of the screen width, in whole pixels: on a screen 1024 wide, 1024 * 9 /
    // 10 gives 921.
    EXPECT_GE(preview.get_width(), window->get_screen()->get_width() * 9 / 10);
    std::string text = PagesText(preview.Pages().All());
    EXPECT_NE(text.find(command.firstCaption), std::string::npos) << text;
    EXPECT_LT(text.find("Definizioni"), text.find("Oggetto dell'appalto"));
    EXPECT_LT(text.find("Oggetto dell'appalto"), text.find("Ammontare"));
    // Closed before the next command, since OnlyPreview throws when two are open.
    ReportPreview::CloseAll();
    RunPendingEvents();
  }
}

// Both commands used here leave their previews open side by side, so the test covers closing
// several at once.
TEST_F(ReportCommandsTest, ClosingTheMainWindowClosesItsPreviews) {
  OpenReports(testing::ThreeArticles());
  Click(window->BitBtn1);
  Click(window->BitBtn3);
  ASSERT_EQ(ReportPreview::OpenPreviews().size(), 2u);
  window->hide();
  RunPendingEvents();
  EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
}

TEST_F(ReportCommandsTest, ARecordChangedInEditStateIsPostedBeforeThePages) {
  OpenReports(testing::ThreeArticles());
  Press(nbFirst);
  window->DBEdit2.set_text("Definizioni generali");
  RunPendingEvents();
  // Confirms that typing alone has put the table into edit state; without that, the command would
  // have nothing to post.
  ASSERT_EQ(window->ZTable1.State(), dsEdit);

  Click(window->BitBtn1);

  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  // Read from the database, because the edit box would show the new words even if they had never
  // been posted.
  EXPECT_EQ(db->Column(1, "DesArti"), "Definizioni generali");
  std::string text = PagesText(OnlyPreview().Pages().All());
  EXPECT_NE(text.find("Art. 1.  Definizioni generali"), std::string::npos) << text;
  EXPECT_EQ(window->DBEdit3.get_text(), "3");
}

TEST_F(ReportCommandsTest, CancelInTheProgressWindowOpensNothingAndSaysNothing) {
  OpenReports(testing::ThreeArticles());
  using How = testing::CancelWhenProgressShows::How;
  for (const CommandCase& command : kCommands)
  for (How how : {How::Button, How::EscapeKey}) {
    SCOPED_TRACE(command.report);
    SCOPED_TRACE(how == How::Button ? "Annulla" : "Escape");
    // The second of three records is neither where a walk starts nor where a full one ends, so the
    // "2" expected below can only come from restoring the position.
    Press(nbFirst);
    Press(nbNext);  // the user is on the second article
    // The user cancels as soon as the progress window shows.
    std::optional<testing::CancelWhenProgressShows> cancel(std::in_place, how);
    ModalVisit visit;
    sigc::connection watch = VisitAndClosePreview(visit);
    (window.get()->*command.button).clicked();
    watch.disconnect();
    // Read before the reset, which destroys the object that holds the answer.
    const bool progressShown = cancel->Shown();
    cancel.reset();
    RunPendingEvents();

    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(visit.seen);
    EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
    EXPECT_TRUE(errors.empty());
    // Back where the user was, not where the walk stopped.
    EXPECT_EQ(window->DBEdit3.get_text(), "2");
    EXPECT_EQ(testing::Plain(window->RichMemo1), "memo due");
  }
}

TEST_F(ReportCommandsTest, AnErrorWhilePreparingIsShownAndOpensNothing) {
  OpenReports(testing::ThreeArticles());
  // Changes the row behind the window's back, so the refresh after it is needed for the table to
  // see it. The article, second until now, then sorts third, which is why the message and RecNo
  // below both say 3.
  db->Exec("UPDATE pattcga SET NumArti = 'due' WHERE DesArti = 'Oggetto dell''appalto'");
  Press(nbRefresh);
  // The check before output lists the unreadable number; the user goes on.
  const testing::ScopedConnection carryOn{
      testing::AnswerBoxes([](GtkWidget* box) { testing::PressMnemonic(box, GDK_c); })};
  for (const CommandCase& command : kCommands) {
    SCOPED_TRACE(command.report);
    // The error list grows across commands; clearing it lets the check demand exactly one message
    // from each.
    errors.clear();
    ModalVisit visit;
    sigc::connection watch = VisitAndClosePreview(visit);
    Click(window.get()->*command.button);
    watch.disconnect();

    ASSERT_EQ(errors.size(), 1u);
    // The message names the article, and the table stays on it so that it can be fixed.
    EXPECT_NE(errors.front().find("Articolo alla riga 3: il valore \u00abdue\u00bb del campo \u00abNumArti\u00bb"),
              std::string::npos)
        << errors.front();
    EXPECT_EQ(window->ZTable1.RecNo(), 3);
    EXPECT_EQ(window->DBEdit3.get_text(), "due");
    EXPECT_FALSE(visit.seen);
    EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
  }
}

TEST_F(ReportCommandsTest, PreviewPagesAndZooms) {
  OpenReports(LongArticles(12));
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  const int pages = preview.PageCount();
  // The steps below go forward to page 3 before they jump to the end, so fewer pages would make
  // their expected numbers wrong.
  ASSERT_GE(pages, 3);
  const std::string last = std::to_string(pages);

  struct Step {
    Gtk::ToolButton ReportPreview::*button;
    int page;  // shown afterwards, from 1
  };
  // Traced from page 1: next gives 2 and 3, prior goes back to 2, last jumps to the end and
  // another next stays there, first returns to 1 and another prior stays there. The two repeated
  // presses check that paging stops at both ends.
  const Step steps[] = {
      {&ReportPreview::NextPageButton, 2},     {&ReportPreview::NextPageButton, 3},
      {&ReportPreview::PriorPageButton, 2},    {&ReportPreview::LastPageButton, pages},
      {&ReportPreview::NextPageButton, pages}, {&ReportPreview::FirstPageButton, 1},
      {&ReportPreview::PriorPageButton, 1},
  };
  EXPECT_FALSE(preview.FirstPageButton.is_sensitive());
  for (const Step& step : steps) {
    ClickTool(preview.*step.button);
    // PageIndex counts from 0, while the label and the steps count from 1.
    EXPECT_EQ(preview.PageIndex() + 1, step.page);
    EXPECT_EQ(preview.PageLabel.get_text(), "Pagina " + std::to_string(step.page) + " di " + last);
    EXPECT_EQ(preview.LastPageButton.is_sensitive(), step.page < pages);
    EXPECT_EQ(preview.FirstPageButton.is_sensitive(), step.page > 1);
  }

  struct ZoomStep {
    Gtk::ToolButton ReportPreview::*button;
    const char* shown;
    double zoom;
  };
  // Zoom starts at 100% and each press moves it by 25 points, so the second step returns to the
  // full size and the third goes below it.
  const ZoomStep zooms[] = {
      {&ReportPreview::ZoomInButton, "125%", 1.25},
      {&ReportPreview::ZoomOutButton, "100%", 1.0},
      {&ReportPreview::ZoomOutButton, "75%", 0.75},
  };
  for (const ZoomStep& zoom : zooms) {
    ClickTool(preview.*zoom.button);
    EXPECT_EQ(preview.ZoomLabel.get_text(), zoom.shown);
    int width = 0, height = 0;
    preview.Sheet.get_size_request(width, height);
    // Fractions round up so that the sheet is never smaller than the scaled page: at 125%, 992.5
    // by 1403.75 becomes 993 by 1404, and at 75%, 595.5 by 842.25 becomes 596 by 843.
    EXPECT_EQ(width, static_cast<int>(std::ceil(794 * zoom.zoom)));
    EXPECT_EQ(height, static_cast<int>(std::ceil(1123 * zoom.zoom)));
  }

  // The sheet on screen carries the painted text.
  const auto darkPixels = [&] {
    // Copies the top left corner of the sheet's window, at most 500 by 400 pixels, and counts the
    // pixels whose first colour channel is below 100. Rows are addressed by rowstride because a
    // pixbuf may pad them.
    Gtk::Allocation area = preview.Sheet.get_allocation();
    Glib::RefPtr<Gdk::Pixbuf> shot =
        Gdk::Pixbuf::create(Glib::RefPtr<Gdk::Drawable>(preview.Sheet.get_window()), 0, 0,
                            std::min(area.get_width(), 500), std::min(area.get_height(), 400));
    int dark = 0;
    const guint8* pixels = shot->get_pixels();
    for (int y = 0; y < shot->get_height(); ++y)
      for (int x = 0; x < shot->get_width(); ++x)
        if (pixels[y * shot->get_rowstride() + x * shot->get_n_channels()] < 100) ++dark;
    return dark;
  };
  // Painting happens in the event loop, so the test waits for it. Counting again afterwards puts
  // the actual number in the message if the wait ran out.
  testing::RunUntil([&] { return darkPixels() > 200; });
  EXPECT_GT(darkPixels(), 200);
}

// The preview holds one page in memory and reads the others back from where the preparation
// kept them: any page it shows has the words of the batch tool's page of that number.
TEST_F(ReportCommandsTest, APreviewPageHasTheWordsOfTheBatchToolsPage) {
  std::vector<ArticleRow> rows;
  for (int i = 1; i <= 40; ++i) {
    std::string body;
    // Every word names its article and its place, such as "a7w12", so a page that begins or ends
    // one word off differs from the batch tool's. Chapters change every ten articles: 10 is in
    // chapter 1, 11 in chapter 2, 40 in chapter 4.
    for (int k = 0; k < 120; ++k) body += "a" + std::to_string(i) + "w" + std::to_string(k) + " ";
    rows.push_back({i, "Articolo " + std::to_string(i), testing::Rtf(body), body, (i - 1) / 10 + 1,
                    "Capitolo " + std::to_string((i - 1) / 10 + 1)});
  }
  OpenReports(rows);
  const std::filesystem::path pdf = db->Dir() / "batch.pdf";
  auto batch = RunProgram(
      {PATTARIO_CLI, "--db", db->Path(), "report", "--layout", "Repo", "--pdf", pdf.string()});
  ASSERT_EQ(batch.Status, 0) << batch.Output;
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  EXPECT_FALSE(preview.Counting());
  // With at least eight pages, page 7 exists and is not the last one.
  ASSERT_GE(preview.PageCount(), 8);
  // pdftotext may put words in another order than the preview's lines, so both sides are sorted; a
  // missing, extra or repeated word still shows.
  auto sortedWords = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    std::sort(words.begin(), words.end());
    return words;
  };
  // Jumps from the last page to the first and then into the middle, so pages have to be fetched
  // out of order and not just one after another.
  for (int number : {preview.PageCount(), 1, 7, preview.PageCount() / 2}) {
    SCOPED_TRACE("page " + std::to_string(number));
    // ShowPage counts from 0, whereas the -f and -l options of pdftotext below count from 1.
    preview.ShowPage(number - 1);
    std::string shown;
    for (const std::string& line : PlainLines(report::PageText(preview.ShownPage())))
      shown += line + "\n";
    auto printed = RunProgram({"pdftotext", "-f", std::to_string(number), "-l",
                               std::to_string(number), pdf.string(), "-"});
    ASSERT_EQ(printed.Status, 0) << printed.Output;
    const std::vector<std::string> words = sortedWords(shown);
    // Two empty pages would compare equal, so a fair number of words is required first.
    EXPECT_GT(words.size(), 50u);
    EXPECT_EQ(words, sortedWords(printed.Output));
  }
}

// A report that is not modal opens on its first page while the rest are prepared; "Annulla"
// in the progress window then closes it again.
TEST_F(ReportCommandsTest, TheFirstPageShowsWhileTheRestArePrepared) {
  std::vector<ArticleRow> rows;
  for (int i = 1; i <= 60; ++i) {
    std::string body;
    for (int k = 0; k < 150; ++k) body += "parola" + std::to_string(k) + " ";
    rows.push_back({i, "Articolo " + std::to_string(i), testing::Rtf(body), body, 1, "Capo"});
  }
  OpenReports(rows);
  struct Seen {
    bool counting = false;
    int pages = 0;
    std::string label;
  } seen;
  // When the preview is mapped, the preparation is still running: note what it shows, then
  // cancel the rest.
  const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
  // The hook is called for the "map" signal of every widget, hence the comparison with each open
  // preview. It is a plain C callback that cannot capture, so the record travels through the data
  // pointer.
  const gulong hook = g_signal_add_emission_hook(
      map, 0,
      [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        auto* seen = static_cast<Seen*>(data);
        for (ReportPreview* preview : ReportPreview::OpenPreviews())
          if (g_value_get_object(&params[0]) == G_OBJECT(preview->gobj()) &&
              ProgressWindow::Current()) {
            seen->counting = preview->Counting();
            seen->pages = preview->Pages().Count();
            seen->label = preview->PageLabel.get_text();
            // Pressed from within the signal, while the Click that started the report has not yet
            // returned.
            ProgressWindow::Current()->CancelButton.clicked();
          }
        return TRUE;
      },
      &seen, nullptr);
  Click(window->BitBtn1);
  // Must go before the second run below, which it would cancel as well.
  g_signal_remove_emission_hook(map, hook);
  EXPECT_TRUE(seen.counting);
  EXPECT_GE(seen.pages, 1);
  // The ellipsis after the number marks a count that is still growing; the finished label further
  // down has none.
  EXPECT_EQ(seen.label, "Pagina 1 di " + std::to_string(seen.pages) + "\u2026");
  RunPendingEvents();
  EXPECT_TRUE(ReportPreview::OpenPreviews().empty()) << "Annulla closes the first pages too";
  EXPECT_EQ(ProgressWindow::Current(), nullptr);

  // Not stopped, the same report ends with every page counted.
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  EXPECT_FALSE(preview.Counting());
  // More pages than were seen at the moment of cancelling, which confirms that the first preview
  // really was incomplete.
  EXPECT_GT(preview.PageCount(), seen.pages);
  EXPECT_EQ(preview.PageLabel.get_text(), "Pagina 1 di " + std::to_string(preview.PageCount()));
  EXPECT_TRUE(preview.PrintButton.get_sensitive());
}

// The window walks and prepares the report as the batch tool does, whatever the progress
// window skips: the RTF saved from the preview is the batch tool's, byte for byte.
TEST_F(ReportCommandsTest, ReportFromTheWindowEqualsTheBatchToolsByteForByte) {
  std::vector<ArticleRow> rows;
  for (int i = 1; i <= 120; ++i) {
    std::string body;
    for (int k = 0; k < 6; ++k) body += "Comma " + std::to_string(k) + " dell'articolo, citt\\u224  e oneri.\\par ";
    rows.push_back({i, "Articolo " + std::to_string(i), testing::Rtf(body), testing::Rtf(body),
                    (i - 1) / 10 + 1, "Capitolo " + std::to_string((i - 1) / 10 + 1)});
  }
  OpenReports(rows);
  struct Case {
    Gtk::Button TPattarioF::*button;
    const char* layout;
  };
  // StCap is not among the cases: its command returns only after its preview is closed, so there
  // would be no preview left to save from.
  for (const Case& c : {Case{&TPattarioF::BitBtn1, "Repo"}, Case{&TPattarioF::BitBtn3, "Repo2"}}) {
    SCOPED_TRACE(c.layout);
    Click(window.get()->*c.button);
    ReportPreview& preview = OnlyPreview();
    const std::filesystem::path fromWindow = db->Dir() / (std::string(c.layout) + "-window.rtf");
    // Stands in for the save dialog and answers with format 0, which is RTF. It refers to a path
    // local to this pass, so each pass installs its own answer.
    dialogs.save = [&](const SaveRequest&) {
      return std::optional<ReportPreview::SaveChoice>({fromWindow.string(), 0});
    };
    ClickTool(preview.SaveButton);
    ReportPreview::CloseAll();
    RunPendingEvents();
    const std::filesystem::path fromBatch = db->Dir() / (std::string(c.layout) + "-batch.rtf");
    auto batch = RunProgram({PATTARIO_CLI, "--db", db->Path(), "report", "--layout",
                                               c.layout, "--rtf", fromBatch.string()});
    ASSERT_EQ(batch.Status, 0) << batch.Output;
    const std::string windowBytes = testing::ReadFile(fromWindow);
    const std::string batchBytes = testing::ReadFile(fromBatch);
    // Two empty or nearly empty files would also be equal, so a minimum size is checked first.
    EXPECT_GT(windowBytes.size(), 10000u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole
    // contents of both files.
    EXPECT_TRUE(windowBytes == batchBytes) << windowBytes.size() << " bytes from the window, "
                                           << batchBytes.size() << " from the batch tool";
  }
}

TEST_F(ReportCommandsTest, SaveWritesTheChosenFormat) {
  OpenReports(testing::ThreeArticles());
  Click(window->BitBtn3);
  ReportPreview& preview = OnlyPreview();
  ASSERT_EQ(preview.Formats().size(), 2u);
  EXPECT_EQ(preview.Formats()[0].DisplayName, "Formato RichText");
  EXPECT_EQ(preview.Formats()[0].Extension, ".rtf");
  EXPECT_EQ(preview.Formats()[1].Extension, ".pdf");

  struct Case {
    std::string chosen;
    std::size_t format;
    std::string written;
  };
  // A name without an extension gets that of the chosen format, so "stampa" becomes "stampa.rtf"
  // or "stampa.pdf". One that already has it is kept as typed, whatever the case of its letters,
  // as "copia.RTF" shows.
  const Case cases[] = {
      {"stampa", 0, "stampa.rtf"},
      {"copia.RTF", 0, "copia.RTF"},
      {"stampa", 1, "stampa.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::filesystem::path chosen = db->Dir() / c.chosen;
    int asked = 0;
    dialogs.save = [&](const SaveRequest&) {
      ++asked;
      return std::optional<ReportPreview::SaveChoice>({chosen.string(), c.format});
    };
    ClickTool(preview.SaveButton);
    EXPECT_EQ(asked, 1);
    const std::filesystem::path written = db->Dir() / c.written;
    ASSERT_TRUE(std::filesystem::exists(written));
    std::string text;
    if (c.format == 0) {
      text = testing::ReadFile(written);
      EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);
      std::string lines;
      for (const std::string& line : PlainLines(ReadRtf(text))) lines += line + "\n";
      text = lines;
    } else {
      text = RunProgram({"pdftotext", written.string(), "-"}).Output;
    }
    EXPECT_NE(text.find("Oggetto dell'appalto"), std::string::npos) << text;
  }

  // An empty choice is what cancelling the dialog gives. The number of files in the directory must
  // then stay the same.
  dialogs.save = [](const SaveRequest&) {
    return std::optional<ReportPreview::SaveChoice>();
  };
  const auto before = std::distance(std::filesystem::directory_iterator(db->Dir()), {});
  ClickTool(preview.SaveButton);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(db->Dir()), {}), before);
}

TEST_F(ReportCommandsTest, StampaShowsThePrintDialogAndPrintsNothing) {
  OpenReports(testing::ThreeArticles());
  Press(nbFirst);
  int shown = 0;
  Gtk::Window* over = nullptr;
  dialogs.printer = [&](Gtk::Window* parent) {
    ++shown;
    over = parent;
    // A complete confirmation that names a real queue, so the command has all it would need to
    // print if it tried to.
    PrintDialog::Choice confirmed{Gtk::PrintSettings::create(), Gtk::PageSetup::create()};
    confirmed.Settings->set_printer(CupsPdfPrinter::kQueue);
    return std::optional<PrintDialog::Choice>(confirmed);
  };

  ClickTool(window->ToolBar1.ToolButton11);

  EXPECT_EQ(shown, 1);
  EXPECT_EQ(over, window.get());
  EXPECT_TRUE(ReportPreview::OpenPreviews().empty());
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_TRUE(errors.empty());
}

// Ends the test program when a wait on the print system outlives its bound.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, std::string what)
      : m_thread([this, limit, what] {
          std::unique_lock lock(m_mutex);
          // The predicate covers both a spurious wakeup and a destructor that ran before this wait
          // began. False means the limit passed without disarming.
          if (!m_done.wait_for(lock, limit, [this] { return m_disarmed; })) {
            std::fprintf(stderr, "watchdog: %s within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            // The main thread may be stuck inside a dialog or a call to the print system, so no
            // assertion could end the test. _Exit stops the process at once, without running
            // destructors or exit handlers.
            std::_Exit(3);
          }
        }) {}
  // Sets the flag under the mutex, so the thread cannot miss it, then joins. The tests keep a
  // watchdog in a block of its own so that it is disarmed as soon as the wait is over.
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_disarmed = true;
    }
    m_done.notify_one();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_disarmed = false;
  // Declared last because members are built in order: the thread starts running in the constructor
  // and uses the three members above at once.
  std::thread m_thread;
};

std::set<std::filesystem::path> PrintedFiles() {
  std::set<std::filesystem::path> files;
  for (const std::filesystem::path& dir : CupsPdfPrinter::OutputDirs()) {
    std::error_code error;
    // With the error code, a directory that does not exist or cannot be read gives no entries
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
      if (entry.path().extension() == ".pdf") files.insert(entry.path());
  }
  return files;
}

// A file cups-pdf wrote since `before`, once the queue has finished with it; empty till then.
std::filesystem::path NewPrintedFile(const std::set<std::filesystem::path>& before) {
  for (const std::filesystem::path& file : PrintedFiles())
    if (!before.count(file) && CupsPdfPrinter::Idle()) return file;
  return {};
}

class ReportPrintTest : public ReportCommandsTest {
 protected:
  // One printer serves the whole suite. Start returns an empty string on success and otherwise the
  // reason, which SetUp uses to skip each test.
  static void SetUpTestSuite() {
    s_printer = new CupsPdfPrinter;
    s_unavailable = s_printer->Start();
  }
  static void TearDownTestSuite() {
    delete s_printer;
    s_printer = nullptr;
  }
  void SetUp() override {
    if (!s_unavailable.empty()) GTEST_SKIP() << "no CUPS queue to print to: " << s_unavailable;
  }

  static CupsPdfPrinter* s_printer;
  static std::string s_unavailable;
};

CupsPdfPrinter* ReportPrintTest::s_printer = nullptr;
std::string ReportPrintTest::s_unavailable;

// The tests leave the machine's printers as they found them: the queue they add goes at the
// end, and a "PDF" queue of the machine's own is used, never changed or removed.
TEST(CupsTestQueue, TheTestQueueGoesAndAMachinesOwnStays) {
  // Gives the long listing of the queue, or an empty string when lpstat fails, as it does for a
  // queue that does not exist.
  auto described = [] {
    auto queue = RunProgram({"lpstat", "-l", "-p", CupsPdfPrinter::kQueue});
    return queue.Status == 0 ? queue.Output : std::string();
  };
  CupsPdfPrinter scheduler;  // keeps cupsd running through the test
  if (std::string why = scheduler.Start(); !why.empty()) GTEST_SKIP() << why;
  if (const std::string own = described(); own.find(CupsPdfPrinter::kTestQueueInfo) == std::string::npos) {
    // This machine has a "PDF" queue of its own: the tests print to it and leave it as it is.
    ASSERT_NE(own, "");
    {
      CupsPdfPrinter again;
      EXPECT_EQ(again.Start(), "");
      again.Stop();
    }
    EXPECT_EQ(described(), own);
    return;
  }
  {
    CupsPdfPrinter again;  // a second start over the test queue, as after a crashed run
    ASSERT_EQ(again.Start(), "");
    again.Stop();
  }
  EXPECT_EQ(described(), "") << "the test queue is removed at the end";

  // Sets up a queue under the same name but with another description, so that Start meets one
  // without the test mark and Stop has to leave it in place.
  ASSERT_EQ(RunProgram({"lpadmin", "-p", CupsPdfPrinter::kQueue, "-E", "-v", "cups-pdf:/",
                        "-D", "Stampante dell'ufficio"})
                .Status,
            0);
  {
    CupsPdfPrinter own;
    EXPECT_EQ(own.Start(), "");
    own.Stop();
  }
  EXPECT_NE(described().find("Stampante dell'ufficio"), std::string::npos)
      << "a queue of the machine's own stays as it was";
  // This queue was added by the test itself and Stop has just left it alone, so it must be removed
  // here.
  RunProgram({"lpadmin", "-x", CupsPdfPrinter::kQueue});
}

TEST_F(ReportPrintTest, PreviewPrintsEveryPageThroughCups) {
  OpenReports(LongArticles(6));
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  const int pages = preview.PageCount();
  ASSERT_GE(pages, 2);
  dialogs.printer = [](Gtk::Window*) {
    PrintDialog::Choice choice{Gtk::PrintSettings::create(), {}};
    choice.Settings->set_printer(CupsPdfPrinter::kQueue);
    return std::optional<PrintDialog::Choice>(choice);
  };
  // Taken before the click, so that files left by earlier jobs are not mistaken for this one.
  const std::set<std::filesystem::path> before = PrintedFiles();

  std::filesystem::path printed;
  {
    // Longer than the 60 s wait inside it: a job that never arrives fails the assertion below, and
    // the watchdog acts only if something blocks.
    Watchdog watchdog(std::chrono::seconds(90), "the print job did not reach cups-pdf");
    ClickTool(preview.PrintButton);
    testing::RunUntil([&] { return !(printed = NewPrintedFile(before)).empty(); },
                      std::chrono::seconds(60));
  }
  ASSERT_FALSE(printed.empty()) << "cups-pdf wrote no file within 60 s";
  EXPECT_TRUE(errors.empty());

  std::string info = RunProgram({"pdfinfo", printed.string()}).Output;
  std::istringstream lines(info);
  int printedPages = 0;
  // pdfinfo pads the number with blanks, which stoi skips: what follows the six characters of
  // "Pages:" in "Pages:           7" gives 7.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) printedPages = std::stoi(line.substr(6));
  EXPECT_EQ(printedPages, pages) << info;

  std::string text = RunProgram({"pdftotext", printed.string(), "-"}).Output;
  // The first and last articles show that the text is there from end to end, and the accented word
  // that it survived the way through CUPS.
  for (const char* expected : {"Pattario d'Appalto", "Articolo 1", "Articolo 6", "citt\xc3\xa0"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  std::filesystem::remove(printed);
}

// "Print to File" from the report preview writes the file, or says that it could not.
TEST_F(ReportPrintTest, PreviewPrintsToAFileOrSaysWhyNot) {
  OpenReports(LongArticles(2));
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  std::filesystem::path target;
  // Refers to the target and does not copy it, so the second click below uses the path assigned
  // just before it.
  dialogs.printer = [&](Gtk::Window*) {
    PrintDialog::Choice choice{Gtk::PrintSettings::create(), {}};
    // GTK translates the name of its file printer, so the name is looked up in GTK's own catalogue
    // to match in any language.
    choice.Settings->set_printer(g_dgettext("gtk20", "Print to File"));
    choice.Settings->set(Gtk::PrintSettings::Keys::OUTPUT_URI, Glib::filename_to_uri(target.string()));
    choice.Settings->set(Gtk::PrintSettings::Keys::OUTPUT_FILE_FORMAT, "pdf");
    return std::optional<PrintDialog::Choice>(choice);
  };
  {
    Watchdog watchdog(std::chrono::seconds(60), "printing to a file did not end");
    target = db->Dir() / "stampa.pdf";
    ClickTool(preview.PrintButton);
    ASSERT_TRUE(testing::RunUntil([&] { return std::filesystem::exists(target); }, std::chrono::seconds(20)));
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(RunProgram({"pdftotext", target.string(), "-"}).Output.find("Articolo 1"), std::string::npos);

    target = db->Dir() / "cartella che non c'\u00e8" / "stampa.pdf";
    ClickTool(preview.PrintButton);
    ASSERT_TRUE(testing::RunUntil([&] { return !errors.empty(); }, std::chrono::seconds(20)));
  }
  EXPECT_NE(errors.front().find(target.string()), std::string::npos) << errors.front();
  EXPECT_NE(errors.front().find("la cartella non esiste"), std::string::npos) << errors.front();
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Answers GTK's print dialog as a person would, once it is on the screen.
sigc::connection AnswerPrintDialog(int response, bool& answered) {
  return Glib::signal_timeout().connect(
      [response, &answered] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item && !answered; item = item->next) {
          GtkWidget* widget = GTK_WIDGET(item->data);
          if (!GTK_IS_PRINT_UNIX_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
          answered = true;
          gtk_dialog_response(GTK_DIALOG(widget), response);
        }
        // Only the list is the caller's to free; the windows in it are not.
        g_list_free(windows);
        return !answered;
      },
      20);
}

TEST_F(ReportPrintTest, StampaConfirmedInGtksPrintDialogPrintsNothing) {
  OpenReports(testing::ThreeArticles());
  Press(nbFirst);
  const std::set<std::filesystem::path> before = PrintedFiles();
  bool answered = false;
  {
    Watchdog watchdog(std::chrono::seconds(60), "GTK's print dialog did not close");
    sigc::connection answer = AnswerPrintDialog(GTK_RESPONSE_OK, answered);
    ClickTool(window->ToolBar1.ToolButton11);
    answer.disconnect();
  }
  EXPECT_TRUE(answered);
  // Nothing may be printed: no job is nothing to wait for, so give a late one the time to come.
  RunPendingEvents(std::chrono::milliseconds(500));
  EXPECT_TRUE(CupsPdfPrinter::Idle());
  EXPECT_EQ(PrintedFiles(), before);
  EXPECT_EQ(window->DBEdit3.get_text(), "1");
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_TRUE(errors.empty());
}

// Finds a radio button of GTK's print dialog by its label.
GtkWidget* RadioLabelled(GtkWidget* root, const char* label) {
  if (GTK_IS_RADIO_BUTTON(root)) {
    const gchar* text = gtk_button_get_label(GTK_BUTTON(root));
    if (text && std::string(text) == label) return root;
  }
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* item = children; item && !found; item = item->next)
    found = RadioLabelled(GTK_WIDGET(item->data), label);
  g_list_free(children);
  return found;
}

// GTK's print dialog offers the page shown in the preview; chosen there, only that page
// reaches the printer.
TEST_F(ReportPrintTest, CurrentPageChosenInGtksPrintDialogPrintsThePageShown) {
  // Nine articles keep the numbers to one digit. With ten, "Articolo 1" would also be found inside
  // "Articolo 10", and the check for absent captions at the end could fail wrongly.
  OpenReports(LongArticles(9));
  Click(window->BitBtn1);
  ReportPreview& preview = OnlyPreview();
  ASSERT_GE(preview.PageCount(), 3);
  ClickTool(preview.NextPageButton);
  ASSERT_EQ(preview.PageIndex(), 1);
  const std::vector<RichText> pages = report::PageTexts(preview.Pages().All());
  // Collects the articles that begin on a page: "Art. 5.  Articolo 5" gives "Articolo 5". An
  // article merely continued from the page before has no caption line and is not counted.
  auto captions = [](const RichText& page) {
    std::set<std::string> found;
    for (const std::string& line : PlainLines(page))
      if (line.rfind("Art. ", 0) == 0) found.insert(line.substr(line.find("Articolo")));
    return found;
  };
  const std::set<std::string> shown = captions(pages[1]);
  ASSERT_FALSE(shown.empty());
  // The print queue the dialog selects first.
  const char* oldDestination = std::getenv("LPDEST");
  setenv("LPDEST", CupsPdfPrinter::kQueue, 1);
  const std::set<std::filesystem::path> before = PrintedFiles();

  bool offered = false, answered = false;
  sigc::connection answer = Glib::signal_timeout().connect(
      [&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item && !answered; item = item->next) {
          GtkWidget* dialog = GTK_WIDGET(item->data);
          if (!GTK_IS_PRINT_UNIX_DIALOG(dialog) || !gtk_widget_get_visible(dialog)) continue;
          GtkPrinter* printer =
              gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
          // The dialog may be visible before its list has selected the queue. Answering then would
          // print elsewhere or not at all, so the timer tries again 50 ms later.
          if (!printer || std::string(gtk_printer_get_name(printer)) != CupsPdfPrinter::kQueue)
            continue;
          GtkWidget* current = RadioLabelled(dialog, "C_urrent Page");
          if (!current) continue;
          // Read before the click, so that the test can tell an option that was offered from one
          // that was greyed out.
          offered = gtk_widget_is_sensitive(current);
          gtk_button_clicked(GTK_BUTTON(current));
          answered = true;
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
        g_list_free(windows);
        return !answered;
      },
      50);
  std::filesystem::path printed;
  {
    Watchdog watchdog(std::chrono::seconds(120), "the page shown did not reach cups-pdf");
    ClickTool(preview.PrintButton);
    answer.disconnect();
    // Without an answer no job was sent, so waiting a minute for its file would be pointless.
    if (answered)
      testing::RunUntil([&] { return !(printed = NewPrintedFile(before)).empty(); },
                        std::chrono::seconds(60));
  }
  // Restored before the assertions, since a failed ASSERT leaves the function and later tests
  // would inherit the changed variable.
  if (oldDestination)
    setenv("LPDEST", oldDestination, 1);
  else
    unsetenv("LPDEST");
  ASSERT_TRUE(answered) << "GTK's print dialog did not show the queue " << CupsPdfPrinter::kQueue;
  EXPECT_TRUE(offered) << "the current page was not offered";
  ASSERT_FALSE(printed.empty()) << "cups-pdf wrote no file within 60 s";
  EXPECT_TRUE(errors.empty());

  std::string info = RunProgram({"pdfinfo", printed.string()}).Output;
  // The newline is part of the search, so a count such as 12 does not pass for 1.
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  std::string text = RunProgram({"pdftotext", printed.string(), "-"}).Output;
  for (const std::string& caption : shown)
    EXPECT_NE(text.find(caption), std::string::npos) << caption << " in\n" << text;
  // The captions of page 1 must be missing, which shows that the page on screen was printed and
  // not simply the first one.
  for (const std::string& caption : captions(pages[0]))
    EXPECT_EQ(text.find(caption), std::string::npos) << caption << " in\n" << text;
  std::filesystem::remove(printed);
}

}  // namespace
}  // namespace pattario
