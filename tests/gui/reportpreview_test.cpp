// The report preview as a desktop user works it: keys typed from outside (xdotool) page and
// zoom, fitting the page or its width to the window, Ctrl+P and Escape; the real file chooser
// of the save command (typed from outside, and answered in-process), its formats and
// extensions, its folder, its question before replacing a file; a failed save's box.
#include "platform/gtk/reportpreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/question.h"
#include "platform/gtk/savedialog.h"
#include "reports/repp.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/cupspdf.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/tempdir.h"

namespace pattario {
namespace {

namespace fs = std::filesystem;
using testing::ArticleRow;
using testing::MainWindowTest;
using testing::ScopedEnvironment;
using testing::RunProgram;
using testing::RunPendingEvents;
using testing::RunUntil;

using pattario::testing::ReadFile;

// Articles long enough to fill several pages.
std::vector<ArticleRow> LongArticles(int count) {
  std::string words;
  for (int i = 0; i < 250; ++i) words += "parola ";
  std::vector<ArticleRow> rows;
  for (int n = 1; n <= count; ++n)
    rows.push_back({n, "Articolo " + std::to_string(n), testing::Rtf(words), words, 1, "Capo"});
  return rows;
}

// A click on a tool item's own button, as the pointer gives it (toggles a toggle item).
void ClickTool(Gtk::ToolButton& button) {
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(button.gobj()))));
  RunPendingEvents();
}

// Keys as the keyboard gives them, to the active window.
void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "30"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  auto result = RunProgram(argv);
  EXPECT_EQ(result.Status, 0) << result.Output;
}

void Type(const std::string& text) {
  auto result = RunProgram({"xdotool", "type", "--delay", "40", text});
  EXPECT_EQ(result.Status, 0) << result.Output;
}

// A pointer click at a widget's centre, on the screen.
void ClickOnScreen(GtkWidget* widget) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  if (!gtk_widget_get_has_window(widget)) {
    x += area.x;
    y += area.y;
  }
  auto result = RunProgram({"xdotool", "mousemove", std::to_string(x + area.width / 2),
                            std::to_string(y + area.height / 2), "click", "1"});
  EXPECT_EQ(result.Status, 0) << result.Output;
}

// Widgets of the toolkit's own dialogs, found as a person finds them: by kind and content.
template <class Test>
GtkWidget* FindWidget(GtkWidget* root, Test test) {
  if (test(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer list) {
        *static_cast<GList**>(list) = g_list_append(*static_cast<GList**>(list), child);
      },
      &children);
  GtkWidget* found = nullptr;
  for (GList* item = children; item && !found; item = item->next)
    found = FindWidget(GTK_WIDGET(item->data), test);
  g_list_free(children);
  return found;
}

GtkWidget* VisibleToplevel(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_WIDGET(item->data);
  g_list_free(windows);
  return found;
}

// The file chooser on the screen, if any.
Gtk::FileChooserDialog* FileChooser() {
  GtkWidget* dialog = VisibleToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
  return dialog ? Glib::wrap(GTK_FILE_CHOOSER_DIALOG(dialog)) : nullptr;
}

std::string ChosenName(Gtk::FileChooserDialog& dialog) {
  return fs::path(dialog.get_filename()).filename().string();
}

std::string ChosenFilter(Gtk::FileChooserDialog& dialog) {
  const Gtk::FileFilter* filter = dialog.get_filter();
  return filter ? std::string(filter->get_name()) : std::string();
}

// The file chooser's list of formats: a text combo box.
GtkWidget* FormatList(Gtk::FileChooserDialog& dialog) {
  return FindWidget(GTK_WIDGET(dialog.gobj()), [](GtkWidget* widget) {
    if (!GTK_IS_COMBO_BOX(widget) || !gtk_widget_get_visible(widget)) return false;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
    return model && GTK_IS_LIST_STORE(model) && gtk_tree_model_get_n_columns(model) == 1 &&
           gtk_tree_model_get_column_type(model, 0) == G_TYPE_STRING;
  });
}

