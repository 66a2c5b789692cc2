#pragma once
// TPattarioF: the main window. Owns the connection, both record sets and their data sources,
// and carries every command of the program but the preview window's.
#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapt/outputcheck.h"
#include "adapt/renumber.h"
#include "adapt/replace.h"
#include "editor/formattoolbar.h"
#include "outline/outline.h"
#include "outline/search.h"
#include "platform/gtk/activationwatch.h"
#include "platform/gtk/bands.h"
#include "platform/gtk/dbcontrols.h"
#include "platform/gtk/dbnavigator.h"
#include "platform/gtk/outlineview.h"
#include "platform/gtk/printdialog.h"
#include "platform/gtk/renumberdialog.h"
#include "platform/gtk/replacedialog.h"
#include "platform/gtk/richmemo.h"
#include "platform/gtk/savedialog.h"
#include "platform/gtk/spellchecking.h"
#include "platform/report/datasourcerecords.h"
#include "platform/report/export.h"
#include "platform/rtf/rtf.h"
#include "store/articlestore.h"

namespace pattario {

class TPattarioF : public Gtk::Window {
 public:
  // Opens the database at databasePath (the installation's path in the program); throws
  // when the file or a table is missing.
  explicit TPattarioF(const std::string& databasePath);
  ~TPattarioF() override;

  // Non-visual components.
  ArticleStore Store;  // ZConnection1, ZTable1, Datasource1, ZTable2, Datasource2
  Connection& ZConnection1;
  Table& ZTable1;
  DataSource& Datasource1;
  Table& ZTable2;
  DataSource& Datasource2;
  // The articles as the three reports walk them: Datasource1 over ZTable1.
  report::DataSourceRecords ReportArticles{Store.Datasource1};
  // The rich-text save format that every report preview offers.
  const report::SaveFormat& RLRichFilter1 = report::kRichTextFormat;
  // ToolButton11's printer dialog; tests give it a runner in place of a person.
  PrintDialog PrintDialog1;

  // Bands, top to bottom, then left to right.
  Gtk::VBox Layout;
  // Above Panel1 (app/pattariop_menus.cpp); the window is taller by its height, so every band
  // below keeps its designed place and size.
  Gtk::MenuBar MenuBar1;
  Gtk::EventBox Panel1;
  WideRow Panel1Fit;
  Gtk::HBox Panel1Row;
  Gtk::Button Button2{"Seleziona Paragrafo"};
  Gtk::Button Button4{"Seleziona Tutto"};
  Gtk::Button Button3{"Select Font"};
  Gtk::Button btnRTFtoMemo{"RTF to DBMemo"};
  Gtk::Button btnRTFtoMemo1{"RDBMemo To RTF"};
  DBNavigator DBNavigator1;
  Gtk::Button SpeedButton2;
  Gtk::Image SpeedButton2Picture;

  RichMemo RichMemo1;  // lives in Panel4; declared before the toolbar that works on it
  SpellChecking RichMemo1Spelling{RichMemo1};
  FormatToolBar ToolBar1;
  WideRow ToolBar1Fit;  // lets the window be narrower than the toolbar
  Gtk::Button BitBtn1{"con Fortes RTF"};
  Gtk::Button BitBtn2{"Preview-Con codici"};
  Gtk::Button BitBtn3{"con Fortes non DB-Rtf"};
  Gtk::Button BitBtn4{"Salva un Record"};

  Gtk::EventBox Panel6;
  WideRow Panel6Fit;  // lets the window keep its width when the buttons need more
  Gtk::HBox Panel6Row;
  Gtk::Button Button1{"Adatta il testo per le stampe"};
  Gtk::Button Button5{"Modifica testo per Fortes"};
  Gtk::Button Button6{"Stampa Tutti i records"};
  Gtk::Button PublishButton{"Pubblica PDF/A…"};
  Gtk::Button PropertiesButton{"Proprietà…"};  // of the document: its tooltip says so
  Gtk::Button ReplaceButton{"Sostituisci\u2026"};
  Gtk::Button RenumberButton{"Rinumera articoli\u2026"};

  Gtk::EventBox Panel7;
  WideRow Panel7Fit;
  Gtk::Fixed Panel7Area;
  Gtk::Label Label1{"Capitolo"};
  DBEdit DBEdit1{"NumCap"};
  DBEdit DBEdit4{"DesCap"};
  Gtk::Label Label2{"Descrizione"};
  Gtk::Label Label3{"Articolo"};
  DBEdit DBEdit3{"NumArti"};
  DBEdit DBEdit2{"DesArti"};

