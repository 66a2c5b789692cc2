#include "app/pattariop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <iostream>
#include <sstream>

#include "platform/file/filesystem.h"
#include "platform/file/savefile.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/question.h"
#include "platform/gtk/savedialog.h"
#include "platform/rtf/rtf.h"
#include "platform/text/quoted.h"
#include "prep/accents.h"
#include "prep/fortes.h"

namespace pattario {

TPattarioF* PattarioF = nullptr;
TQRPattarioF* QRPattarioF = nullptr;
TRepF* RepF = nullptr;
TRep2F* Rep2F = nullptr;

namespace {

Gdk::Color Rgb(int red, int green, int blue) {
  Gdk::Color color;
  color.set_rgb(red * 257, green * 257, blue * 257);
  return color;
}

void SizeButton(Gtk::Widget& widget, int width, int height = -1) {
  widget.set_size_request(width, height);
}

// "63,2 MB", "50 MB", "12,5 KB": one decimal, dropped when it is zero, as Italian writes it.
std::string SizeText(std::size_t bytes) {
  const bool megabytes = bytes >= (std::size_t{1} << 20);
  const double value = static_cast<double>(bytes) / (megabytes ? 1048576.0 : 1024.0);
  const long tenths = std::lround(value * 10);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + (megabytes ? " MB" : " KB");
}

}  // namespace

TPattarioF::TPattarioF(const std::string& databasePath)
    : Store(databasePath),
      ZConnection1(Store.ZConnection1),
      ZTable1(Store.ZTable1),
      Datasource1(Store.Datasource1),
      ZTable2(Store.ZTable2),
      Datasource2(Store.Datasource2),
      ToolBar1(RichMemo1, *this, EditorWindow::Main) {
  set_position(Gtk::WIN_POS_CENTER);
  BuildLayout();
  set_default_size(1145, 819 + MenuBar1.size_request().height);
  // The record set goes to the article the window opens on before the controls are bound: bound
  // on the first record, the memos would read its texts, however long, only to be moved on.
  FormCreate();
  for (DataLink* link : std::initializer_list<DataLink*>{&DBEdit1, &DBEdit4, &DBEdit3, &DBEdit2,
                                                         &DBMemo1, &DBMemo2, &DBNavigator1,
                                                         &m_recordLink})
    link->SetDataSource(&Datasource1);
  ConnectHandlers();
  RereadDocumentTitle();
  WarnOfNetworkFolder();
}

// SQLite's locks are unreliable on a network file system: several people on such a file may
// overwrite each other's work.
void TPattarioF::WarnOfNetworkFolder() {
  const std::string network = NetworkFileSystem(ZConnection1.Database());
  if (network.empty()) return;
  NetworkFolderStatus.set_text(std::string("Attenzione: ") + kNetworkFolderWarning + " (" + network + ")");
  NetworkFolderStatus.show();
  std::cout << "Pattario: " << Quoted(ZConnection1.Database()) << ": " << kNetworkFolderWarning << " ("
            << network << ")" << std::endl;
}

TPattarioF::~TPattarioF() {
  m_spellingCheck.disconnect();
  for (DataLink* link : std::initializer_list<DataLink*>{&DBEdit1, &DBEdit4, &DBEdit3, &DBEdit2,
                                                         &DBMemo1, &DBMemo2, &DBNavigator1,
                                                         &m_recordLink})
    link->SetDataSource(nullptr);
}

void TPattarioF::BuildLayout() {
  add(Layout);
  BuildMenus();
  Layout.pack_start(MenuBar1, false, false, 0);

  // Panel1: editing and record buttons, the navigator, the close button at the right end.
  Panel1.set_size_request(-1, 29);
  Panel1.add(Panel1Fit);
  Panel1Fit.add(Panel1Row);
  SizeButton(Button2, 176);
  SizeButton(Button4, 168);
  SizeButton(Button3, 96);
  Button3.set_can_focus(false);  // skipped by the Tab key
  SizeButton(btnRTFtoMemo, 152);
  SizeButton(btnRTFtoMemo1, 152);
  SizeButton(DBNavigator1, 297);
  SpeedButton2Picture.set(Gtk::Stock::QUIT, Gtk::ICON_SIZE_MENU);
  SpeedButton2.add(SpeedButton2Picture);
  SpeedButton2.set_relief(Gtk::RELIEF_NONE);
  SizeButton(SpeedButton2, 28);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&Button2, &Button4, &Button3,
                                                            &btnRTFtoMemo, &btnRTFtoMemo1,
                                                            &DBNavigator1})
    Panel1Row.pack_start(*w, false, false, 0);
  Panel1Row.pack_end(SpeedButton2, false, false, 0);
  Layout.pack_start(Panel1, false, false, 0);

  // ToolBar1: the formatting toolbar, then the print and report buttons.
  ToolBar1.set_size_request(-1, 29);
  ToolBar1.Append(BitBtn1, 130);
  ToolBar1.Append(BitBtn2, 160);
  ToolBar1.Append(BitBtn3, 180);
  ToolBar1.Append(BitBtn4, 130);
  ToolBar1Fit.add(ToolBar1);
  Layout.pack_start(ToolBar1Fit, false, false, 0);

  // Panel6: print-text preparation, light green.
  Panel6.set_size_request(-1, 35);
  Panel6.modify_bg(Gtk::STATE_NORMAL, Rgb(192, 220, 192));
  Panel6Fit.add(Panel6Row);
  Panel6.add(Panel6Fit);
  PropertiesButton.set_tooltip_text("Proprietà del documento: titolo, oggetto, autore, parole chiave");
  SizeButton(Button1, 248);
  SizeButton(Button5, 267);
  SizeButton(Button6, 190);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&Button1, &Button5, &Button6,
                                                            &PublishButton, &PropertiesButton,
                                                            &ReplaceButton, &RenumberButton})
    Panel6Row.pack_start(*w, false, false, 0);
  Layout.pack_start(Panel6, false, false, 0);

  // Panel7: chapter and article, white.
  Panel7.set_size_request(-1, 86);
  Panel7.modify_bg(Gtk::STATE_NORMAL, Rgb(255, 255, 255));
  Panel7.add(Panel7Fit);
  Panel7Fit.add(Panel7Area);
  Panel7Area.put(Label1, 25, 11);
  Panel7Area.put(DBEdit1, 96, 3);
  Panel7Area.put(DBEdit4, 176, 4);
  Panel7Area.put(Label2, 928, 19);
  Panel7Area.put(Label3, 31, 51);
  Panel7Area.put(DBEdit3, 96, 44);
  Panel7Area.put(DBEdit2, 176, 44);
  DBEdit1.set_size_request(60, 27);
  DBEdit4.set_size_request(615, 27);
  DBEdit3.set_size_request(60, 27);
  DBEdit2.set_size_request(615, 27);
  DBEdit4.set_max_length(510);
  DBEdit2.set_max_length(510);
  Layout.pack_start(Panel7, false, false, 0);

  // Panel2 at the bottom; the left bands take the change of height.
  Panel2.set_size_request(-1, 29);
  RecordStatus.set_alignment(0.0, 0.5);
  RecordStatus.set_padding(8, 0);
  SpellStatus.set_alignment(1.0, 0.5);
  SpellStatus.set_padding(8, 0);
  SpellStatus.set_ellipsize(Pango::ELLIPSIZE_END);
  Panel2Row.pack_start(RecordStatus, false, false, 0);
  NetworkFolderStatus.set_padding(8, 0);
  NetworkFolderStatus.modify_fg(Gtk::STATE_NORMAL, Rgb(170, 0, 0));
  NetworkFolderStatus.set_no_show_all(true);
  Panel2Row.pack_start(NetworkFolderStatus, false, false, 0);
  EditingElsewhereStatus.set_padding(8, 0);
  EditingElsewhereStatus.modify_fg(Gtk::STATE_NORMAL, Rgb(170, 0, 0));
  EditingElsewhereStatus.set_no_show_all(true);
  Panel2Row.pack_start(EditingElsewhereStatus, false, false, 0);
  Panel2Row.pack_start(SpellStatus, true, true, 0);
  Panel2.add(Panel2Row);
  Layout.pack_end(Panel2, false, false, 0);
  Layout.pack_start(Middle, true, true, 0);

  // Panel3: the status label, white.
  Panel3.set_size_request(154, -1);
  Panel3.modify_bg(Gtk::STATE_NORMAL, Rgb(255, 255, 255));
  Panel3.add(Panel3Area);
  Panel3Area.put(Label4, 28, 43);
  Middle.pack_start(Panel3, false, false, 0);

  // Panel4: the editor and the two memos, stacked; single border, bevel 2. They share the band's
  // height as their own heights do, when the window is made taller or shorter.
  Panel4.set_size_request(640, -1);
  Panel4.set_shadow_type(Gtk::SHADOW_ETCHED_IN);
  Panel4.add(Panel4Stack);
  RichMemo1.SetDefaultFont(Pango::FontDescription("FreeSans 13px"));
  Panel4Stack.Append(RichMemo1, 234);
  Panel4Stack.Append(DBMemo1, 192);
  Panel4Stack.Append(DBMemo2, 184);
  Middle.pack_start(Panel4, false, false, 0);

  // Panel5 takes the change of width (351 at the initial size).
  Panel5.modify_bg(Gtk::STATE_NORMAL, Rgb(255, 255, 255));
  Middle.pack_start(Panel5, true, true, 0);
  Panel5.add(ArticleOutline);

  show_all_children();
}

