#include "preview/vistastampa.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/data/datasource.h"
#include "platform/file/savefile.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/opendocument.h"
#include "platform/gtk/progresswindow.h"
#include "platform/gtk/question.h"
#include "platform/gtk/savedialog.h"
#include "preview/assembly.h"

namespace pattario {

Tstampa* stampa = nullptr;

namespace {

constexpr int kClientWidth = 728;
constexpr int kClientHeight = 771;
constexpr int kPanelHeight = 72;
constexpr int kToolBarHeight = 29;
constexpr int kEditorHeight = 408;
constexpr int kMemoHeight = 282;

}  // namespace

Tstampa::Tstampa(DataSource& articles, ArticleWalk walkArticles)
    : ToolBar1(RichMemo1, *this, EditorWindow::Preview),
      m_articles(articles),
      m_walkArticles(std::move(walkArticles)) {
  set_title("Anteprima Pattario");
  set_default_size(kClientWidth, kClientHeight);
  set_position(Gtk::WIN_POS_CENTER);
  BuildLayout();
  DBMemo1.SetDataSource(&m_articles);
  ConnectHandlers();
}

Tstampa::~Tstampa() { DBMemo1.SetDataSource(nullptr); }

void Tstampa::BuildLayout() {
  add(Layout);

  // Panel1: the toolbar's row, then the buttons placed as pixels from the panel's top left.
  Panel1.set_size_request(-1, kPanelHeight);
  Panel1.add(Panel1Stack);
  ToolBar1.InsertAfterSizeBox(Button4, 168);
  Panel1Stack.pack_start(ToolBar1, false, false, 0);
  Panel1Stack.pack_start(Panel1Area, true, true, 0);
  struct Placed {
    Gtk::Widget& widget;
    int left, top, width, height;
  };
  SpeedButton2Picture.set(Gtk::Stock::QUIT, Gtk::ICON_SIZE_MENU);
  SpeedButton2.add(SpeedButton2Picture);
  SpeedButton2.set_relief(Gtk::RELIEF_NONE);
  SpeedButton2.set_tooltip_text("Fine Lavoro");
  for (const Placed& p : {Placed{Button1, 1, 32, 183, 32}, Placed{Button2, 184, 31, 256, 33},
                          Placed{SpeedButton2, 680, 32, 28, 25}}) {
    p.widget.set_size_request(p.width, p.height);
    Panel1Area.put(p.widget, p.left, p.top - kToolBarHeight);
  }
  Layout.pack_start(Panel1, false, false, 0);

  StaleBar.modify_bg(Gtk::STATE_NORMAL, Gdk::Color("#fff3b0"));
  StaleLabel.set_alignment(0.0, 0.5);
  StaleLabel.set_line_wrap(true);
  StaleRow.set_border_width(4);
  StaleRow.pack_start(StaleLabel, true, true, 4);
  StaleRow.pack_end(StaleRebuild, false, false, 0);
  StaleBar.add(StaleRow);
  Layout.pack_start(StaleBar, false, false, 0);

  // The editor under the panel, the bound memo at the bottom, a small gap between: the three
  // share the change of height, so the window fits shorter screens too.
  // Not the theme's font: the assembly's headings take the editor's font, and the batch tool,
  // which has no theme, must write the same document.
  RichMemo1.SetDefaultFont(RichMemo::DocumentFont());
  DBMemo1.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  DBMemo1.set_shadow_type(Gtk::SHADOW_IN);
  Editors.Append(RichMemo1, kEditorHeight);
  Editors.Append(EditorsGap, kClientHeight - kPanelHeight - kEditorHeight - kMemoHeight, 0);
  Editors.Append(DBMemo1, kMemoHeight);
  Layout.pack_start(Editors, true, true, 0);

  show_all_children();
  StaleBar.hide();
}

void Tstampa::ConnectHandlers() {
  Button4.signal_clicked().connect(sigc::mem_fun(ToolBar1, &FormatToolBar::Button4Click));
  Button1.signal_clicked().connect(sigc::mem_fun(*this, &Tstampa::Button1Click));
  Button2.signal_clicked().connect(sigc::mem_fun(*this, &Tstampa::Button2Click));
  SpeedButton2.signal_clicked().connect(sigc::mem_fun(*this, &Tstampa::SpeedButton2Click));
  // Any text put into the editor but the assembly's own: the next activation rebuilds.
  RichMemo1.SignalChanged().connect([this] {
    if (!m_loadingAssembly) m_assembledFrom.reset();
  });
  RichMemo1.SignalEdited().connect([this] { m_touchUpsSaved = false; });
  StaleRebuild.signal_clicked().connect(sigc::mem_fun(*this, &Tstampa::Button2Click));
}

// The document is rebuilt only while it holds no touch-ups of the user's; with touch-ups, the
// user is told which articles it misses.
void Tstampa::FormActivate() {
  if (!RichMemo1.Modified())
    Assemble(false);
  else
    CheckStale();
}

void Tstampa::CheckStale() {
  if (!m_articles.DataSet()) throw std::logic_error("the preview's data source has no table");
  Table& table = *m_articles.DataSet();
  if (!RichMemo1.Modified() || !m_stamps) {
    m_staleArticles.clear();
  } else if (!m_staleCheckedAt || !(*m_staleCheckedAt == table.Version())) {
    ArticleStamps now;
    m_walkArticles(
        [&] {
          // The record set holds short columns from its last reading: another program's
          // change of a title is read again first.
          if (m_staleCheckedAt && table.Version().FileVersion != m_staleCheckedAt->FileVersion)
            table.Refresh();
          now = StampArticles(table);
        },
        [] { return true; });  // a look, not an assembly: the user stays on the article
    m_staleCheckedAt = table.Version();
    m_staleArticles = ChangedArticles(*m_stamps, now);
  }
  if (m_staleArticles.empty()) {
    StaleBar.hide();
    return;
  }
  StaleLabel.set_text(StaleText());
  StaleBar.show();
}

std::string Tstampa::StaleText() const {
  constexpr std::size_t kNamed = 12;
  std::string numbers;
  for (std::size_t i = 0; i < m_staleArticles.size() && i < kNamed; ++i)
    numbers += (i ? ", " : "") + m_staleArticles[i];
  if (m_staleArticles.size() > kNamed) numbers += "\u2026";
  return "Il documento non comprende le modifiche successive agli articoli: " + numbers;
}

bool Tstampa::ConfirmStaleSave() {
  CheckStale();
  if (m_staleArticles.empty()) return true;
  return AskYesNo(this, StaleText() + ". Salvarlo comunque?", Answer::No) == Answer::Yes;
}

bool Tstampa::ConfirmClose() {
  if (!RichMemo1.Modified() || m_touchUpsSaved) return true;
  switch (AskChoice(get_visible() ? this : nullptr, "Salvare il documento composto?",
                    ChoiceLabels{"_Salva\u2026", "_Non salvare"}, Answer::Yes)) {
    case Answer::Cancel: return false;
    case Answer::No: return true;
    case Answer::Yes: break;
  }
  if (!ConfirmStaleSave()) return false;
  const std::optional<std::string> chosen = RunSaveDialog1();
  return chosen && WriteDocument(*chosen);
}

bool Tstampa::WriteDocument(const std::string& fileName) {
  std::ostringstream rtf;
  RichMemo1.SaveRichText(rtf);
  try {
    SaveFile(fileName, rtf.str());
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), this);
    return false;
  }
  m_touchUpsSaved = true;
  return true;
}

