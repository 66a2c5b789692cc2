#pragma once
// The dialog "Proprietà del documento" of the main window's publishing command: title,
// subject, author and keywords of the published document. Over a database that cannot be
// written it shows them read-only and says why.
#include <gtkmm.h>

#include <string>

#include "publish/properties.h"

namespace pattario {

class DocumentPropertiesDialog : public Gtk::Dialog {
 public:
  // readOnlyReason: empty when the properties may be saved.
  DocumentPropertiesDialog(Gtk::Window& parent, const DocumentProperties& properties,
                           const std::string& readOnlyReason);

  DocumentProperties Properties() const;

  Gtk::Table Fields{4, 2};
  Gtk::Entry TitleEntry;
  Gtk::Entry SubjectEntry;
  Gtk::Entry AuthorEntry;
  Gtk::Entry KeywordsEntry;
  Gtk::Label Note;
};

}  // namespace pattario