  Gtk::HBox Middle;
  Gtk::EventBox Panel3;
  Gtk::Fixed Panel3Area;
  Gtk::Label Label4{"Label4"};
  Gtk::Frame Panel4;
  ShareBox Panel4Stack;
  DBMemo DBMemo1{"TestoArti"};
  DBMemo DBMemo2{"testomemo"};
  Gtk::EventBox Panel5;
  // In Panel5: "Cerca negli articoli" and the outline of chapters and articles.
  OutlineView ArticleOutline;
  Gtk::EventBox Panel2;
  Gtk::HBox Panel2Row;
  // The current article's place in the table, and whether changes wait to be stored.
  Gtk::Label RecordStatus;
  // Empty, or why the spelling is off (no Italian dictionary installed).
  Gtk::Label SpellStatus;
  // Shown when the tender file lies on a network file system.
  Gtk::Label NetworkFolderStatus;
  Gtk::Label EditingElsewhereStatus;  // "L'articolo N è in modifica su un altro posto di lavoro"

  // Window events.
  void FormCreate();
  void FormShow();
  void FormActivate();

  // Handlers.
  void SpeedButton2Click();
  void Panel1Click() {}
  void Panel3Click() {}
  void RichMemo1Change() {}
  void DBNavigator1BeforeAction(TNavigateBtn button);
  void DBNavigator1Click(TNavigateBtn button);
  void btnRTFtoMemoClick();
  void btnRTFtoMemo1Click();
  void BitBtn4Click();
  void Button1Click();
  void Button5Click();
  // Print and report commands (app/pattariop_reports.cpp).
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void ToolButton11Click();
  // Shows the preview window (app/pattariop_preview.cpp).
  void Button6Click();
  // Publishes the tender document as PDF/A or structured RTF, and edits its properties
  // (app/pattariop_publish.cpp).
  void PublishButtonClick();
  void PropertiesButtonClick();

  // Runs a walk over every article on ZTable1 (reports, the record file, the preview's
  // assembly). A modified editor is first put into its record, which the walk's first move
  // posts; afterwards an unmodified editor shows the record the walk left current, so that
  // the editor never holds another article's text than the current one.
  // `returnToUser`, when given, tells after the walk whether the table goes back to the article
  // the user was on: a walk the user stopped, or one that only looked at the articles.
  void WalkArticles(const std::function<void()>& walk, const std::function<bool()>& returnToUser = {});
  // WalkArticles as a function, for the preview window.
  std::function<void(const std::function<void()>&, const std::function<bool()>&)> ArticleWalker() {
    return [this](const std::function<void()>& walk, const std::function<bool()>& returnToUser) {
      WalkArticles(walk, returnToUser);
    };
  }

  // Article texts larger than this (stored bytes) stay out of the editor: a text of that size
  // would hold the window for minutes and gigabytes. Moving onto one says so, and the editor
  // holds nothing of it, so nothing of the editor is stored into that record.
  static constexpr std::size_t kEditorTextLimit = std::size_t{50} << 20;
  // Tests lower the limit rather than write articles of 50 MB.
  void SetEditorTextLimit(std::size_t bytes) { m_editorTextLimit = bytes; }
  // The most changes of format (runs) one paragraph may hold in the editor.
  static constexpr std::size_t kEditorRunsLimit = 5000;
  void SetEditorRunsLimit(std::size_t runs) { m_editorRunsLimit = runs; }
  // The most paragraphs, runs and characters a whole text may hold in the editor: each alone
  // takes the text view about a second of work to lay out on this 2-core machine (about 4 us a
  // paragraph, 7 us a run, 0.45 us a character: bench/gtk/richmemo_bench.cpp, BM_LayoutCost).
  // Checked as the text is read, so a text refused costs its reading, never a layout.
  static constexpr ModelLimits kEditorModelLimits{200'000, 150'000, 2'000'000};
  void SetEditorModelLimits(const ModelLimits& limits) { m_editorModelLimits = limits; }
  // The current article's text was too large for the editor, which holds nothing of it.
  bool EditorLeftOut() const { return m_editorLeftOut; }

