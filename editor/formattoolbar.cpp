/*
 * Builds the formatting toolbar and turns its buttons, lists and shortcuts into commands on the
 * memo. Character commands go through ApplyToSelection, which reads the attributes at the
 * selection start, changes them and writes them back over the selection; alignment commands go
 * through SetRichAlign. In the main window the path also runs the other way: a click in the memo
 * makes RichMemo1Click show the font, size and colour found there. The flag m_settingBoxes
 * separates the two directions, so that a list changed by the program does not run its command.
 */
#include "editor/formattoolbar.h"

#include <cstdio>
#include <string>

#include "platform/gtk/dialogs.h"
#include "platform/gtk/fontlists.h"

namespace pattario {

namespace {

// All sizes are in pixels. Item heights must stay below the toolbar's inner height for
// on_size_allocate to centre them.
constexpr int kToolBarHeight = 29;
constexpr int kItemHeight = 22;
constexpr int kButtonWidth = 23;
constexpr int kSeparatorWidth = 10;
constexpr int kDividerWidth = 5;
constexpr int kFontBoxWidth = 151;
constexpr int kSizeBoxWidth = 52;

// The font dialog's title, as the program has always shown it.
constexpr const char* kFontDialogTitle = "Select a font";

// ImageList1: the toolbar's pictures by index. Only these indices are used.
Gtk::StockID Picture(int index) {
  // The indices come from the constructor's initializer list. An index without a case here shows
  // GTK's missing-image icon instead of failing.
  switch (index) {
    case 6:
      return Gtk::Stock::PRINT;
    case 7:
      return Gtk::Stock::JUSTIFY_CENTER;
    case 8:
      return Gtk::Stock::JUSTIFY_LEFT;
    case 9:
      return Gtk::Stock::JUSTIFY_RIGHT;
    case 10:
      return Gtk::Stock::BOLD;
    case 11:
      return Gtk::Stock::ITALIC;
    case 13:
      return Gtk::Stock::UNDERLINE;
    case 26:
      return Gtk::Stock::JUSTIFY_FILL;
    default:
      return Gtk::Stock::MISSING_IMAGE;
  }
}

// The two lists draw their own text in "Sans" at 12 pixels, in the box and in its drop-down.
void UseListFont(Gtk::ComboBoxText& box) {
  Pango::FontDescription font;
  font.set_family("Sans");
  // An absolute size is given in Pango units, 1024 to the pixel, and does not vary with the screen
  // resolution as a point size would.
  font.set_absolute_size(12 * PANGO_SCALE);
  for (Gtk::CellRenderer* cell : box.get_cells()) {
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) text->property_font_desc() = font;
  }
}

}  // namespace