bool TPattarioF::OnPanelClick(GdkEventButton*, void (TPattarioF::*handler)()) {
  (this->*handler)();
  return false;
}

void TPattarioF::ConnectHandlers() {
  signal_show().connect(sigc::mem_fun(*this, &TPattarioF::FormShow));
  signal_key_press_event().connect(sigc::mem_fun(*this, &TPattarioF::OnKeyPress), false);
  for (DBEdit* edit : {&DBEdit1, &DBEdit4, &DBEdit3, &DBEdit2})
    edit->signal_changed().connect(sigc::mem_fun(*this, &TPattarioF::UpdateRecordStatus));
  for (DBMemo* memo : {&DBMemo1, &DBMemo2})
    memo->View().get_buffer()->signal_changed().connect(
        sigc::mem_fun(*this, &TPattarioF::UpdateRecordStatus));
  RichMemo1.SignalModifiedChanged().connect(sigc::mem_fun(*this, &TPattarioF::UpdateRecordStatus));
  SpeedButton2.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::SpeedButton2Click));
  Panel1.signal_button_press_event().connect(
      [this](GdkEventButton* e) { return OnPanelClick(e, &TPattarioF::Panel1Click); });
  Panel3.signal_button_press_event().connect(
      [this](GdkEventButton* e) { return OnPanelClick(e, &TPattarioF::Panel3Click); });
  RichMemo1.SignalChanged().connect(sigc::mem_fun(*this, &TPattarioF::RichMemo1Change));
  DBNavigator1.signal_before_action().connect(
      sigc::mem_fun(*this, &TPattarioF::DBNavigator1BeforeAction));
  DBNavigator1.signal_click().connect(sigc::mem_fun(*this, &TPattarioF::DBNavigator1Click));
  btnRTFtoMemo.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::btnRTFtoMemoClick));
  btnRTFtoMemo1.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::btnRTFtoMemo1Click));
  BitBtn4.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::BitBtn4Click));
  Button1.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::Button1Click));
  Button5.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::Button5Click));
  Button6.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::Button6Click));
  PublishButton.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::PublishButtonClick));
  PropertiesButton.signal_clicked().connect(
      sigc::mem_fun(*this, &TPattarioF::PropertiesButtonClick));
  ReplaceButton.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::ShowReplaceDialog));
  RenumberButton.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::ShowRenumberDialog));
  BitBtn1.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::BitBtn1Click));
  BitBtn2.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::BitBtn2Click));
  BitBtn3.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::BitBtn3Click));
  ToolBar1.ToolButton11.signal_clicked().connect(sigc::mem_fun(*this, &TPattarioF::ToolButton11Click));
  Button2.signal_clicked().connect(sigc::mem_fun(ToolBar1, &FormatToolBar::Button2Click));
  Button3.signal_clicked().connect(sigc::mem_fun(ToolBar1, &FormatToolBar::Button3Click));
  Button4.signal_clicked().connect(sigc::mem_fun(ToolBar1, &FormatToolBar::Button4Click));
  ConnectOutline();
  ConnectConflicts();
  // The dictionary loads once the window is up; editing never waits for it.
  m_spellingCheck = Glib::signal_idle().connect(
      [this] {
        if (!SharedSpeller()) SpellStatus.set_text(SpellingUnavailableReason());
        return false;
      },
      G_PRIORITY_LOW);
}

