#pragma once
// The toolbar's colour button (`ColorButton1`): a push button showing its colour as a
// swatch of 16 pixels inside a border of 2 pixels. A click opens the toolkit's colour dialog,
// preset to the button's colour; only a confirmed colour different from the shown one is taken,
// and only then is the colour-changed signal emitted.
#include <gtkmm.h>

#include "platform/rtf/richtext.h"

namespace pattario {

// TColor holds 8 bits a channel, red lowest; Gdk::Color 16 bits a channel.
Gdk::Color ToGdkColor(TColor color);
TColor FromGdkColor(const Gdk::Color& color);

class ColorButton : public Gtk::Button {
 public:
  static constexpr int kSwatch = 16;
  static constexpr int kBorder = 2;

  ColorButton();

  TColor ButtonColor() const { return m_color; }
  // Shows the colour; emits nothing. Only a colour confirmed in the dialog emits.
  void SetButtonColor(TColor color);

  // Emitted after the user confirmed, in the dialog, a colour different from the one shown.
  sigc::signal<void>& SignalColorChanged() { return m_colorChanged; }

 protected:
  bool on_expose_event(GdkEventExpose* event) override;

 private:
  void OpenDialog();

  TColor m_color = 0;  // starts black
  sigc::signal<void> m_colorChanged;
};

}  // namespace pattario