// Keeps references to memo and owner and connects to the signals of both. The size list is still
// empty when this returns; OwnerShown fills it.
FormatToolBar::FormatToolBar(RichMemo& memo, Gtk::Window& owner, EditorWindow window)
    : ToolButton1(Picture(10)),
      ToolButton2(Picture(11)),
      ToolButton3(Picture(13)),
      ToolButton6(Picture(8)),
      ToolButton8(Picture(7)),
      ToolButton9(Picture(9)),
      ToolButton29(Picture(26)),
      ToolButton11(Picture(6)),
      FontDialog1(kFontDialogTitle),
      m_memo(memo),
      m_owner(owner) {
  set_toolbar_style(Gtk::TOOLBAR_ICONS);
  set_icon_size(Gtk::ICON_SIZE_MENU);
  set_show_arrow(false);
  set_size_request(-1, kToolBarHeight);

  struct ListItem {
    Gtk::ComboBoxText& list;
    Gtk::ToolItem& holder;
    int width;
    const char* hint;
    void (FormatToolBar::*command)();
  };
  struct ButtonItem {
    Gtk::ToolButton& button;
    const char* hint;
    void (FormatToolBar::*command)();  // nullptr: no action of its own
  };
  auto addList = [this](const ListItem& item) {
    item.list.set_size_request(item.width, kItemHeight);
    item.list.set_tooltip_text(item.hint);
    // Clicking a list leaves the keyboard focus where it was, so typing can go on in the memo.
    item.list.set_focus_on_click(false);
    UseListFont(item.list);
    // The command is copied into the handler because item is a temporary that is gone once addList
    // returns. Testing the flag at each change keeps refills and caret feedback from formatting
    // the text.
    item.list.signal_changed().connect([this, command = item.command] {
      if (!m_settingBoxes) (this->*command)();
    });
    // The height is requested on the holder as well as on the list, since on_size_allocate looks
    // only at the tool item's own request.
    item.holder.set_size_request(-1, kItemHeight);
    item.holder.add(item.list);
    append(item.holder);
  };
  auto addButton = [this](const ButtonItem& item) {
    item.button.set_size_request(kButtonWidth, kItemHeight);
    item.button.set_tooltip_text(item.hint);
    if (item.command) item.button.signal_clicked().connect(sigc::mem_fun(*this, item.command));
    append(item.button);
  };
  auto addSpace = [this](Gtk::SeparatorToolItem& separator, int width, bool line) {
    // Without a line the separator is just a blank gap. Its height stays unset, so
    // on_size_allocate leaves it at full height.
    separator.set_draw(line);
    separator.set_size_request(width, -1);
    append(separator);
  };

  // Each call appends at the end, so the order of these calls is the order on screen.
  addList({CBFont, m_fontItem, kFontBoxWidth, "Fonte", &FormatToolBar::CBFontChange});
  addSpace(ToolButton27, kSeparatorWidth, false);
  addList({CBSize, m_sizeItem, kSizeBoxWidth, "Tamanho da Fonte", &FormatToolBar::CBSizeChange});
  addSpace(ToolButton4, kDividerWidth, true);
  addButton({ToolButton1, "Grassetto (Ctrl+B)", &FormatToolBar::ToolButton1Click});
  addSpace(ToolButton5, kSeparatorWidth, false);
  addButton({ToolButton2, "Italico (Ctrl+I)", &FormatToolBar::ToolButton2Click});
  addButton({ToolButton3, "Sottoliniato (Ctrl+U)", &FormatToolBar::ToolButton3Click});

  ColorButton1.set_size_request(kButtonWidth, kItemHeight);
  ColorButton1.set_tooltip_text("Colore");
  if (window == EditorWindow::Main) {
    // Before the button's own handler, which opens the colour dialog.
    ColorButton1.signal_clicked().connect(sigc::mem_fun(*this, &FormatToolBar::ColorButton1Click),
                                          false);
  }
  ColorButton1.SignalColorChanged().connect(
      sigc::mem_fun(*this, &FormatToolBar::ColorButton1ColorChanged));
  m_colorItem.set_size_request(-1, kItemHeight);
  m_colorItem.add(ColorButton1);
  append(m_colorItem);

  addSpace(ToolButton20, kSeparatorWidth, false);
  addButton({ToolButton6, "Alliniato a sinistra", &FormatToolBar::ToolButton6Click});
  addButton({ToolButton8, "Centrato", &FormatToolBar::ToolButton8Click});
  addButton({ToolButton9, "Alliniato a destra", &FormatToolBar::ToolButton9Click});
  addButton({ToolButton29, "Giustificato", &FormatToolBar::ToolButton29Click});
  addSpace(ToolButton10, kSeparatorWidth, false);
  addButton({ToolButton11, "Stampa", nullptr});

  FontDialog1.set_transient_for(owner);
  FontDialog1.set_modal(true);
  // Gives Button3Click a font to start from before the dialog has ever been confirmed.
  m_fontDialogFont = FontDialog1.get_font_name();

  if (window == EditorWindow::Main) {
    m_memo.SignalClick().connect(sigc::mem_fun(*this, &FormatToolBar::RichMemo1Click));
  }
  // Before the window's own show handler maps it, so the lists are ready when it appears.
  owner.signal_show().connect(sigc::mem_fun(*this, &FormatToolBar::OwnerShown), false);
  // Before the focused control sees the key.
  owner.signal_key_press_event().connect(sigc::mem_fun(*this, &FormatToolBar::OnOwnerKeyPress),
                                         false);
  LoadFontList();
}