void TPattarioF::FormCreate() {
  // The connection and the record set are already open: the first two steps do nothing.
  if (!ZTable1.Active()) ZTable1.Open();
  ZTable1.Last();
  ToolBar1.LoadFontList();
}

void TPattarioF::FormShow() {
  ToolBar1.LoadFontList();
  ShowInEditor(ZTable1.FieldByName("TestoArti").AsString());
  ToolBar1.LoadSizeList();
}

// Reloads an editor that holds nothing of the user's, with the record as the file holds it now
// (another program may have stored it meanwhile); a modified one is kept (the user came back
// from another program, say, with text to paste). An article left out of the editor stays out
// unless its row changed: its message was given when the record was reached, and closing it
// activates the window again.
void TPattarioF::FormActivate() {
  const bool followed = FollowFile();
  for (DBMemo* memo : {&DBMemo1, &DBMemo2}) memo->ReadAgain();
  if (followed) return;
  if (!RichMemo1.Modified() && !m_editorLeftOut) ShowInEditor(ZTable1.FieldByName("testomemo").AsString());
}

void TPattarioF::SpeedButton2Click() {
  if (ConfirmClose()) hide();
}

bool TPattarioF::on_delete_event(GdkEventAny* event) {
  bool close = false;
  RunInErrorFunnel([&] { close = ConfirmClose(); });
  if (!close) return true;
  return Gtk::Window::on_delete_event(event);
}

