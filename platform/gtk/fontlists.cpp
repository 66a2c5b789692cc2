/*
 * Supplies the toolbar's two lists, sorting the toolkit's family names and computing the sizes.
 */
#include "platform/gtk/fontlists.h"

#include <algorithm>
#include <string>

namespace pattario {

std::vector<Glib::ustring> FontFamilyNames(const Glib::RefPtr<Pango::Context>& context) {
  std::vector<Glib::ustring> names;
  for (const Glib::RefPtr<Pango::FontFamily>& family : context->list_families()) {
    names.push_back(family->get_name());
  }
  std::sort(names.begin(), names.end(), [](const Glib::ustring& a, const Glib::ustring& b) {
    int byCase = a.casefold().compare(b.casefold());
    // std::sort may reorder equal elements, so names that differ in case alone need this second
    // comparison to keep one order.
    return byCase != 0 ? byCase < 0 : a.raw() < b.raw();
  });
  return names;
}

std::vector<Glib::ustring> FontSizeTexts() {
  std::vector<Glib::ustring> sizes;
  int size = 7;
  int step = 1;
  for (int counter = 0; counter <= 15; ++counter) {
    switch (counter) {
      case 5:
        step = 2;
        break;
      case 13:
        step = 8;
        break;
      case 14:
        step = 12;
        break;
      case 15:
        step = 24;
        break;
      default:
        break;
    }
    // The step is added before the size is stored: counter 4 gives 12, counter 5 adds 2 for 14,
    // and 13 adds 8 to 28 for 36.
    size += step;
    sizes.push_back(std::to_string(size));
  }
  return sizes;
}

}  // namespace pattario
