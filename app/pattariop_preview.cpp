// The main window's command that shows the preview window.
#include <stdexcept>

#include "app/pattariop.h"
#include "preview/vistastampa.h"

namespace pattario {

// "Stampa Tutti i records": shows the preview beside this window, or raises it. Its
// activation then assembles the document, after the check before output.
void TPattarioF::Button6Click() {
  if (!stampa) throw std::logic_error("The preview window has not been created.");
  if (!ConfirmOutput(OutputCommand::Assembly)) return;
  stampa->present();
}

// The preview's touch-ups are work the database cannot rebuild.
bool TPattarioF::ConfirmCloseDocument() { return !stampa || stampa->ConfirmClose(); }

}  // namespace pattario