bool MenuShown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* item = windows; item && !shown; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    shown = gtk_widget_get_visible(window) &&
            gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP &&
            FindWidget(window, [](GtkWidget* w) { return GTK_IS_MENU(w); }) != nullptr;
  }
  g_list_free(windows);
  return shown;
}

// Plays a person at a modal dialog while its own loop runs: each step waits until the screen
// is ready for it, then acts. Steps not reached in time are reported, and the dialog is
// cancelled so that the test goes on.
class Person {
 public:
  struct Step {
    std::string What;
    std::function<bool()> Ready;
    std::function<void()> Act;
  };

  explicit Person(std::vector<Step> steps) : m_steps(std::move(steps)) {
    m_until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    m_timer = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Person::Tick), 30);
  }
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;
  ~Person() { m_timer.disconnect(); }

  bool Done() const { return m_next == m_steps.size(); }
  std::string Stuck() const { return Done() ? std::string() : m_steps[m_next].What; }

 private:
  bool Tick() {
    if (Done()) return false;
    if (std::chrono::steady_clock::now() > m_until) {
      if (GtkWidget* dialog = VisibleToplevel(GTK_TYPE_DIALOG))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return false;
    }
    Step& step = m_steps[m_next];
    if (!step.Ready()) return true;
    ++m_next;
    step.Act();
    return !Done();
  }

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  std::chrono::steady_clock::time_point m_until;
  sigc::connection m_timer;
};

class ReportPreviewTest : public MainWindowTest {
 protected:
  void OpenPreview(const std::vector<ArticleRow>& rows) {
    Open(rows);
    rich = std::make_unique<TRepF>(window->ReportArticles);
    RepF = rich.get();
    Click(window->BitBtn1);
    std::vector<ReportPreview*> open = ReportPreview::OpenPreviews();
    ASSERT_EQ(open.size(), 1u);
    preview = open.front();
    if (testing::WindowManagerRuns()) {
      ASSERT_TRUE(RunUntil([&] { return preview->property_is_active().get_value(); }));
    }
    ASSERT_TRUE(RunUntil([&] { return Settled(); })) << "the sheet did not get its size";
    RunPendingEvents();
  }
  void TearDown() override {
    ReportPreview::CloseAll();
    RunPendingEvents();
    preview = nullptr;
    RepF = nullptr;
    rich.reset();
    MainWindowTest::TearDown();
  }

  // The sheet's size on screen as the zoom asks it.
  std::pair<int, int> SheetSize() {
    int width = 0, height = 0;
    preview->Sheet.get_size_request(width, height);
    return {width, height};
  }
  std::string ZoomShown(double zoom) {
    return std::to_string(static_cast<int>(std::lround(zoom * 100))) + "%";
  }
  // The sheet's laid-out size has caught up with the zoom.
  bool Settled() {
    auto [width, height] = SheetSize();
    return preview->Sheet.get_allocation().get_width() == width &&
           preview->Sheet.get_allocation().get_height() == height;
  }

  std::unique_ptr<TRepF> rich;
  ReportPreview* preview = nullptr;
};

// ---- keys

