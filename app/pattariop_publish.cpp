// The main window's publishing commands: "Pubblica PDF/A…" and "Proprietà del documento…".
#include "app/pattariop_publish.h"

#include <chrono>

#include "app/pattariop.h"
#include "platform/gtk/dialogs.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/progresswindow.h"
#include "platform/text/quoted.h"
#include "publish/publication.h"

namespace pattario {

namespace {

const std::vector<FileFormat>& PublishFormats() {
  static const std::vector<FileFormat> formats = {{"Documento PDF/A", ".pdf"},
                                                  {"Formato RichText", ".rtf"}};
  return formats;
}

// A publication that ends within this time shows no progress window.
constexpr std::chrono::milliseconds kQuietTime{400};

}  // namespace

DocumentPropertiesDialog::DocumentPropertiesDialog(Gtk::Window& parent,
                                                   const DocumentProperties& properties,
                                                   const std::string& readOnlyReason)
    : Gtk::Dialog("Propriet\u00e0 del documento", parent, true) {
  set_border_width(8);
  const bool writable = readOnlyReason.empty();
  int row = 0;
  for (auto [label, entry, value] :
       {std::tuple{"Titolo", &TitleEntry, &properties.Title},
        {"Oggetto dell'appalto", &SubjectEntry, &properties.Subject},
        {"Autore (ufficio)", &AuthorEntry, &properties.Author},
        {"Parole chiave (CIG, CUP)", &KeywordsEntry, &properties.Keywords}}) {
    Gtk::Label* caption = Gtk::manage(new Gtk::Label(label, Gtk::ALIGN_LEFT));
    Fields.attach(*caption, 0, 1, row, row + 1, Gtk::FILL, Gtk::FILL, 4, 4);
    entry->set_text(*value);
    entry->set_width_chars(48);
    entry->set_editable(writable);
    Fields.attach(*entry, 1, 2, row, row + 1, Gtk::FILL | Gtk::EXPAND, Gtk::FILL, 4, 4);
    ++row;
  }
  get_vbox()->pack_start(Fields, Gtk::PACK_SHRINK);
  if (!writable) {
    Note.set_text("Le propriet\u00e0 non possono essere salvate: " + readOnlyReason + ".");
    get_vbox()->pack_start(Note, Gtk::PACK_SHRINK);
    add_button("Chiudi", Gtk::RESPONSE_CANCEL);
  } else {
    add_button("Annulla", Gtk::RESPONSE_CANCEL);
    add_button("Salva", Gtk::RESPONSE_OK);
    set_default_response(Gtk::RESPONSE_OK);
  }
  show_all_children();
}

DocumentProperties DocumentPropertiesDialog::Properties() const {
  return {TitleEntry.get_text(), SubjectEntry.get_text(), AuthorEntry.get_text(),
          KeywordsEntry.get_text()};
}

void TPattarioF::PropertiesButtonClick() {
  DocumentPropertiesDialog dialog(*this, ReadDocumentProperties(ZConnection1),
                                  ZConnection1.ReadOnlyReason());
  if (ProgramDialogs().RunModal(dialog) != Gtk::RESPONSE_OK) return;
  dialog.hide();
  WriteDocumentProperties(ZConnection1, dialog.Properties());
  RereadDocumentTitle();
}

// The pending edit is stored by the walk's first move, as for a report; the table goes back to
// the user's article afterwards. The file's place is claimed before the walk (a refused target,
// the database itself among them, costs no work), and a stopped or failed publication leaves
// no file.
void TPattarioF::PublishButtonClick() {
  if (!ConfirmOutput(OutputCommand::Publish)) return;
  const std::optional<SaveChoice> choice =
      RunSaveDialog(this, "Pubblica il documento d'appalto", "capitolato", PublishFormats());
  if (!choice) return;
  const bool pdf = PublishFormats()[choice->Format].Extension == ".pdf";
  PublishOptions options;
  options.Properties = ReadDocumentProperties(ZConnection1);
  ProgressWindow progress("Pubblicazione", this);
  const auto started = std::chrono::steady_clock::now();
  options.OnProgress = [&](int done, int count) {
    if (!progress.get_visible()) {
      if (std::chrono::steady_clock::now() - started < kQuietTime) return true;
      progress.show();
    }
    // The PDF walks the articles twice: first to lay out the pages, then to write them.
    const char* step = !pdf                ? "Scrittura del documento…"
                       : 2 * done <= count ? "Impaginazione degli articoli…"
                                           : "Scrittura del PDF…";
    return progress.Step(done, count, step);
  };
  std::optional<PublishResult> result;
  WalkArticles(
      [&] {
        result = pdf ? PublishPdf(ZConnection1, ZTable1, choice->Path, options)
                     : PublishRtf(ZConnection1, ZTable1, choice->Path, options);
      },
      [] { return true; });
  progress.hide();
  if (!result) return;
  std::string where = "Documento pubblicato in " + Quoted(choice->Path);
  if (pdf) where += " (" + std::to_string(result->Pages) + " pagine)";
  ShowInfoBox(where + ".", this);
}

}  // namespace pattario
