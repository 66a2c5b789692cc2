/*
 * Converts colours between the two formats, and draws and edits the button's colour. The dialog is
 * preset from m_color and the expose handler paints it; a confirmed change is stored before the
 * signal goes out, so handlers already read the new colour.
 */
#include "platform/gtk/colorbutton.h"

#include "platform/gtk/dialogs.h"

namespace pattario {

namespace {

// The colour dialog's title, as the program has always shown it.
constexpr const char* kDialogTitle = "Select color";

}  // namespace

Gdk::Color ToGdkColor(TColor color) {
  Gdk::Color result;
  // Times 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. The
  // shift by 8 in FromGdkColor then returns the same byte, so an untouched colour compares equal
  // in OpenDialog.
  result.set_rgb((color & 0xFF) * 257, ((color >> 8) & 0xFF) * 257, ((color >> 16) & 0xFF) * 257);
  return result;
}

TColor FromGdkColor(const Gdk::Color& color) {
  return TColor(color.get_red() >> 8) | TColor(color.get_green() >> 8) << 8 |
         TColor(color.get_blue() >> 8) << 16;
}

ColorButton::ColorButton() {
  set_focus_on_click(false);
  // Connected after: a handler the owner connects before it (ColorButton1Click) runs first,
  // then the button opens its dialog by itself.
  signal_clicked().connect(sigc::mem_fun(*this, &ColorButton::OpenDialog), true);
}

void ColorButton::SetButtonColor(TColor color) {
  m_color = color;
  queue_draw();
}

void ColorButton::OpenDialog() {
  Gtk::ColorSelectionDialog dialog(kDialogTitle);
  if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    dialog.set_transient_for(*toplevel);
  }
  dialog.set_modal(true);
  Gtk::ColorSelection* selection = dialog.get_color_selection();
  selection->set_previous_color(ToGdkColor(m_color));
  selection->set_current_color(ToGdkColor(m_color));
  int response = ProgramDialogs().RunModal(dialog);
  TColor chosen = FromGdkColor(selection->get_current_color());
  dialog.hide();
  if (response != Gtk::RESPONSE_OK || chosen == m_color) return;
  SetButtonColor(chosen);
  m_colorChanged.emit();
}

bool ColorButton::on_expose_event(GdkEventExpose* event) {
  // The base class draws first, or it would paint over the swatch.
  bool handled = Gtk::Button::on_expose_event(event);
  Glib::RefPtr<Gdk::Window> window = get_window();
  if (!window) return handled;
  Gtk::Allocation area = get_allocation();
  const int outer = kSwatch + 2 * kBorder;
  // The button draws in its parent's window, so the allocation's origin is added. The square is 16
  // + 2 * 2 = 20 pixels; in a width of 31 it starts 5 pixels in.
  const double left = area.get_x() + (area.get_width() - outer) / 2;
  const double top = area.get_y() + (area.get_height() - outer) / 2;
  Cairo::RefPtr<Cairo::Context> cr = window->create_cairo_context();
  cr->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
  cr->clip();
  Gdk::Cairo::set_source_color(cr, get_style()->get_dark(get_state()));
  cr->rectangle(left, top, outer, outer);
  cr->fill();
  Gdk::Cairo::set_source_color(cr, ToGdkColor(m_color));
  // Covers all but a 2-pixel rim of the dark square, which remains as the border.
  cr->rectangle(left + kBorder, top + kBorder, kSwatch, kSwatch);
  cr->fill();
  return handled;
}

}  // namespace pattario