bool TPattarioF::HasPendingChanges() {
  if (RichMemo1.Modified() && !m_editorLeftOut) return true;
  if (ZTable1.State() != dsEdit && ZTable1.State() != dsInsert) return false;
  return ZTable1.Modified() || Datasource1.ControlsModified();
}

bool TPattarioF::ConfirmClose() {
  if (HasPendingChanges() && !ConfirmCloseArticle()) return false;
  return ConfirmCloseDocument();
}

bool TPattarioF::ConfirmCloseArticle() {
  const std::string number = DBEdit3.get_text();
  const std::string question = number.empty()
                                   ? "Salvare le modifiche al nuovo articolo?"
                                   : "Salvare le modifiche all'articolo " + number + "?";
  switch (AskYesNoCancel(this, question, Answer::Yes)) {
    case Answer::Cancel:
      return false;
    case Answer::No:
      return true;
    case Answer::Yes:
      break;
  }
  m_conflictReloaded = false;
  try {
    KeepEditorInRecord();
    ZTable1.Post();
  } catch (const CommandCancelled&) {
    return false;
  } catch (const std::exception& e) {
    // Nothing is dropped: the window stays open with the record and the editor as they were.
    ShowDefaultErrorMessage(e.what());
    return false;
  }
  if (m_conflictReloaded) {
    // The user's changes were set aside for the other program's version: the window stays open
    // to show it, and the clipboard that holds them lives on.
    LoadEditor();
    return false;
  }
  RichMemo1.SetModified(false);
  return true;
}

void TPattarioF::LoadEditor() { ShowInEditor(ZTable1.FieldByName("testomemo").AsString()); }

void TPattarioF::ShowInEditor(const std::string& rtf) {
  // Texts the text view cannot take in reasonable time stay out of the editor, untouched: one
  // too large, one of too many paragraphs, runs or characters (decided as it is read, before
  // any layout), or a paragraph of too many changes of format (GTK walks a line's changes from
  // its start for every change, so their cost grows with their square).
  std::string refusal;
  RichText document;
  try {
    if (rtf.size() > m_editorTextLimit) {
      refusal = "\u00e8 troppo grande per l'editor (" + SizeText(rtf.size()) + "; il limite \u00e8 " +
                SizeText(m_editorTextLimit) + ")";
    } else if (!rtf.empty()) {
      BoundedReading reading = ReadRtfWithin(rtf, RichMemo1.DefaultAttributes(), m_editorModelLimits);
      document = std::move(reading.Document);
      std::size_t mostRuns = 0;
      for (const Paragraph& paragraph : document.Paragraphs) mostRuns = std::max(mostRuns, paragraph.Runs.size());
      if (!reading.WithinLimits)
        refusal = "\u00e8 troppo grande per l'editor (" + ExcessNote(reading.Size, m_editorModelLimits) + ")";
      else if (mostRuns > m_editorRunsLimit)
        refusal = "ha un paragrafo con troppi cambi di formato per l'editor (" + std::to_string(mostRuns) +
                  "; il limite \u00e8 " + std::to_string(m_editorRunsLimit) + ")";
    }
    m_editorLeftOut = !refusal.empty();
    // A database that cannot be written takes no typing: nothing typed could be stored.
    RichMemo1.View().set_editable(!m_editorLeftOut && ZTable1.CanModify());
    if (!m_editorLeftOut) {
      if (rtf.empty())
        RichMemo1.Clear();
      else
        RichMemo1.SetRichText(document);
      return;
    }
  } catch (const std::bad_alloc&) {
    document = {};
    refusal = "non entra nella memoria disponibile per l'editor";
    m_editorLeftOut = true;
    RichMemo1.View().set_editable(false);
  }
  RichMemo1.Clear();
  const std::string number = ZTable1.FieldByName("NumArti").AsString();
  ShowErrorBox("L'articolo n. " + (number.empty() ? std::string("?") : number) + " " + refusal +
                   ": il testo resta nel database senza modifiche.",
               this);
}

