#pragma once
// ToolBar1, the formatting toolbar of both editor windows, and the character, alignment and
// selection commands of those windows.
//
// The components are public members named as the windows name them; the commands are member
// functions named as the windows' handlers. The toolbar connects its own items; the owning
// window connects its own buttons (Button2, Button3 and Button4 of the main window,
// Button4 of the preview window) to Button2Click, Button3Click and Button4Click, places its own
// widgets with InsertAfterSizeBox and Append, and connects ToolButton11 to its print command.
#include <gtkmm.h>

#include <functional>

#include "platform/gtk/colorbutton.h"
#include "platform/gtk/richmemo.h"
#include "platform/rtf/richtext.h"

namespace pattario {

// What differs between the two editor windows and lives in the toolbar:
// only the main window gives caret feedback and has a click handler on the colour button.
enum class EditorWindow { Main, Preview };

class FormatToolBar : public Gtk::Toolbar {
 public:
  // memo and owner must outlive the toolbar: declare them before it in the window. Creating
  // the toolbar loads the font list (the windows' FormCreate step); every time owner is shown
  // the font list is loaded again and the size list rebuilt (their FormShow steps).
  FormatToolBar(RichMemo& memo, Gtk::Window& owner, EditorWindow window);

  FormatToolBar(const FormatToolBar&) = delete;
  FormatToolBar& operator=(const FormatToolBar&) = delete;

  // Items, left to right.
  Gtk::ComboBoxText CBFont;
  Gtk::SeparatorToolItem ToolButton27;
  Gtk::ComboBoxText CBSize;
  Gtk::SeparatorToolItem ToolButton4;
  Gtk::ToolButton ToolButton1;
  Gtk::SeparatorToolItem ToolButton5;
  Gtk::ToolButton ToolButton2;
  Gtk::ToolButton ToolButton3;
  ColorButton ColorButton1;
  Gtk::SeparatorToolItem ToolButton20;
  Gtk::ToolButton ToolButton6;
  Gtk::ToolButton ToolButton8;
  Gtk::ToolButton ToolButton9;
  Gtk::ToolButton ToolButton29;
  Gtk::SeparatorToolItem ToolButton10;
  Gtk::ToolButton ToolButton11;  // no action here: the main window connects its print command

  // The main window's font dialog; keeps the font it last returned.
  Gtk::FontSelectionDialog FontDialog1;

  // Places a widget of the owning window inside the toolbar, width pixels wide (0: its own
  // width): right after CBSize (the preview window's Button4), or at the end (BitBtn1..4).
  void InsertAfterSizeBox(Gtk::Widget& widget, int width);
  void Append(Gtk::Widget& widget, int width);


  // The lists: the font list replaced by the installed families; the size list
  // emptied and filled with the sixteen sizes. Each box keeps showing the entry equal to what
  // it showed before, if there is one.
  void LoadFontList();
  void LoadSizeList();

  // Character commands.
  void ToolButton1Click();  // bold
  void ToolButton2Click();  // italic
  void ToolButton3Click();  // underline
  void CBFontChange();
  void CBSizeChange();
  void ColorButton1ColorChanged();
  void ColorButton1Click();  // main window only; does nothing of its own
  void RichMemo1Click();     // caret feedback, main window only

  // Alignment and selection commands.
  void SetRichAlign(TParaAlignment alignment);
  void ToolButton6Click();   // paLeft
  void ToolButton8Click();   // paCenter
  void ToolButton9Click();   // paRight
  void ToolButton29Click();  // paJustify
  void Button4Click();       // select all
  void Button2Click();       // select paragraph (main window)
  void Button3Click();       // font dialog (main window)

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  // Runs a character command: the first selected character's record, changed, over the
  // selection.
  void ApplyToSelection(const std::function<void(TFontParams&)>& change);
  // Shows the entry equal to text, or none; never runs the box's command.
  void ShowText(Gtk::ComboBoxText& box, const Glib::ustring& text);
  Gtk::ToolItem& Wrap(Gtk::Widget& widget, int width);
  void OwnerShown();
  // Ctrl+B, Ctrl+I and Ctrl+U run the bold, italic and underline commands.
  bool OnOwnerKeyPress(GdkEventKey* event);

  RichMemo& m_memo;
  Gtk::Window& m_owner;
  Gtk::ToolItem m_fontItem;
  Gtk::ToolItem m_sizeItem;
  Gtk::ToolItem m_colorItem;
  bool m_settingBoxes = false;  // the program, not the user, is changing a box
  Glib::ustring m_fontDialogFont;  // what FontDialog1 last returned, or its first font
};

}  // namespace pattario