  // The outline band (app/pattariop_outline.cpp). The outline as last read: its articles are
  // what ArticleOutline's rows and GoToArticle's index refer to.
  const Outline& DocumentOutline() const { return m_outline; }
  // Goes to the outline's article as the navigator's moves go (a modified editor and pending
  // changes stored first, then the editor loads the article); after a search, the editor
  // selects the first match in its text.
  void GoToArticle(std::size_t article);
  // Ctrl+G: asks for an article's number and goes to the first article bearing it.
  void GoToArticleNumber();

  // "Sostituisci in tutti gli articoli" (Ctrl+H, ReplaceButton; app/pattariop_replace.cpp):
  // shows the dialog, whose search and replacement walk the articles. The dialog, once shown.
  void ShowReplaceDialog();
  ReplaceDialog* ReplaceWindow() { return m_replaceDialog.get(); }
  // "Rinumera articoli…" (RenumberButton; app/pattariop_renumber.cpp): the dialog, once shown.
  void ShowRenumberDialog();
  RenumberDialog* RenumberWindow() { return m_renumberDialog.get(); }

  // The check before output (app/pattariop_outputcheck.cpp): the articles the outline marks
  // (repeated, missing or unreadable number, empty title, empty text) listed in a box,
  // "Continua", "Vai al primo" (goes to the first of them) or "Annulla"; false stops the output.
  // The box shows once per output command until the marks change. The article being edited is
  // stored first, as the output's walk would.
  enum class OutputCommand { StCap, Repo, Repo2, Assembly, Publish };
  bool ConfirmOutput(OutputCommand command);

  // Other programs on the same file (app/pattariop_conflict.cpp). ZTable1's conflict resolver:
  // a post that meets its article changed or deleted by another program since it was opened
  // asks "Sovrascrivi", "Ricarica" or "Confronta" (store/recovery.h keeps the version that gives
  // way); Escape keeps the changes unsaved and ends the command (CommandCancelled).
  ConflictAnswer ResolveConflict(const ConflictError& conflict);
  // A record being browsed, with nothing pending, catches up with what other programs stored
  // into its row and the editor shows it (the caret kept where it was): on activation and
  // every second. Answers whether the editor was loaded again.
  bool FollowFile();

  // Tender files (app/pattariop_tenders.cpp). The opener puts another tender file in place of
  // this one (the program's Tenders): it answers false when the file stays closed, this
  // window then left as it was. Without one the commands that open a file say so.
  using TenderOpener = std::function<bool(const std::string& path)>;
  void SetTenderOpener(TenderOpener opener) { m_openTender = std::move(opener); }
  const std::string& TenderPath() const { return ZConnection1.Database(); }
  // "Capitolato" menu: a new file (empty, a copy of this one or of another file) opened in
  // place of this one; another file; one of the recent ones; a copy of this one; closing.
  void NewTenderClick();
  void OpenTenderClick();
  void OpenRecentTender(const std::string& path);
  void CopyTenderClick();
  // "Aiuto": every key of the menus, a line each ("Label: key"), then the editor's own; the
  // program's name and version.
  std::string ShortcutsText() const;
  static std::string AboutText();
  // "Pattario — NAME" (the document's title, else the file's name), with " *" while changes
  // are pending; the title is read again from the properties after they change.
  void UpdateTitle();
  void RereadDocumentTitle();

  // Changes that closing would drop: a changed field or bound control (the preview's memo
  // too) of a record in edit or insert state, or an editor modified since it was loaded.
  bool HasPendingChanges();
  // Asks before closing when there are pending changes, then about the preview's touch-ups
  // not saved yet; false keeps the window open.
  bool ConfirmClose();

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void BuildLayout();
  bool ConfirmCloseArticle();
  void BuildMenus();              // app/pattariop_menus.cpp
  void FillRecentMenu();          // app/pattariop_menus.cpp
  bool OpenTender(const std::string& path);
  // Writes a tender image as a new file chosen by the user; answers its path.
  std::optional<std::string> WriteNewTender(const std::string& title, const std::function<std::string()>& image);
  bool ConfirmCloseDocument();  // app/pattariop_preview.cpp
  void ConnectHandlers();
  void LoadEditor();   // RichMemo1 from testomemo of the current record
  // Loads the editor with an article's text, or, beyond the size limit, empties it, makes it
  // read-only and tells the user.
  void ShowInEditor(const std::string& rtf);
  // A modified editor into its record before the record is posted or left (edit state when
  // browsing); asks which text to keep of a field whose memo was edited too.
  void KeepEditorInRecord();
  // "Editor" or "Campo" for a field edited in both; CommandCancelled on "Annulla".
  bool EditorWinsOver(const std::string& fieldName);
  std::optional<std::string> RunSaveDialog1();
  bool OnPanelClick(GdkEventButton* event, void (TPattarioF::*handler)());
  bool OnKeyPress(GdkEventKey* event);
  bool OnOutlineKey(GdkEventKey* event);
  void UpdateRecordStatus();
  void WarnOfNetworkFolder();

