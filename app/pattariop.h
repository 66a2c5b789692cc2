#pragma once
// TPattarioF: the main window. Owns the connection, the article record set and its data source.
#include <gtkmm.h>

namespace pattario {

class TPattarioF : public Gtk::Window {
 public:
  // Opens the database at the installation's path; throws when the file or a table is missing.
  TPattarioF();
  ~TPattarioF() override;
};

extern TPattarioF* PattarioF;

}  // namespace pattario