void Tstampa::Button2Click() {
  if (RichMemo1.Modified() &&
      AskYesNo(this, "Ricostruire il documento? Le modifiche fatte qui andranno perse.",
               Answer::No) != Answer::Yes)
    return;
  Assemble(true);
}

void Tstampa::Assemble(bool evenIfUnchanged) {
  if (!m_articles.DataSet()) throw std::logic_error("the preview's data source has no table");
  Table& table = *m_articles.DataSet();
  // Left without paragraphs while the table has not reached its first record: the editor
  // then keeps its content. Later failures leave in the editor what was built so far.
  RichText document;
  ArticleStamps stamps;
  bool built = false;
  bool stopped = false;
  std::unique_ptr<ProgressWindow> progress;
  const auto start = std::chrono::steady_clock::now();
  const auto onProgress = [&](int done, int count) {
    if (!progress) {
      if (std::chrono::steady_clock::now() - start < m_progressDelay) return true;
      progress = std::make_unique<ProgressWindow>(get_title(), this);
      progress->show();
    }
    stopped = !progress->Step(done, count, "Composizione del documento: articolo " + std::to_string(done));
    return !stopped;
  };
  try {
    // The walk resolves pending changes first, so the version compared is the one it reads.
    m_walkArticles([&] {
      if (!evenIfUnchanged && m_assembledFrom && *m_assembledFrom == table.Version()) {
        table.Last();
        return;
      }
      built = AssembleDocument(table, document, RichMemo1.DefaultAttributes(), onProgress, &stamps);
      if (built) m_assembledFrom = table.Version();
    }, [&] { return stopped; });
  } catch (...) {
    m_assembledFrom.reset();
    if (!document.Paragraphs.empty()) RichMemo1.SetRichText(document);
    throw;
  }
  if (!built) return;
  if (progress) {
    progress->CancelButton.set_sensitive(false);
    progress->Step(1, 1, "Caricamento del documento nell'editor...");
  }
  m_loadingAssembly = true;
  try {
    RichMemo1.SetRichText(document);
  } catch (...) {
    m_loadingAssembly = false;
    m_assembledFrom.reset();
    throw;
  }
  m_loadingAssembly = false;
  m_stamps = std::move(stamps);
  m_staleCheckedAt = m_assembledFrom;
  m_staleArticles.clear();
  StaleBar.hide();
}

std::optional<std::string> Tstampa::RunSaveDialog1() {
  std::optional<std::string> chosen = RunPlainSaveDialog(*this, m_lastFileName);
  if (chosen) m_lastFileName = *chosen;
  return chosen;
}

void Tstampa::ShowMessage(const std::string& text) { ShowInfoBox(text, this); }

// "Salva su File e Stampa". A failed save is reported and nothing is handed on: an older
// file of that name must not be opened as if it were this document.
void Tstampa::Button1Click() {
  if (!ConfirmStaleSave()) return;
  std::string fileName;
  if (std::optional<std::string> chosen = RunSaveDialog1()) {
    fileName = *chosen;
    if (!WriteDocument(fileName)) return;
  }
  ApriFile(fileName);
}

void Tstampa::ApriFile(const std::string& fileName) {
  if (!fileName.empty() && Glib::file_test(fileName, Glib::FILE_TEST_EXISTS))
    OpenDocument(fileName);
  else
    ShowMessage("Il file: " + fileName + " non esiste!");
}

// "Fine Lavoro": hidden, not destroyed; the main window shows it again.
void Tstampa::SpeedButton2Click() { hide(); }

}  // namespace pattario
