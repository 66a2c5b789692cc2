// The "Capitolato" commands: new tender files, another file, the recent ones, a copy.
#include <filesystem>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "platform/gtk/question.h"
#include "platform/gtk/tenderchooser.h"
#include "publish/properties.h"
#include "store/recenttenders.h"
#include "store/tenderfile.h"

namespace pattario {

// The title names the document by its own title where its properties give one.
void TPattarioF::RereadDocumentTitle() {
  try {
    m_documentTitle = ReadDocumentProperties(ZConnection1).Title;
  } catch (const std::exception&) {
    m_documentTitle.clear();  // an unreadable table: the file's name serves
  }
  UpdateTitle();
}

// The title is set on the window only when it differs from the last one, so this can be called
// after every change. A document titled "Scuola" with pending edits gives "Pattario — Scuola *";
// without a title of its own, the tender's short name takes that place.
void TPattarioF::UpdateTitle() {
  std::string title = "Pattario \u2014 " + (m_documentTitle.empty()
                                                 ? TenderShortName(TenderPath())
                                                 : m_documentTitle);
  if (HasPendingChanges()) title += " *";
  if (title != m_title) {
    m_title = title;
    set_title(title);
  }
}

// The opener comes from Tenders::Adopt; a window without one reports that and answers false. After
// a switch this window is already hidden and is destroyed from an idle call, so a caller should do
// little more than return.
bool TPattarioF::OpenTender(const std::string& path) {
  if (!m_openTender) {
    ShowErrorBox("Questa finestra non pu\u00f2 aprire altri capitolati.", this);
    return false;
  }
  return m_openTender(path);
}

// An empty result means either that the user cancelled or that a failure was already shown, so
// callers add no message. `image` is called only once a usable path is chosen, and inside the try,
// so an error while building the image is reported like one while saving it.
std::optional<std::string> TPattarioF::WriteNewTender(const std::string& title,
                                                      const std::function<std::string()>& image) {
  std::optional<std::string> path = ChooseTenderToWrite(this, title, TenderPath());
  if (!path) return std::nullopt;
  std::error_code error;
  // Compares the files themselves, not their spelling, so a link or a relative path to the open
  // tender is refused too. A name that does not exist yet yields false and passes.
  if (std::filesystem::equivalent(*path, TenderPath(), error)) {
    ShowErrorBox("Il file \u00ab" + *path + "\u00bb \u00e8 il capitolato aperto: scegliere un altro nome.", this);
    return std::nullopt;
  }
  try {
    SaveTenderImage(*path, image());
  } catch (const std::exception& e) {
    ShowErrorBox(e.what(), this);
    return std::nullopt;
  }
  return path;
}

void TPattarioF::NewTenderClick() {
  const std::size_t kind = AskAmong(this, "Nuovo capitolato:",
                                    {"_Vuoto", "_Copia di questo capitolato", "Copia di un _altro file\u2026", "_Annulla"},
                                    0, 3);
  std::function<std::string()> image;
  switch (kind) {
    case 0: image = [] { return NewTenderImage(NewTenderContent::Empty); }; break;
    case 1:
      // The copy holds what is stored: pending changes are stored first, or left pending.
      if (HasPendingChanges() && !ConfirmCloseArticle()) return;
      image = [this] { return TenderImage(ZConnection1); };
      break;
    case 2: {
      std::optional<std::string> source = ChooseTenderToOpen(this, "Copia di un capitolato", TenderPath());
      if (!source) return;
      // Captured by value: `source` ends with this case, before WriteNewTender calls the function.
      image = [source] { return TenderImageOf(*source); };
      break;
    }
    default: return;
  }
  // The file is written before the switch is tried, so it stays on disk even if the user then
  // declines to leave this tender.
  if (std::optional<std::string> path = WriteNewTender("Nuovo capitolato", image)) OpenTender(*path);
}

void TPattarioF::OpenTenderClick() {
  if (std::optional<std::string> path = ChooseTenderToOpen(this, "Apri un capitolato", TenderPath()))
    OpenTender(*path);
}

void TPattarioF::OpenRecentTender(const std::string& path) { OpenTender(path); }

// Unlike the copy made by NewTenderClick, this one is not opened: the window stays on its own
// tender.
void TPattarioF::CopyTenderClick() {
  if (HasPendingChanges() && !ConfirmCloseArticle()) return;
  if (std::optional<std::string> path =
          WriteNewTender("Salva una copia del capitolato", [this] { return TenderImage(ZConnection1); }))
    ShowInfoBox("Copia del capitolato salvata in \u00ab" + *path + "\u00bb.", this);
}

}  // namespace pattario