// Every way of storing (post, Ctrl+S, a move, a walk, the close question's "Sì") comes here
// first. A field whose memo was edited too is the user's to choose: the editor's text goes only
// into the fields the user lets it have, and the memo writes its own text at the post.
void TPattarioF::KeepEditorInRecord() {
  if (!RichMemo1.Modified() || m_editorLeftOut) return;
  bool intoTestoArti = true;
  bool intoTestomemo = true;
  if (ZTable1.State() == dsEdit || ZTable1.State() == dsInsert) {
    intoTestoArti = !DBMemo1.IsModified() || EditorWinsOver("TestoArti");
    intoTestomemo = !DBMemo2.IsModified() || EditorWinsOver("testomemo");
  } else {
    ZTable1.Edit();
  }
  const std::string rtf = RichMemo1.Rtf();
  if (intoTestoArti) ZTable1.FieldByName("TestoArti").SetAsString(rtf);
  if (intoTestomemo) ZTable1.FieldByName("testomemo").SetAsString(rtf);
}

bool TPattarioF::EditorWinsOver(const std::string& fieldName) {
  const Answer answer = AskChoice(
      this,
      "Il testo \u00e8 stato modificato sia nell'editor sia nel campo " + fieldName +
          ": quale conservare?",
      ChoiceLabels{"_Editor", "_Campo"}, Answer::Cancel);
  if (answer == Answer::Cancel) throw CommandCancelled{};
  return answer == Answer::Yes;
}

void TPattarioF::DBNavigator1BeforeAction(TNavigateBtn button) {
  switch (button) {
    case nbEdit:
      if (!RichMemo1.Modified()) LoadEditor();
      break;
    case nbInsert:
      m_numberBeforeInsert.reset();
      if (!ZTable1.IsEmpty()) {
        const NumericReading number = ReadNumeric(ZTable1.FieldByName("NumArti").AsValue());
        if (number.kind == NumericReading::Integer && number.integer >= 0 &&
            number.integer < std::numeric_limits<std::int32_t>::max())
          m_numberBeforeInsert = static_cast<std::int32_t>(number.integer);
      }
      KeepEditorInRecord();
      break;
    case nbPost:
    case nbFirst:
    case nbPrior:
    case nbNext:
    case nbLast:
    case nbRefresh:
      // Posting or leaving the record stores its pending changes: the editor's text goes with
      // them.
      KeepEditorInRecord();
      break;
    default:
      break;
  }
}

void TPattarioF::WalkArticles(const std::function<void()>& walk, const std::function<bool()>& returnToUser) {
  const bool stored = RichMemo1.Modified();
  KeepEditorInRecord();
  auto afterWalk = [&] {
    if (stored && ZTable1.State() == dsBrowse) RichMemo1.SetModified(false);
    ScheduleOutlineCheck();  // a search asked for during the walk waits for this
    if (RichMemo1.Modified()) return;
    try {
      LoadEditor();
    } catch (...) {
      // The walk stopped on an article whose text cannot be read now (the file locked, say):
      // the editor holds no other article's text meanwhile, and takes no typing until the
      // article is read (the next activation or move).
      RichMemo1.Clear();
      RichMemo1.View().set_editable(false);
      throw;
    }
  };
  try {
    // The walk's first move would resolve them as well; resolved here, the bound controls can be
    // held still over the walk (no layout per record) and follow once at its end.
    ZTable1.ResolvePendingChanges();
    const int userRecNo = ZTable1.RecNo();
    ZTable1.DisableControls();
    // Where a progress window runs the events, the controls show the walk a few times a second.
    sigc::connection showWalk = Glib::signal_timeout().connect(
        [this] {
          RunInErrorFunnel([this] { ZTable1.ShowHeldNews(); });
          return true;
        },
        250);
    try {
      walk();
    } catch (...) {
      showWalk.disconnect();
      try {
        ZTable1.EnableControls();
      } catch (...) {
        // The walk's own failure is the one to report.
      }
      throw;
    }
    showWalk.disconnect();
    // A walk the user stopped, or one that only looked, leaves the user where the user was.
    if (returnToUser && returnToUser() && userRecNo > 0 && userRecNo <= ZTable1.RecordCount())
      ZTable1.MoveTo(userRecNo);
    ZTable1.EnableControls();
  } catch (...) {
    afterWalk();
    throw;
  }
  afterWalk();
}