TEST_F(ReportPreviewTest, KeysPageAndZoom) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager to take keys";
  OpenPreview(LongArticles(12));
  const int last = preview->PageCount();
  ASSERT_GE(last, 4);

  struct PageKey {
    const char* key;
    int page;  // shown afterwards, from 1
  };
  const PageKey pageKeys[] = {
      {"Next", 2},    {"Page_Down", 3}, {"Prior", 2},   {"End", last},    {"Next", last},
      {"Home", 1},    {"Prior", 1},     {"KP_Next", 2}, {"KP_End", last}, {"KP_Prior", last - 1},
      {"KP_Home", 1},
  };
  for (const PageKey& step : pageKeys) {
    SCOPED_TRACE(step.key);
    Keys({step.key});
    RunUntil([&] { return preview->PageIndex() + 1 == step.page && Settled(); },
             std::chrono::seconds(3));
    EXPECT_EQ(preview->PageIndex() + 1, step.page);
    EXPECT_EQ(preview->PageLabel.get_text(),
              "Pagina " + std::to_string(step.page) + " di " + std::to_string(last));
  }

  struct ZoomKey {
    const char* keys;
    double zoom;
  };
  const ZoomKey zoomKeys[] = {
      {"ctrl+plus", 1.25},     {"ctrl+equal", 1.5},        {"ctrl+KP_Add", 2.0},
      {"ctrl+minus", 1.5},     {"ctrl+KP_Subtract", 1.25}, {"ctrl+0", 1.0},
      {"ctrl+minus", 0.75},    {"ctrl+KP_0", 1.0},         {"ctrl+KP_Subtract", 0.75},
      {"ctrl+KP_Insert", 1.0},
  };
  for (const ZoomKey& step : zoomKeys) {
    SCOPED_TRACE(step.keys);
    Keys({step.keys});
    RunUntil([&] { return std::abs(preview->Zoom() - step.zoom) < 1e-9; }, std::chrono::seconds(3));
    EXPECT_DOUBLE_EQ(preview->Zoom(), step.zoom);
    EXPECT_EQ(preview->ZoomLabel.get_text(), ZoomShown(step.zoom));
    EXPECT_EQ(SheetSize(), std::make_pair(static_cast<int>(std::ceil(794 * step.zoom)),
                                          static_cast<int>(std::ceil(1123 * step.zoom))));
    EXPECT_EQ(preview->PageIndex(), 0);
  }

  // Read down to the bottom of a page, the next one is shown from its top.
  Keys({"ctrl+plus"});
  ASSERT_TRUE(RunUntil([&] { return preview->Zoom() == 1.25 && Settled(); }));
  Gtk::Adjustment* vertical = preview->Scroller.get_vadjustment();
  RunUntil([&] { return vertical->get_upper() - vertical->get_page_size() > 100; });
  ASSERT_GT(vertical->get_upper() - vertical->get_page_size(), 100);
  vertical->set_value(vertical->get_upper() - vertical->get_page_size());
  Keys({"Next"});
  ASSERT_TRUE(RunUntil([&] { return preview->PageIndex() == 1; }, std::chrono::seconds(3)));
  EXPECT_EQ(vertical->get_value(), vertical->get_lower());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ReportPreviewTest, CtrlPPrintsAsTheButtonAndEscapeCloses) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager to take keys";
  OpenPreview(LongArticles(6));
  std::vector<Gtk::Window*> asked;
  dialogs.printer = [&](Gtk::Window* parent) {
    asked.push_back(parent);
    return std::optional<PrintDialog::Choice>();
  };
  Keys({"ctrl+p"});
  EXPECT_TRUE(RunUntil([&] { return asked.size() == 1; }, std::chrono::seconds(3)));
  ClickTool(preview->PrintButton);
  EXPECT_EQ(asked, (std::vector<Gtk::Window*>{preview, preview}));

  Keys({"Escape"});
  EXPECT_TRUE(
      RunUntil([] { return ReportPreview::OpenPreviews().empty(); }, std::chrono::seconds(3)));
  EXPECT_TRUE(errors.empty());
}

// ---- fitting the page to the window

// The room the scrolled area shows, and the room its content takes.
struct Room {
  double shownWidth, shownHeight, contentWidth, contentHeight;
};

Room RoomOf(ReportPreview& preview) {
  Gtk::Adjustment* across = preview.Scroller.get_hadjustment();
  Gtk::Adjustment* down = preview.Scroller.get_vadjustment();
  return {across->get_page_size(), down->get_page_size(), across->get_upper() - across->get_lower(),
          down->get_upper() - down->get_lower()};
}

