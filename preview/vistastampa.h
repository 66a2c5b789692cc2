#pragma once
// Tstampa: the preview window. Assembles the whole document from the main window's article
// table into its own editor, lets the user touch up the formatting, saves the editor's RTF
// to a file and hands the file to the desktop's default application.
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/formattoolbar.h"
#include "platform/data/table.h"
#include "platform/gtk/activationwatch.h"
#include "platform/gtk/bands.h"
#include "platform/gtk/dbcontrols.h"
#include "platform/gtk/richmemo.h"
#include "platform/gtk/spellchecking.h"
#include "preview/assembly.h"

namespace pattario {

class Tstampa : public Gtk::Window {
 public:
  // How the window walks the articles: the main window's walk, which stores the article being
  // edited first and holds the bound controls still, runs `walk` inside it.
  // `returnToUser` tells after the walk whether the table goes back to the article the user
  // was on (the user stopped the walk, or it only looked at the articles).
  using ArticleWalk =
      std::function<void(const std::function<void()>& walk, const std::function<bool()>& returnToUser)>;

  // Works on the articles of `articles` (the main window's Datasource1), which must outlive
  // this window.
  Tstampa(DataSource& articles, ArticleWalk walkArticles);
  ~Tstampa() override;

  Tstampa(const Tstampa&) = delete;
  Tstampa& operator=(const Tstampa&) = delete;

  // Bands, top to bottom.
  Gtk::VBox Layout;
  Gtk::EventBox Panel1;
  Gtk::VBox Panel1Stack;
  RichMemo RichMemo1;  // declared before the toolbar that works on it
  SpellChecking RichMemo1Spelling{RichMemo1};
  FormatToolBar ToolBar1;
  Gtk::Button Button4{"Seleziona Tutto"};  // inside the toolbar, after CBSize
  Gtk::Fixed Panel1Area;                   // the panel under the toolbar's row
  Gtk::Button Button1{"Salva su File e Stampa"};
  Gtk::Button Button2{"Recupera testo da archivio"};
  Gtk::Button SpeedButton2;
  Gtk::Image SpeedButton2Picture;
  // Over the editor while touch-ups hold a document that later changes of the articles missed.
  Gtk::EventBox StaleBar;
  Gtk::HBox StaleRow;
  Gtk::Label StaleLabel;
  Gtk::Button StaleRebuild{"Ricomponi"};
  ShareBox Editors;  // RichMemo1, a gap, DBMemo1
  Gtk::Alignment EditorsGap;
  DBMemo DBMemo1{"testomemo"};

  // Window events.
  void FormActivate();

  // Handlers.
  void Button1Click();
  void Button2Click();
  void SpeedButton2Click();

  // Closing the program: touch-ups not saved yet are offered to be saved ("Salva…", "Non
  // salvare", "Annulla"); false keeps the program running.
  bool ConfirmClose();
  // The numbers of the articles changed since the document was built, as last checked.
  const std::vector<std::string>& StaleArticles() const { return m_staleArticles; }

  // Hands an existing file to the desktop's opener, or says that it does not exist.
  void ApriFile(const std::string& fileName);

  // An assembly that takes longer than this shows a progress window.
  void SetProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

 private:
  void BuildLayout();
  void ConnectHandlers();
  // The whole document from the article table into RichMemo1. `evenIfUnchanged` false: a
  // document built from the records as they still are is kept (the table still ends on its
  // last record, as after an assembly). Over a long table a progress window appears, whose
  // cancel keeps the document as it was.
  void Assemble(bool evenIfUnchanged);
  std::optional<std::string> RunSaveDialog1();
  void ShowMessage(const std::string& text);
  // With touch-ups, tells which articles changed since the build (a walk, when the records
  // changed since the last look) and shows or hides StaleBar.
  void CheckStale();
  std::string StaleText() const;
  // Before saving a touched-up document that missed later changes: the user's go-ahead.
  bool ConfirmStaleSave();
  // The editor's RTF into fileName; a failure is told and answers false.
  bool WriteDocument(const std::string& fileName);

  DataSource& m_articles;
  ArticleWalk m_walkArticles;
  std::string m_lastFileName;  // SaveDialog1's own state: the name it last returned
  std::optional<Table::ContentVersion> m_assembledFrom;  // the records RichMemo1 was built from
  std::optional<ArticleStamps> m_stamps;  // what each article gave the document last built
  std::optional<Table::ContentVersion> m_staleCheckedAt;
  std::vector<std::string> m_staleArticles;
  bool m_touchUpsSaved = false;  // no touch-up since the document was last saved
  bool m_loadingAssembly = false;
  std::chrono::milliseconds m_progressDelay{400};
  ActivationWatch m_activation{*this, [this] { FormActivate(); }};
};

extern Tstampa* stampa;

}  // namespace pattario
