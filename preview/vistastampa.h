#pragma once
// Tstampa: the preview window that assembles the whole document.
#include <gtkmm.h>

namespace pattario {

class Tstampa : public Gtk::Window {
 public:
  Tstampa();
};

extern Tstampa* stampa;

}  // namespace pattario