TEST_F(ReportPreviewTest, FitPageShowsTheWholePageWithItsNumberAndFollowsTheWindow) {
  OpenPreview(LongArticles(12));
  ::testing::Test::RecordProperty("screen",
                                  std::to_string(preview->get_screen()->get_width()) + "x" +
                                      std::to_string(preview->get_screen()->get_height()));
  ClickTool(preview->FitPageButton);
  ASSERT_TRUE(RunUntil([&] { return Settled() && preview->Zoom() != 1.0; }));
  // The fit may take another round as scroll bars come and go, and nothing marks its last.
  RunPendingEvents(std::chrono::milliseconds(100));

  auto checkWholePage = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(preview->Fit(), ReportPreview::ZoomFit::Page);
    EXPECT_TRUE(preview->FitPageButton.get_active());
    EXPECT_FALSE(preview->FitWidthButton.get_active());
    EXPECT_EQ(preview->ZoomLabel.get_text(), ZoomShown(preview->Zoom()));
    // Nothing to scroll either way: the whole sheet, its footer with the page number
    // included, is in sight.
    Room room = RoomOf(*preview);
    EXPECT_LE(room.contentWidth, room.shownWidth);
    EXPECT_LE(room.contentHeight, room.shownHeight);
    // And the sheet is as large as that allows: it fills the height or the width.
    auto [width, height] = SheetSize();
    EXPECT_TRUE(room.shownHeight - height - 24 <= 4 || room.shownWidth - width - 24 <= 4)
        << width << "x" << height << " in " << room.shownWidth << "x" << room.shownHeight;
    // The window itself is within the screen.
    int x = 0, y = 0;
    preview->get_window()->get_origin(x, y);
    EXPECT_LE(y + preview->get_allocation().get_height(), preview->get_screen()->get_height());
    // The page number stands at the foot of the sheet, which is on the screen.
    int sheetX = 0, sheetY = 0;
    ASSERT_TRUE(preview->Sheet.translate_coordinates(*preview, 0, 0, sheetX, sheetY));
    EXPECT_LE(y + sheetY + height, preview->get_screen()->get_height());
  };
  checkWholePage("maximised");
  const double maximised = preview->Zoom();

  // Another page keeps the fit.
  ClickTool(preview->LastPageButton);
  EXPECT_DOUBLE_EQ(preview->Zoom(), maximised);

  // A smaller window: the fit follows.
  preview->unmaximize();
  preview->resize(700, 600);
  ASSERT_TRUE(RunUntil([&] { return preview->Zoom() < maximised * 0.8 && Settled(); }));
  // Another round of the fit may follow, as above.
  RunPendingEvents(std::chrono::milliseconds(100));
  checkWholePage("smaller window");
  EXPECT_TRUE(errors.empty());
}