bool FormatToolBar::OnOwnerKeyPress(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, which would otherwise defeat the comparison. The match
  // is exact, so Ctrl+Shift+B is not taken here.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return false;
  // With Caps Lock on the key arrives as a capital, hence the lowering. Returning true stops the
  // key from reaching the focused control; false lets it through.
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_b: ToolButton1Click(); return true;
    case GDK_i: ToolButton2Click(); return true;
    case GDK_u: ToolButton3Click(); return true;
    default: return false;
  }
}

void FormatToolBar::OwnerShown() {
  LoadFontList();
  LoadSizeList();
}

// GtkToolbar makes every item as high as its inside (25 pixels in a toolbar of 29); the items
// of a fixed height (the tool buttons, the lists and the colour button: 22) are centred in it.
void FormatToolBar::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class must place the items first, because the loop only adjusts the areas it
  // assigned.
  Gtk::Toolbar::on_size_allocate(allocation);
  for (int index = 0; index < get_n_items(); ++index) {
    Gtk::ToolItem* item = get_nth_item(index);
    int width = 0;
    int height = 0;
    item->get_size_request(width, height);
    Gtk::Allocation area = item->get_allocation();
    // Items with no requested height report -1 and keep the full height, as do those that already
    // fit.
    if (height <= 0 || height >= area.get_height()) continue;
    // With 25 pixels available and 22 requested, (25 - 22) / 2 gives 1: one pixel above the item
    // and two below.
    area.set_y(area.get_y() + (area.get_height() - height) / 2);
    area.set_height(height);
    item->size_allocate(area);
  }
}

Gtk::ToolItem& FormatToolBar::Wrap(Gtk::Widget& widget, int width) {
  // A managed item belongs to the toolbar once inserted and is destroyed with it. Only the item is
  // shown here; showing the widget is left to its owner.
  Gtk::ToolItem* item = Gtk::manage(new Gtk::ToolItem);
  if (width > 0) widget.set_size_request(width, -1);
  item->add(widget);
  item->show();
  return *item;
}

void FormatToolBar::InsertAfterSizeBox(Gtk::Widget& widget, int width) {
  // The index is looked up at each call. The size box is item 2, so the widget becomes item 3,
  // ahead of anything inserted this way earlier.
  insert(Wrap(widget, width), get_item_index(m_sizeItem) + 1);
}

void FormatToolBar::Append(Gtk::Widget& widget, int width) { insert(Wrap(widget, width), -1); }