bool TPattarioF::OnKeyPress(GdkEventKey* event) {
  if (OnOutlineKey(event)) return true;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK || (event->keyval != GDK_s && event->keyval != GDK_S))
    return false;
  // Ctrl+S is the navigator's post: it stores what the post stores.
  RunInErrorFunnel([this] {
    if (HasPendingChanges()) DBNavigator1.BtnClick(nbPost);
  });
  return true;
}

void TPattarioF::UpdateRecordStatus() {
  std::string text = ZTable1.IsEmpty() ? std::string("Nessun articolo")
                                       : "Articolo " + std::to_string(ZTable1.RecNo()) + " di " +
                                             std::to_string(ZTable1.RecordCount());
  if (ZTable1.Active() && !ZTable1.CanModify()) text += " \u00b7 sola lettura";
  if (HasPendingChanges()) text += " \u00b7 modifiche non salvate";
  DBNavigator1.SetPendingElsewhere(RichMemo1.Modified() && !m_editorLeftOut);
  if (RecordStatus.get_text() != text) RecordStatus.set_text(text);
  UpdateTitle();
  FollowEditingMark();
}

void TPattarioF::DBNavigator1Click(TNavigateBtn button) {
  switch (button) {
    case nbInsert:
      ShowInEditor("");
      ZTable1.FieldByName("testomemo").SetAsString("-");
      // The new article is proposed the number after the one the user was on ("Rinumera
      // articoli…" then numbers the ones after it).
      if (m_numberBeforeInsert) ZTable1.FieldByName("NumArti").SetAsInteger(*m_numberBeforeInsert + 1);
      break;
    case nbEdit: break;
    case nbDelete:
      // Declined: the article, the editor and the memos stay as they were, changes included.
      if (!DBNavigator1.DeleteDeclined()) LoadEditor();
      break;
    default: LoadEditor(); break;
  }
}

void TPattarioF::btnRTFtoMemoClick() {
  if (m_editorLeftOut) return;  // the editor holds nothing of this article
  ZTable1.Edit();
  ZTable1.FieldByName("testomemo").SetAsString(RichMemo1.Rtf());
  // The editor's text is in the record now: a move posts it as it stands in testomemo.
  RichMemo1.SetModified(false);
}

void TPattarioF::btnRTFtoMemo1Click() { LoadEditor(); }

std::optional<std::string> TPattarioF::RunSaveDialog1() { return RunPlainSaveDialog(*this); }

// The file's place is claimed before the walk: a file that cannot be saved leaves the record
// set where it was.
void TPattarioF::BitBtn4Click() {
  std::optional<std::string> path = RunSaveDialog1();
  if (!path) return;
  std::optional<FileSave> file;
  try {
    file.emplace(*path);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
    return;
  }
  std::ostringstream blocks;
  WalkArticles([&] { WriteRecordFile(ZTable1, blocks); });
  try {
    file->Write(blocks.str());
    file->Commit();
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
}

}  // namespace pattario

namespace pattario {

// "Adatta il testo per le stampe": each stage is written into its memo, then the post stores
// what the memos hold, with any other pending change of the record.
void TPattarioF::Button1Click() {
  Label4.set_text(std::to_string(prep::FirstU232Position(DBMemo2.Text())));
  ZTable1.Edit();
  for (const std::string& stage : prep::AdaptTestoArtiStages(DBMemo1.Text())) DBMemo1.SetText(stage);
  DBMemo2.SetText(prep::AdaptTestomemo(DBMemo2.Text()));
  ZTable1.Post();
}

// "Modifica testo per Fortes": the editor's plain lines into DBMemo1; the record's state is
// left alone, so what becomes of the text depends on the user's next action.
void TPattarioF::Button5Click() {
  if (m_editorLeftOut) return;  // the editor holds nothing of this article
  prep::FortesText plain = prep::PlainTextForFortes(RichMemo1.Lines());
  Label4.set_text(std::to_string(plain.lineCount));
  DBMemo1.SetText(plain.text);
}

}  // namespace pattario