TEST_F(ReportPreviewTest, FitWidthFillsTheWidthAndZoomingEndsTheFit) {
  OpenPreview(LongArticles(12));
  ClickTool(preview->FitWidthButton);
  ASSERT_TRUE(RunUntil([&] { return Settled() && preview->Zoom() != 1.0; }));
  // The fit may take another round as the vertical scroll bar comes, and nothing marks its last.
  RunPendingEvents(std::chrono::milliseconds(100));
  EXPECT_EQ(preview->Fit(), ReportPreview::ZoomFit::Width);
  EXPECT_TRUE(preview->FitWidthButton.get_active());
  EXPECT_FALSE(preview->FitPageButton.get_active());
  Room room = RoomOf(*preview);
  auto [width, height] = SheetSize();
  EXPECT_LE(room.contentWidth, room.shownWidth);  // no scrolling across
  EXPECT_LE(room.shownWidth - width - 24, 4) << width << " in " << room.shownWidth;
  EXPECT_GT(room.contentHeight, room.shownHeight);  // the page runs down below the fold
  EXPECT_EQ(preview->ZoomLabel.get_text(), ZoomShown(preview->Zoom()));

  // Switching to the whole page and back.
  const double widthZoom = preview->Zoom();
  ClickTool(preview->FitPageButton);
  ASSERT_TRUE(RunUntil([&] { return Settled(); }));
  EXPECT_EQ(preview->Fit(), ReportPreview::ZoomFit::Page);
  EXPECT_FALSE(preview->FitWidthButton.get_active());
  EXPECT_LT(preview->Zoom(), widthZoom);
  ClickTool(preview->FitWidthButton);
  EXPECT_DOUBLE_EQ(preview->Zoom(), widthZoom);

  // A zoom step ends the fit: the next step up from the fitted zoom.
  const double fitted = preview->Zoom();
  ClickTool(preview->ZoomInButton);
  EXPECT_EQ(preview->Fit(), ReportPreview::ZoomFit::None);
  EXPECT_FALSE(preview->FitWidthButton.get_active());
  EXPECT_GT(preview->Zoom(), fitted);
  EXPECT_TRUE(std::find(ReportPreview::kZoomSteps.begin(), ReportPreview::kZoomSteps.end(),
                        preview->Zoom()) != ReportPreview::kZoomSteps.end());

  // Releasing a fit keeps its zoom; the window no longer moves it.
  ClickTool(preview->FitWidthButton);
  const double released = preview->Zoom();
  ClickTool(preview->FitWidthButton);
  EXPECT_EQ(preview->Fit(), ReportPreview::ZoomFit::None);
  EXPECT_DOUBLE_EQ(preview->Zoom(), released);
  preview->unmaximize();
  preview->resize(700, 600);
  // The window takes its new size; the zoom must then still be the same.
  RunUntil([&] { return preview->get_allocation().get_width() == 700; });
  RunPendingEvents(std::chrono::milliseconds(100));
  EXPECT_DOUBLE_EQ(preview->Zoom(), released);
  EXPECT_TRUE(errors.empty());
}

// ---- saving

struct FormatCase {
  std::string name;
  std::size_t chosen;
  std::optional<std::size_t> typedFormat;  // FormatOfName
  std::string withChosenExtension;         // NameWithExtension
  SaveChoice resolved;                     // ResolveSaveName
};

TEST(SaveDialogNames, ExtensionAndFormatFollowEachOther) {
  const std::vector<FileFormat> formats{{"Formato RichText", ".rtf"}, {"Documento PDF", ".pdf"}};
  const FormatCase cases[] = {
      {"prova", 0, std::nullopt, "prova.rtf", {"prova.rtf", 0}},
      {"prova", 1, std::nullopt, "prova.pdf", {"prova.pdf", 1}},
      {"prova.pdf", 0, 1, "prova.rtf", {"prova.pdf", 1}},
      {"prova.rtf", 1, 0, "prova.pdf", {"prova.rtf", 0}},
      {"Prova.PDF", 0, 1, "Prova.rtf", {"Prova.PDF", 1}},
      {"prova.txt", 1, std::nullopt, "prova.txt.pdf", {"prova.txt.pdf", 1}},
      {"prova.pdf.rtf", 1, 0, "prova.pdf.pdf", {"prova.pdf.rtf", 0}},
      {"/home/u/.pdf", 0, std::nullopt, "/home/u/.pdf.rtf", {"/home/u/.pdf.rtf", 0}},
      {"/home/u.pdf/prova", 0, std::nullopt, "/home/u.pdf/prova.rtf", {"/home/u.pdf/prova.rtf", 0}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatOfName(c.name, formats), c.typedFormat);
    EXPECT_EQ(NameWithExtension(c.name, formats, c.chosen), c.withChosenExtension);
    SaveChoice resolved = ResolveSaveName(c.name, formats, c.chosen);
    EXPECT_EQ(resolved.Path, c.resolved.Path);
    EXPECT_EQ(resolved.Format, c.resolved.Format);
  }
}