namespace {

// Marks the changes of the boxes that the program makes, which run no command.
class SettingBoxes {
 public:
  // The earlier value is restored rather than false, so guards can nest: when ShowText returns
  // inside LoadFontList, the flag stays true until the loader ends.
  explicit SettingBoxes(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
  ~SettingBoxes() { m_flag = m_before; }
  SettingBoxes(const SettingBoxes&) = delete;
  SettingBoxes& operator=(const SettingBoxes&) = delete;

 private:
  bool& m_flag;
  bool m_before;
};

}  // namespace

// Entries are compared exactly, and the first equal one wins. Without a match the box goes blank
// instead of keeping an outdated value.
void FormatToolBar::ShowText(Gtk::ComboBoxText& box, const Glib::ustring& text) {
  SettingBoxes setting(m_settingBoxes);
  Glib::RefPtr<Gtk::TreeModel> model = box.get_model();
  for (const Gtk::TreeModel::Row& row : model->children()) {
    Glib::ustring entry;
    row.get_value(0, entry);
    if (entry == text) {
      box.set_active(row);
      return;
    }
  }
  box.set_active(-1);
}

void FormatToolBar::LoadFontList() {
  SettingBoxes setting(m_settingBoxes);
  // Must be read before remove_all, which clears the active entry along with the list.
  Glib::ustring shown = CBFont.get_active_text();
  CBFont.remove_all();
  for (const Glib::ustring& name : FontFamilyNames(get_pango_context())) CBFont.append(name);
  ShowText(CBFont, shown);
}

void FormatToolBar::LoadSizeList() {
  SettingBoxes setting(m_settingBoxes);
  Glib::ustring shown = CBSize.get_active_text();
  CBSize.remove_all();
  for (const Glib::ustring& size : FontSizeTexts()) CBSize.append(size);
  ShowText(CBSize, shown);
}

// The record written back is complete, not just the changed field. If the first character is 12
// points and the rest 20, picking a colour also makes the whole selection 12 points.
void FormatToolBar::ApplyToSelection(const std::function<void(TFontParams&)>& change) {
  TFontParams params;
  m_memo.GetTextAttributes(m_memo.SelStart(), params);
  change(params);
  m_memo.SetTextAttributes(m_memo.SelStart(), m_memo.SelLength(), params);
}

void FormatToolBar::ToolButton1Click() {
  ApplyToSelection([](TFontParams& params) {
    params.Style = params.Style == fsBold ? TFontStyles(0) : TFontStyles(fsBold);
  });
}

void FormatToolBar::ToolButton2Click() {
  ApplyToSelection([](TFontParams& params) { params.Style = fsItalic; });
}

void FormatToolBar::ToolButton3Click() {
  ApplyToSelection([](TFontParams& params) { params.Style = fsUnderline; });
}

void FormatToolBar::CBFontChange() {
  ApplyToSelection([this](TFontParams& params) { params.Name = CBFont.get_active_text().raw(); });
}

void FormatToolBar::CBSizeChange() {
  // std::stoi throws on empty text. Clearing the list or choosing no entry produces just that, so
  // such changes must be made under SettingBoxes.
  ApplyToSelection(
      [this](TFontParams& params) { params.Size = std::stoi(CBSize.get_active_text().raw()); });
}

void FormatToolBar::ColorButton1ColorChanged() {
  ApplyToSelection([this](TFontParams& params) { params.Color = ColorButton1.ButtonColor(); });
}

void FormatToolBar::ColorButton1Click() {}

// Reads the same position as ApplyToSelection, so the boxes show the values the next character
// command starts from.
void FormatToolBar::RichMemo1Click() {
  TFontParams params;
  m_memo.GetTextAttributes(m_memo.SelStart(), params);
  ShowText(CBFont, params.Name.str());
  ShowText(CBSize, std::to_string(params.Size));
  // This update of the colour button deliberately does not run the colour command: SetButtonColor
  // emits nothing, so a click in the editor never rewrites the text; the button only shows the
  // colour read.
  ColorButton1.SetButtonColor(params.Color);
}

void FormatToolBar::SetRichAlign(TParaAlignment alignment) {
  m_memo.SetParaAlignment(m_memo.SelStart(), m_memo.SelLength(), alignment);
}

void FormatToolBar::ToolButton6Click() { SetRichAlign(paLeft); }
void FormatToolBar::ToolButton8Click() { SetRichAlign(paCenter); }
void FormatToolBar::ToolButton9Click() { SetRichAlign(paRight); }
void FormatToolBar::ToolButton29Click() { SetRichAlign(paJustify); }

void FormatToolBar::Button4Click() { m_memo.SelectAll(); }

void FormatToolBar::Button2Click() {
  int start = 0;
  int length = 0;
  // Looks up the paragraph at the end of the selection: with start 10 and length 5 it asks for
  // position 15, so a selection over several paragraphs shrinks to the one holding its end.
  m_memo.GetParaRange(m_memo.SelStart() + m_memo.SelLength(), start, length);
  char title[64];
  // Two integers of at most 11 characters plus 14 of fixed text need 37 bytes with the terminator,
  // within the 64.
  std::snprintf(title, sizeof title, " start: %d, len %d", start, length);
  m_owner.set_title(title);
  m_memo.SetSelStart(start);
  m_memo.SetSelLength(length);
}

void FormatToolBar::Button3Click() {
  // The dialog starts from the font it last returned, also after a cancelled use.
  FontDialog1.set_font_name(m_fontDialogFont);
  int response = ProgramDialogs().RunModal(FontDialog1);
  // Hidden before the response is tested, so cancelling closes the dialog too. The dialog is a
  // member and is reused at the next call.
  FontDialog1.hide();
  if (response != Gtk::RESPONSE_OK) return;
  // Stored only after OK; a cancelled choice is dropped when the next call sets the font name
  // again.
  m_fontDialogFont = FontDialog1.get_font_name();
  // GTK's font dialog offers no colour: the font's colour is the default text colour, black.
  m_memo.SetTextAttributes(m_memo.SelStart(), m_memo.SelLength(),
                           Pango::FontDescription(m_fontDialogFont), 0);
}

}  // namespace pattario