  void FindReplacementsInArticles();
  void ReplaceChosenHits();
  void PreviewRenumbering();
  void RenumberArticles();

  void ConnectConflicts();
  bool OnFileWatch();
  // On a server, news of other programs' writes come as notices on the session's socket.
  void WatchServer();
  bool OnServerNews(Glib::IOCondition condition);
  // Another program wrote: the record being browsed and the outline follow, and a mark the
  // other program held on the article edited here is asked for again.
  void FollowOtherPrograms();
  // On a server, the record with pending changes is marked as edited here; a mark held by
  // another program is shown in Panel2 (the edit goes on: the post's check protects it).
  void FollowEditingMark();

  void ConnectOutline();
  // An idle look at the record set after a move or change of state: the outline is read
  // again when the records changed, and its selection follows the current record.
  void ScheduleOutlineCheck();
  bool OnOutlineIdle();
  void CheckOutline();
  void RefreshOutline();
  void FollowCurrentRecord();
  void RunSearch(const std::string& query);
  void EnsureSearchIndex();
  void MoveToRecord(int recNo);
  void ShowMatchInEditor(std::size_t article);

  // Follows every move and state change of ZTable1 for the status band.
  class RecordLink : public DataLink {
   public:
    explicit RecordLink(std::function<void()> changed) : m_changed(std::move(changed)) {}

   protected:
    void DataChanged() override { m_changed(); }
    void StateChanged() override { m_changed(); }

   private:
    std::function<void()> m_changed;
  };

  TenderOpener m_openTender;
  Glib::RefPtr<Gtk::AccelGroup> m_accelerators = Gtk::AccelGroup::create();
  Gtk::Menu m_recentMenu;
  std::vector<std::string> m_shortcuts;
  std::string m_title;
  std::string m_documentTitle;  // from the document's properties; empty: the file's name
  std::size_t m_editorTextLimit = kEditorTextLimit;
  std::size_t m_editorRunsLimit = kEditorRunsLimit;
  ModelLimits m_editorModelLimits = kEditorModelLimits;
  bool m_editorLeftOut = false;
  bool m_conflictReloaded = false;  // a conflict's answer put the file's version in place of the user's
  bool m_listening = false;          // news of other programs come by notices (a server)
  bool m_newsWaiting = false;        // came while the window was hidden
  int m_watchedSocket = -1;
  sigc::connection m_serverWatch;
  std::int64_t m_seenFileVersion = 0;  // a file: the version the last look saw
  std::int64_t m_markedRow = 0;        // the record marked as edited here; 0: none
  RecordLink m_recordLink{[this] {
    UpdateRecordStatus();
    ScheduleOutlineCheck();
  }};
  Outline m_outline;
  bool m_outlineRead = false;
  std::optional<SearchIndex> m_searchIndex;  // of m_outline's records, built on the first search
  std::string m_query;                       // the search shown; blank: the whole outline
  std::vector<SearchHit> m_hits;
  bool m_searchWaits = false;  // asked for during a walk
  sigc::connection m_outlineCheck;
  sigc::connection m_spellingCheck;  // the first idle moment tells whether the spelling works
  std::unique_ptr<ReplaceDialog> m_replaceDialog;
  std::optional<ReplacePlan> m_replacePlan;  // the hits the dialog lists
  std::unique_ptr<RenumberDialog> m_renumberDialog;
  std::optional<RenumberPlan> m_renumberPlan;  // the changes the dialog lists
  std::optional<std::int32_t> m_numberBeforeInsert;  // the article the user inserted at
  // By output command: the marks the user chose to print with.
  std::map<OutputCommand, std::vector<std::pair<std::int64_t, ArticleMarks>>> m_marksAccepted;
  ActivationWatch m_activation{*this, [this] { FormActivate(); }};
};

class TQRPattarioF;
class TRepF;
class TRep2F;

// The program's windows, each reachable through the name it bears; created at start in this
// order after PattarioF, and destroyed at the end.
extern TPattarioF* PattarioF;
extern TQRPattarioF* QRPattarioF;
extern TRepF* RepF;
extern TRep2F* Rep2F;

}  // namespace pattario