TEST(SaveDialogNames, DocumentsFolderOfTheHome) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // made in the home
    std::vector<std::string> files;
    std::string expected;  // under the home; empty: the home itself
  };
  const Case cases[] = {
      {"Italian", {"Documenti"}, {}, "Documenti"},
      {"English", {"Documents"}, {}, "Documents"},
      {"both", {"Documents", "Documenti"}, {}, "Documenti"},
      {"none", {"Scrivania"}, {}, ""},
      {"a file of that name", {}, {"Documenti"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir temp("home");
    const fs::path home = temp.Path();
    for (const std::string& folder : c.folders) fs::create_directory(home / folder);
    for (const std::string& file : c.files) testing::WriteFile(home / file, "x");
    EXPECT_EQ(DefaultSaveFolder(home.string()),
              c.expected.empty() ? home.string() : (home / c.expected).string());
  }
}

class ReportSaveTest : public ReportPreviewTest {
 protected:
  // A home with a documents folder, for the dialog's first folder.
  fs::path MakeHome() {
    home = db->Dir() / "casa";
    fs::create_directories(home / "Documenti");
    environment.Set("HOME", home.string());
    return home / "Documenti";
  }
  std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  int PdfPages(const fs::path& file) {
    auto info = RunProgram({"pdfinfo", file.string()});
    std::istringstream lines(info.Output);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return -1;
  }

  fs::path home;
  ScopedEnvironment environment;
};

// The real file chooser, typed at from outside: a name ending in ".pdf" typed while RTF is the
// chosen format writes a PDF of exactly that name; the next dialog starts in the folder used;
// choosing another format in the list changes the name's extension.
TEST_F(ReportSaveTest, RealFileChooserTypedFromOutside) {
  if (!testing::WindowManagerRuns()) GTEST_SKIP() << "needs a window manager to take keys";
  OpenPreview(LongArticles(6));
  const fs::path documents = MakeHome();
  const fs::path elsewhere = db->Dir() / "altrove";
  fs::create_directory(elsewhere);

  std::map<std::string, std::string> seen;
  Gtk::FileChooserDialog* dialog = nullptr;
  auto shown = [&] {
    dialog = FileChooser();
    return dialog && dialog->property_is_active().get_value() &&
           !dialog->get_current_folder().empty();
  };
  {
    Person person({
        {"the dialog comes up", shown,
         [&] {
           seen["title"] = dialog->get_title();
           seen["folder"] = dialog->get_current_folder();
           seen["name"] = ChosenName(*dialog);
           seen["format"] = ChosenFilter(*dialog);
           dialog->set_current_folder(elsewhere.string());
         }},
        {"the other folder is shown",
         [&] { return dialog->get_current_folder() == elsewhere.string(); },
         [&] {
           Keys({"ctrl+a"});
           Type("prova.pdf");
         }},
        {"the name is typed", [&] { return ChosenName(*dialog) == "prova.pdf"; },
         [&] {
           seen["format when typed"] = ChosenFilter(*dialog);
           Keys({"Return"});
         }},
    });
    ClickTool(preview->SaveButton);
    EXPECT_TRUE(person.Done()) << "stuck at: " << person.Stuck();
  }
  EXPECT_EQ(seen["title"], "Salva il report");
  EXPECT_EQ(seen["folder"], documents.string());
  EXPECT_EQ(seen["name"], "Repo.rtf");
  EXPECT_EQ(seen["format"], "Formato RichText (*.rtf)");
  EXPECT_EQ(seen["format when typed"], "Formato RichText (*.rtf)");
  EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"prova.pdf"});
  EXPECT_EQ(ReadFile(elsewhere / "prova.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(PdfPages(elsewhere / "prova.pdf"), preview->PageCount());
  EXPECT_TRUE(errors.empty());

  // Again: the folder just used; the list of formats drives the extension both ways.
  seen.clear();
  {
    Person person({
        {"the dialog comes up again", shown,
         [&] {
           seen["folder"] = dialog->get_current_folder();
           seen["name"] = ChosenName(*dialog);
           ClickOnScreen(FormatList(*dialog));
         }},
        {"the list of formats opens", MenuShown,
         [&] {
           Keys({"Down", "Return"});
         }},
        {"PDF is chosen", [&] { return ChosenFilter(*dialog) == "Documento PDF (*.pdf)"; },
         [&] {
           seen["name with PDF"] = ChosenName(*dialog);
           ClickOnScreen(FormatList(*dialog));
         }},
        {"the list of formats opens again", MenuShown,
         [&] {
           Keys({"Up", "Return"});
         }},
        {"RTF is chosen again", [&] { return ChosenFilter(*dialog) == "Formato RichText (*.rtf)"; },
         [&] {
           seen["name with RTF"] = ChosenName(*dialog);
           Keys({"Escape"});
         }},
    });
    ClickTool(preview->SaveButton);
    EXPECT_TRUE(person.Done()) << "stuck at: " << person.Stuck();
  }
  EXPECT_EQ(seen["folder"], elsewhere.string());
  EXPECT_EQ(seen["name"], "Repo.rtf");
  EXPECT_EQ(seen["name with PDF"], "Repo.pdf");
  EXPECT_EQ(seen["name with RTF"], "Repo.rtf");
  EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"prova.pdf"});  // cancelled
  EXPECT_TRUE(errors.empty());
}

