#pragma once
// The entries of the toolbar's two lists: the installed font families and the sizes.
#include <gtkmm.h>

#include <vector>

namespace pattario {

// The font family names the toolkit reports for the context, in alphabetical order ignoring
// case (ties keep a fixed order: byte order of the names).
std::vector<Glib::ustring> FontFamilyNames(const Glib::RefPtr<Pango::Context>& context);

// The sixteen sizes as decimal texts, from a counter running 0 to 15 whose step grows:
// "8" ... "12", "14" ... "28", "36", "48", "72".
std::vector<Glib::ustring> FontSizeTexts();

}  // namespace pattario
