#include "app/pattariop.h"

namespace pattario {

TPattarioF* PattarioF = nullptr;

TPattarioF::TPattarioF() {
  set_title("Pattario");
  set_default_size(1145, 819);
  set_position(Gtk::WIN_POS_CENTER);
}

TPattarioF::~TPattarioF() = default;

}  // namespace pattario