// The real file chooser answered in-process: the format chosen in the list and the name's
// own extension decide together what is written.
TEST_F(ReportSaveTest, ChosenFormatAndTypedExtensionDecideTheFile) {
  OpenPreview(LongArticles(2));
  const fs::path documents = MakeHome();
  struct Case {
    std::size_t listed;  // the format chosen in the list
    std::string typed;
    std::string written;
    bool pdf;
  };
  const Case cases[] = {
      {0, "uno", "uno.rtf", false},
      {1, "due", "due.pdf", true},
      {0, "tre.pdf", "tre.pdf", true},
      {1, "quattro.RTF", "quattro.RTF", false},
      {1, "cinque.txt", "cinque.txt.pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Gtk::FileChooserDialog* dialog = nullptr;
    Person person({
        {"the dialog comes up",
         [&] { return (dialog = FileChooser()) && !dialog->get_current_folder().empty(); },
         [&] {
           std::vector<Gtk::FileFilter*> filters = dialog->list_filters();
           dialog->set_filter(*filters.at(c.listed));
           dialog->set_current_name(c.typed);
         }},
        {"the name is in", [&] { return ChosenName(*dialog) == c.typed; },
         [&] { dialog->response(Gtk::RESPONSE_OK); }},
    });
    ClickTool(preview->SaveButton);
    EXPECT_TRUE(person.Done()) << "stuck at: " << person.Stuck();
    ASSERT_TRUE(fs::exists(documents / c.written));
    const std::string bytes = ReadFile(documents / c.written);
    EXPECT_EQ(bytes.rfind(c.pdf ? "%PDF-" : "{\\rtf1", 0), 0u) << bytes.substr(0, 20);
  }
  EXPECT_EQ(FilesIn(documents), (std::vector<std::string>{"cinque.txt.pdf", "due.pdf",
                                                          "quattro.RTF", "tre.pdf", "uno.rtf"}));
  EXPECT_TRUE(errors.empty());
}

// Replacing a file asks first, about the name with its extension; No goes back to the dialog.
TEST_F(ReportSaveTest, ReplacingAFileAsksFirst) {
  OpenPreview(LongArticles(2));
  const fs::path documents = MakeHome();
  std::ofstream(documents / "Repo.rtf") << "vecchio";
  std::vector<std::string> questions;
  std::vector<Answer> answers{Answer::No, Answer::Yes};
  dialogs.question = [&](const std::string& text) {
    questions.push_back(text);
    return answers.at(questions.size() - 1);
  };
  Gtk::FileChooserDialog* dialog = nullptr;
  std::string nameAfterNo;
  Person person({
      {"the dialog comes up",
       [&] { return (dialog = FileChooser()) && !dialog->get_current_folder().empty(); },
       [&] { dialog->set_current_name("Repo"); }},
      {"the name is in", [&] { return ChosenName(*dialog) == "Repo"; },
       [&] { dialog->response(Gtk::RESPONSE_OK); }},
      {"No was answered", [&] { return questions.size() == 1 && FileChooser(); },
       [&] {
         nameAfterNo = ChosenName(*dialog);
         EXPECT_EQ(ReadFile(documents / "Repo.rtf"), "vecchio");
         dialog->response(Gtk::RESPONSE_OK);
       }},
  });
  ClickTool(preview->SaveButton);
  dialogs.question = nullptr;
  EXPECT_TRUE(person.Done()) << "stuck at: " << person.Stuck();
  const std::string question =
      "Il file \u00abRepo.rtf\u00bb esiste gi\u00e0 nella cartella \u00ab" + documents.string() +
      "\u00bb. Sostituirlo?";
  EXPECT_EQ(questions, std::vector<std::string>(2, question));
  EXPECT_EQ(nameAfterNo, "Repo.rtf");
  EXPECT_EQ(ReadFile(documents / "Repo.rtf").rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(FilesIn(documents), std::vector<std::string>{"Repo.rtf"});
}

// A failed save is told in a plain Italian box over the preview, naming the file; the
// preview stays open.
TEST_F(ReportSaveTest, AFailedSaveIsToldOverThePreview) {
  OpenPreview(LongArticles(2));
  for (std::size_t format : {0u, 1u}) {
    const fs::path target = db->Dir() / "manca" / (format == 0 ? "r.rtf" : "r.pdf");
    SCOPED_TRACE(target.string());
    dialogs.save = [&](const SaveRequest&) {
      return std::optional<SaveChoice>({target.string(), format});
    };
    dialogs.box = nullptr;  // the real box
    struct Box {
      std::string title, text;
      GtkWindow* parent = nullptr;
      GtkMessageType type = GTK_MESSAGE_OTHER;
      int buttons = 0;
    } box;
    bool answered = false;
    sigc::connection answer = Glib::signal_timeout().connect(
        [&] {
          GtkWidget* shown = VisibleToplevel(GTK_TYPE_MESSAGE_DIALOG);
          if (!shown) return true;
          gchar* text = nullptr;
          g_object_get(shown, "text", &text, "message-type", &box.type, nullptr);
          box.text = text ? text : "";
          g_free(text);
          box.title = gtk_window_get_title(GTK_WINDOW(shown));
          box.parent = gtk_window_get_transient_for(GTK_WINDOW(shown));
          GList* buttons = gtk_container_get_children(
              GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(shown))));
          box.buttons = static_cast<int>(g_list_length(buttons));
          g_list_free(buttons);
          answered = true;
          gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
          return false;
        },
        30);
    ClickTool(preview->SaveButton);
    answer.disconnect();
    ASSERT_TRUE(answered);
    EXPECT_EQ(box.title, "Pattario");
    EXPECT_EQ(box.type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(box.parent, GTK_WINDOW(preview->gobj()));
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.text.rfind("Impossibile salvare il report.\n\n", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(target.string()), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("Press"), std::string::npos) << box.text;
    EXPECT_FALSE(fs::exists(target.parent_path()));
    EXPECT_EQ(ReportPreview::OpenPreviews(), std::vector<ReportPreview*>{preview});
  }
}

}  // namespace
}  // namespace pattario
