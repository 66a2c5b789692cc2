// The formatting toolbar and the selection commands on a real RichMemo, in a
// test window holding only the toolbar and the editor. The colour and font dialogs are
// answered by scripted stand-ins that set the real dialog's choice and return its response.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <string>
#include <vector>

#include "platform/gtk/fontlists.h"
#include "editor/formattoolbar.h"
#include "platform/gtk/richmemo.h"
#include "tests/support/cases.h"
#include "tests/support/gui.h"
#include "tests/support/scripteddialogs.h"

namespace pattario {
namespace {

using testing::RunPendingEvents;

// The lowest byte is red and the highest blue, the reverse of the usual web notation.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;

const TFontParams kPlain10{.Name = "FreeSans", .Size = 10};
const TFontParams kBold14{.Name = "FreeSerif", .Size = 14, .Style = fsBold};
const TFontParams kBoldItalic12{
    .Name = "FreeSans", .Size = 12, .Color = kBlue, .Style = fsBold | fsItalic};
const TFontParams kItalic11{.Name = "FreeMono", .Size = 11, .Style = fsItalic};
const TFontParams kUnderline9{.Name = "FreeSans", .Size = 9, .Style = fsUnderline};
// Sets strike-out, text colour, background and superscript together, so a command that loses a
// field it should leave alone is found out.
const TFontParams kMarked{.Name = "FreeSerif",
                          .Size = 12,
                          .Color = kGreen,
                          .Style = fsStrikeOut,
                          .HasBkClr = true,
                          .VScriptPos = TVScriptPos::vpSuperScript,
                          .BkColor = 0x00FFFF};

// Replaces the whole set of styles and adds nothing to it: With(kBoldItalic12, fsBold) is bold
// only, and With(kBold14, 0) has no style left.
TFontParams With(TFontParams params, TFontStyles style) {
  params.Style = style;
  return params;
}
TFontParams WithName(TFontParams params, const std::string& name) {
  params.Name = name;
  return params;
}
TFontParams WithSize(TFontParams params, int size) {
  params.Size = size;
  return params;
}
TFontParams WithColor(TFontParams params, TColor color) {
  params.Color = color;
  return params;
}

// A document of paragraphs, each of runs; breaks take their paragraph's last record.
RichText Document(const std::vector<std::vector<TextRun>>& paragraphs,
                  const TFontParams& tailFont) {
  // Needs at least one paragraph, because the last one is written to after the loop.
  RichText document;
  for (const std::vector<TextRun>& runs : paragraphs) {
    Paragraph paragraph;
    paragraph.Runs = runs;
    // A paragraph without runs has no last record to borrow, so its break takes the tail font.
    paragraph.BreakFont = runs.empty() ? tailFont : runs.back().Font;
    document.Paragraphs.push_back(paragraph);
  }
  // The last break takes the tail font whatever its runs are, so here the value given in the loop
  // is replaced.
  document.Paragraphs.back().BreakFont = tailFont;
  return document;
}

// Plain paragraphs of text, "\n" between them.
RichText PlainParagraphs(const std::string& text, const TFontParams& font) {
  // Always gives at least one paragraph: "" becomes one empty paragraph, and "abc\n" becomes "abc"
  // followed by an empty one.
  std::vector<std::vector<TextRun>> paragraphs;
  size_t from = 0;
  for (;;) {
    size_t to = text.find('\n', from);
    std::string line = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // An empty line becomes a paragraph without runs, not one with an empty run.
    paragraphs.push_back(line.empty() ? std::vector<TextRun>{}
                                      : std::vector<TextRun>{{line, font}});
    // The end is tested after the line has been added, so the text after the last break is kept
    // even when it is empty.
    if (to == std::string::npos) break;
    from = to + 1;
  }
  return Document(paragraphs, font);
}

// A click on a tool button, on the button inside it.
void Click(Gtk::ToolButton& button) {
  // The tool button is only a container; the click is given to the GtkButton within it, as a real
  // one would be.
  gtk_button_clicked(GTK_BUTTON(gtk_bin_get_child(GTK_BIN(button.gobj()))));
}

// The hint shown over a widget; a tool button shows it over the button inside it.
Glib::ustring Hint(Gtk::Widget& widget) {
  if (auto* button = dynamic_cast<Gtk::ToolButton*>(&widget))
    return Glib::wrap(gtk_bin_get_child(GTK_BIN(button->gobj())))->get_tooltip_text();
  return widget.get_tooltip_text();
}

// Spells out the fields of a record for failure messages, so that two records can be compared by
// eye.
std::string Describe(const TFontParams& p) {
  return p.Name.str() + " " + std::to_string(p.Size) + " colour " + std::to_string(p.Color) + " style " +
         std::to_string(p.Style) + " bk " + std::to_string(p.HasBkClr) + "/" +
         std::to_string(p.BkColor) + " vpos " + std::to_string(int(p.VScriptPos));
}

// The test window: the toolbar above the editor, as both editor windows place them.
class EditorWindowFixture {
 public:
  // The toolbar is given the memo it works on and the window whose title it changes. Both are
  // declared before it, so they exist by now and are destroyed after it.
  explicit EditorWindowFixture(EditorWindow kind) : toolbar(memo, window, kind) {
    box.pack_start(toolbar, Gtk::PACK_SHRINK);
    box.pack_start(memo);
    window.add(box);
    window.set_title("Editor");
    window.set_default_size(900, 400);
  }
  // Hides the window while the toolbar and the memo are still alive, since the members are
  // destroyed only after this body.
  ~EditorWindowFixture() { window.hide(); }

  // Runs the events too, so the sizes are allocated and the work done on showing has finished. May
  // be called again after a hide.
  void Show() {
    window.show_all();
    RunPendingEvents();
  }

  void Load(const RichText& document) {
    memo.SetRichText(document);
    RunPendingEvents();
  }

  // The user drags from anchor to cursor: a right-to-left selection when cursor < anchor.
  void Select(int anchor, int cursor) {
    Glib::RefPtr<Gtk::TextBuffer> buffer = memo.Buffer();
    // The first argument is where the caret goes and the second the fixed end. Equal offsets leave
    // a caret with nothing selected.
    buffer->select_range(buffer->get_iter_at_offset(cursor), buffer->get_iter_at_offset(anchor));
    RunPendingEvents();
  }

  // One record for each character, so two documents can be compared offset by offset, whatever way
  // the text is divided into runs.
  std::vector<TFontParams> Attributes() const {
    std::vector<TFontParams> all;
    for (int offset = 0; offset < memo.CharCount(); ++offset) {
      TFontParams params;
      memo.GetTextAttributes(offset, params);
      all.push_back(params);
    }
    return all;
  }

  // An empty string means that no entry is active.
  Glib::ustring FontShown() const { return toolbar.CBFont.get_active_text(); }
  Glib::ustring SizeShown() const { return toolbar.CBSize.get_active_text(); }

  testing::ScriptedDialogs dialogs;  // declared first: it outlives the windows that ask it
  Gtk::Window window;
  RichMemo memo;
  FormatToolBar toolbar;
  Gtk::VBox box;
};

// Tests on the main window's kind of toolbar, already on screen when the test body starts. Those
// that need the preview's kind make their own fixture.
class MainEditor : public ::testing::Test {
 protected:
  MainEditor() { f.Show(); }
  EditorWindowFixture f{EditorWindow::Main};
};

// --- Layout -----------------------------------------------------------------------------

TEST_F(MainEditor, ToolbarItemsStandInTheTableOrderWithTheirWidthsHintsAndPictures) {
  FormatToolBar& t = f.toolbar;
  struct Item {
    const char* name;
    Gtk::Widget& widget;
    Gtk::ToolItem& item;  // what the toolbar holds
    int width;
    const char* hint;      // "" for separators and dividers
    Gtk::StockID picture;  // "" for items without a picture
  };
  // The two boxes and the colour button are not tool items themselves: each sits in one, and that
  // is what the toolbar can give the position of.
  auto parent = [](Gtk::Widget& w) -> Gtk::ToolItem& {
    return *dynamic_cast<Gtk::ToolItem*>(w.get_parent());
  };
  const Gtk::StockID none("");
  const Item items[] = {
      {"CBFont", t.CBFont, parent(t.CBFont), 151, "Fonte", none},
      {"ToolButton27", t.ToolButton27, t.ToolButton27, 10, "", none},
      {"CBSize", t.CBSize, parent(t.CBSize), 52, "Tamanho da Fonte", none},
      {"ToolButton4", t.ToolButton4, t.ToolButton4, 5, "", none},
      {"ToolButton1", t.ToolButton1, t.ToolButton1, 23, "Grassetto (Ctrl+B)", Gtk::Stock::BOLD},
      {"ToolButton5", t.ToolButton5, t.ToolButton5, 10, "", none},
      {"ToolButton2", t.ToolButton2, t.ToolButton2, 23, "Italico (Ctrl+I)", Gtk::Stock::ITALIC},
      {"ToolButton3", t.ToolButton3, t.ToolButton3, 23, "Sottoliniato (Ctrl+U)", Gtk::Stock::UNDERLINE},
      {"ColorButton1", t.ColorButton1, parent(t.ColorButton1), 23, "Colore", none},
      {"ToolButton20", t.ToolButton20, t.ToolButton20, 10, "", none},
      {"ToolButton6", t.ToolButton6, t.ToolButton6, 23, "Alliniato a sinistra",
       Gtk::Stock::JUSTIFY_LEFT},
      {"ToolButton8", t.ToolButton8, t.ToolButton8, 23, "Centrato", Gtk::Stock::JUSTIFY_CENTER},
      {"ToolButton9", t.ToolButton9, t.ToolButton9, 23, "Alliniato a destra",
       Gtk::Stock::JUSTIFY_RIGHT},
      {"ToolButton29", t.ToolButton29, t.ToolButton29, 23, "Giustificato",
       Gtk::Stock::JUSTIFY_FILL},
      {"ToolButton10", t.ToolButton10, t.ToolButton10, 10, "", none},
      {"ToolButton11", t.ToolButton11, t.ToolButton11, 23, "Stampa", Gtk::Stock::PRINT},
  };
  // Fatal when the count differs, because the positions checked in the loop would then mean
  // little.
  ASSERT_EQ(t.get_n_items(), int(std::size(items)));
  EXPECT_EQ(t.get_allocation().get_height(), 29);
  for (int index = 0; index < int(std::size(items)); ++index) {
    const Item& item = items[index];
    SCOPED_TRACE(item.name);
    EXPECT_EQ(t.get_item_index(item.item), index);
    // These are allocated widths, not requested ones, so they hold only because the fixture has
    // shown the window.
    EXPECT_EQ(item.item.get_allocation().get_width(), item.width);
    EXPECT_EQ(Hint(item.widget), item.hint);
    // The boxes, the separators and the colour button are not Gtk::ToolButton, so pictures and
    // heights are checked here only for the real buttons.
    if (auto* button = dynamic_cast<Gtk::ToolButton*>(&item.widget)) {
      EXPECT_EQ(button->get_stock_id().raw(), item.picture.get_string().raw());
      EXPECT_EQ(button->get_allocation().get_height(), 22);
      EXPECT_EQ(t.get_icon_size(), Gtk::ICON_SIZE_MENU);  // 16 by 16 pixels
    }
  }
  EXPECT_EQ(t.CBFont.get_allocation().get_height(), 22);
  EXPECT_EQ(t.CBSize.get_allocation().get_height(), 22);
  EXPECT_EQ(t.ColorButton1.get_allocation().get_height(), 22);
  EXPECT_TRUE(t.ToolButton4.get_draw()) << "the divider draws a line";
  for (Gtk::SeparatorToolItem* blank :
       {&t.ToolButton27, &t.ToolButton5, &t.ToolButton20, &t.ToolButton10})
    EXPECT_FALSE(blank->get_draw());
  EXPECT_EQ(t.get_toolbar_style(), Gtk::TOOLBAR_ICONS);
  EXPECT_EQ(t.ColorButton1.ButtonColor(), 0u) << "starts black";
}

// The lists must not accept typed text, so a font or size can be chosen only from their entries.
TEST_F(MainEditor, ListsTakeNoTypedTextAndDrawInSansAt12Pixels) {
  for (Gtk::ComboBoxText* box : {&f.toolbar.CBFont, &f.toolbar.CBSize}) {
    EXPECT_FALSE(box->get_has_entry());
    EXPECT_EQ(dynamic_cast<Gtk::Entry*>(box->get_child()), nullptr);
    int renderers = 0;
    for (Gtk::CellRenderer* cell : box->get_cells()) {
      auto* text = dynamic_cast<Gtk::CellRendererText*>(cell);
      ASSERT_NE(text, nullptr);
      Pango::FontDescription font = text->property_font_desc().get_value();
      EXPECT_EQ(font.get_family(), "Sans");
      // An absolute size is in device units and not in points, so the text stays 12 pixels high
      // whatever the screen's resolution. Pango counts in units of 1/PANGO_SCALE, hence the
      // product below.
      EXPECT_TRUE(font.get_size_is_absolute());
      EXPECT_EQ(font.get_size(), 12 * PANGO_SCALE);
      ++renderers;
    }
    // Exactly one, so no second renderer draws the entry again with another font; it also fails if
    // the loop had nothing to check.
    EXPECT_EQ(renderers, 1);
  }
}

// Append puts buttons at the end in the order of the calls and wraps each in a tool item of the
// given width.
TEST_F(MainEditor, OwnerPlacesItsButtonsAfterPrint) {
  Gtk::Button bitBtn1("con Fortes RTF");
  Gtk::Button bitBtn4("Salva un Record");
  f.toolbar.Append(bitBtn1, 130);
  f.toolbar.Append(bitBtn4, 130);
  // Shown again because the buttons were added to a window already on screen and have no size yet.
  f.Show();
  int print = f.toolbar.get_item_index(f.toolbar.ToolButton11);
  EXPECT_EQ(f.toolbar.get_item_index(*dynamic_cast<Gtk::ToolItem*>(bitBtn1.get_parent())),
            print + 1);
  EXPECT_EQ(f.toolbar.get_item_index(*dynamic_cast<Gtk::ToolItem*>(bitBtn4.get_parent())),
            print + 2);
  EXPECT_EQ(bitBtn1.get_allocation().get_width(), 130);
}

// --- Lists --------------------------------------------------------------------------------

std::vector<Glib::ustring> Entries(const Gtk::ComboBoxText& box) {
  std::vector<Glib::ustring> entries;
  for (const Gtk::TreeModel::Row& row : box.get_model()->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    entries.push_back(text);
  }
  return entries;
}

const std::vector<Glib::ustring> kSizes = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                           "20", "22", "24", "26", "28", "36", "48", "72"};

// The generated list must match the sixteen sizes above, with their uneven steps: by one up to 12,
// by two up to 28, then 36, 48 and 72.
TEST(FontLists, SizesComeFromTheCounterAlgorithm) { EXPECT_EQ(FontSizeTexts(), kSizes); }

// The toolbar is created but its window is never shown, which separates what the constructor fills
// from what is filled on showing.
TEST(FontLists, FontListIsSortedIgnoringCaseAndLoadedAtCreation) {
  Gtk::Window window;
  RichMemo memo;
  FormatToolBar toolbar(memo, window, EditorWindow::Preview);
  std::vector<Glib::ustring> fonts = Entries(toolbar.CBFont);
  // The names depend on the fonts installed, so they are compared with the function that lists
  // them and not with fixed ones.
  EXPECT_EQ(fonts, FontFamilyNames(toolbar.get_pango_context()));
  ASSERT_GT(fonts.size(), 3u);
  for (size_t i = 1; i < fonts.size(); ++i)
    EXPECT_LE(fonts[i - 1].casefold(), fonts[i].casefold()) << fonts[i - 1] << " / " << fonts[i];
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "FreeSans"), fonts.end());
  EXPECT_TRUE(Entries(toolbar.CBSize).empty()) << "the size list is built when the window shows";
}

// Shows and hides the same window three times, for both kinds of toolbar.
TEST(FontLists, EveryShowReloadsTheFontsAndRebuildsTheSizesOnce) {
  for (EditorWindow kind : {EditorWindow::Main, EditorWindow::Preview}) {
    EditorWindowFixture f(kind);
    // Read before the first show, so the list built by the constructor is the model for each later
    // one.
    const std::vector<Glib::ustring> fonts = Entries(f.toolbar.CBFont);
    for (int show = 1; show <= 3; ++show) {
      SCOPED_TRACE("show " + std::to_string(show));
      f.Show();
      // Equality with the sixteen entries also shows that a second show does not append them
      // again.
      EXPECT_EQ(Entries(f.toolbar.CBSize), kSizes);
      EXPECT_EQ(Entries(f.toolbar.CBFont), fonts);
      EXPECT_EQ(f.SizeShown(), "") << "no entry until the first choice or feedback";
      f.window.hide();
      RunPendingEvents();
      // With the list emptied, the next round can pass only if showing loads the fonts again, not
      // if it just leaves them there.
      f.toolbar.CBFont.remove_all();  // the next show must fill it again
    }
  }
}

// Filling a list again loses its active entry, so the choice has to be put back, and doing that
// must not count as a choice of the user.
TEST(FontLists, ShowingAgainKeepsWhatTheUserChoseAndRunsNoCommand) {
  EditorWindowFixture f(EditorWindow::Preview);
  f.Show();
  f.Load(Document({{{"abcdef", kPlain10}}}, kPlain10));
  f.toolbar.CBSize.set_active_text("20");
  f.toolbar.CBFont.set_active_text("FreeMono");
  // Selected only after the two choices, which therefore changed no character. If showing again
  // ran a command, the characters from 1 to 3 would change.
  f.Select(1, 4);
  const std::vector<TFontParams> before = f.Attributes();
  f.window.hide();
  f.Show();
  EXPECT_EQ(f.SizeShown(), "20");
  EXPECT_EQ(f.FontShown(), "FreeMono");
  EXPECT_EQ(Entries(f.toolbar.CBSize).size(), 16u);
  EXPECT_EQ(f.Attributes(), before);
}

// --- Character commands -------------------------------------------------------------------

enum class Command { Bold, Italic, Underline, Font, Size, Colour };

// One document, one selection and one command. The cursor is below the anchor in the cases
// selected from right to left.
struct CharacterCase {
  const char* name;
  std::vector<TextRun> runs;  // one paragraph
  int anchor;
  int cursor;
  Command command;
  TFontParams expected;  // every selected character afterwards
};

// Makes googletest print the case by name in its messages instead of dumping the bytes of the
// structure.
void PrintTo(const CharacterCase& c, std::ostream* out) { *out << c.name; }

// Runs each command as the user would, through its button or box. The values are fixed, FreeMono,
// 20 and red, so the cases can state the result beforehand.
void RunCommand(EditorWindowFixture& f, Command command) {
  FormatToolBar& t = f.toolbar;
  switch (command) {
    case Command::Bold:
      Click(t.ToolButton1);
      break;
    case Command::Italic:
      Click(t.ToolButton2);
      break;
    case Command::Underline:
      Click(t.ToolButton3);
      break;
    case Command::Font:
      // The change of the active entry is what starts the command, so the box must not already
      // stand on this font.
      t.CBFont.set_active_text("FreeMono");
      break;
    case Command::Size:
      t.CBSize.set_active_text("20");
      break;
    case Command::Colour:
      // Plays the user who picks red and confirms. A new toolbar's button is black, so the colour
      // is a different one and the command runs.
      f.dialogs.colorDialog = [](Gtk::ColorSelectionDialog& dialog) {
        dialog.get_color_selection()->set_current_color(ToGdkColor(kRed));
        return int(Gtk::RESPONSE_OK);
      };
      t.ColorButton1.clicked();
      break;
  }
  RunPendingEvents();
}

class CharacterCommand : public ::testing::TestWithParam<CharacterCase> {};

// Checks the common rule of the character commands: the record of the lowest selected character is
// taken, changed in one respect and written over the whole selection.
TEST_P(CharacterCommand, FirstSelectedCharactersRecordChangedOverTheSelection) {
  const CharacterCase& c = GetParam();
  for (EditorWindow kind : {EditorWindow::Main, EditorWindow::Preview}) {
    SCOPED_TRACE(kind == EditorWindow::Main ? "main window" : "preview window");
    EditorWindowFixture f(kind);
    f.Show();
    f.Load(Document({c.runs}, kPlain10));
    f.Select(c.anchor, c.cursor);
    // Starts from the attributes as loaded and replaces only the selected ones, so a change
    // outside the selection fails as well.
    std::vector<TFontParams> expected = f.Attributes();
    const int low = std::min(c.anchor, c.cursor);
    const int high = std::max(c.anchor, c.cursor);
    // The upper offset is not included: a selection from 2 to 8 covers six characters, 2 to 7.
    for (int offset = low; offset < high; ++offset) expected[offset] = c.expected;
    RunCommand(f, c.command);
    const std::vector<TFontParams> after = f.Attributes();
    ASSERT_EQ(after.size(), expected.size());
    for (size_t offset = 0; offset < after.size(); ++offset)
      EXPECT_EQ(after[offset], expected[offset])
          << "at " << offset << ": " << Describe(after[offset]) << " instead of "
          << Describe(expected[offset]);
    // The selection must survive the command, so that a second one can be given on the same text.
    // It is compared by its lower end, whatever the direction.
    EXPECT_EQ(f.memo.SelStart(), low);
    EXPECT_EQ(f.memo.SelLength(), high - low);
  }
}

// The styles do not add up. Bold on text that is only bold gives plain, but on any other style
// tested gives bold alone; italic and underline replace the style and do not switch off. In the
// first case offsets 0 to 8 cover "Forte pia": the first record is FreeSerif 14 bold, so " pia"
// becomes FreeSerif 14 as well, no longer FreeSans 10.
INSTANTIATE_TEST_SUITE_P(
    CharacterFormatting, CharacterCommand,
    ::testing::Values(CharacterCase{"BoldOnBoldOnlyMakesPlain",
                                    {{"Forte", kBold14}, {" piano", kPlain10}},
                                    0,
                                    9,
                                    Command::Bold,
                                    With(kBold14, 0)},
                      CharacterCase{"BoldOnBoldItalicMakesBoldOnly",
                                    {{"Misto", kBoldItalic12}, {" piano", kPlain10}},
                                    1,
                                    8,
                                    Command::Bold,
                                    With(kBoldItalic12, fsBold)},
                      CharacterCase{"BoldOnPlainRunningIntoBold",
                                    {{"piano", kPlain10}, {"forte", kBold14}},
                                    2,
                                    8,
                                    Command::Bold,
                                    With(kPlain10, fsBold)},
                      CharacterCase{"BoldOnUnderlinedMakesBoldOnly",
                                    {{"sotto", kUnderline9}},
                                    0,
                                    5,
                                    Command::Bold,
                                    With(kUnderline9, fsBold)},
                      CharacterCase{"ItalicOnItalicStaysItalic",
                                    {{"corsivo", kItalic11}},
                                    0,
                                    7,
                                    Command::Italic,
                                    kItalic11},
                      CharacterCase{"ItalicRemovesBold",
                                    {{"abc", kBoldItalic12}, {"def", kPlain10}},
                                    1,
                                    5,
                                    Command::Italic,
                                    With(kBoldItalic12, fsItalic)},
                      CharacterCase{"UnderlineOnUnderlinedStaysUnderlined",
                                    {{"sotto", kUnderline9}},
                                    1,
                                    4,
                                    Command::Underline,
                                    kUnderline9},
                      CharacterCase{"UnderlineRemovesBold",
                                    {{"forte", kBold14}, {"x", kPlain10}},
                                    0,
                                    6,
                                    Command::Underline,
                                    With(kBold14, fsUnderline)},
                      CharacterCase{"FontOverPlainIntoBoldTakesTheFirstRecord",
                                    {{"dieci ", kPlain10}, {"quattordici", kBold14}},
                                    2,
                                    14,
                                    Command::Font,
                                    WithName(kPlain10, "FreeMono")},
                      CharacterCase{"SizeOverPlainIntoBoldTakesTheFirstRecord",
                                    {{"dieci ", kPlain10}, {"quattordici", kBold14}},
                                    2,
                                    14,
                                    Command::Size,
                                    WithSize(kPlain10, 20)},
                      CharacterCase{"SizeRightToLeftTakesTheLowerOffset",
                                    {{"dieci ", kPlain10}, {"quattordici", kBold14}},
                                    14,
                                    2,
                                    Command::Size,
                                    WithSize(kPlain10, 20)},
                      CharacterCase{"BoldRightToLeftTakesTheLowerOffset",
                                    {{"Forte", kBold14}, {" piano", kPlain10}},
                                    9,
                                    0,
                                    Command::Bold,
                                    With(kBold14, 0)},
                      CharacterCase{"ColourTakesTheFirstRecord",
                                    {{"rosso", kPlain10}, {"forte", kBold14}},
                                    3,
                                    8,
                                    Command::Colour,
                                    WithColor(kPlain10, kRed)},
                      CharacterCase{"UntouchedFieldsPassThrough",
                                    {{"segnato", kMarked}, {"piano", kPlain10}},
                                    0,
                                    10,
                                    Command::Size,
                                    WithSize(kMarked, 20)}),
    testing::CaseName<CharacterCase>);

// With only a caret the commands have nothing to change, and they must not leave a format waiting
// for the next character either.
TEST_F(MainEditor, WithNothingSelectedNoCommandChangesAnyCharacterNorTextTypedNext) {
  f.Load(Document({{{"abc", kPlain10}, {"def", kBold14}}}, kPlain10));
  for (Command command : {Command::Bold, Command::Italic, Command::Underline, Command::Font,
                          Command::Size, Command::Colour}) {
    SCOPED_TRACE(int(command));
    // The caret is put back before each command, between "b" and "c", where both neighbours are
    // kPlain10.
    f.Select(2, 2);
    const std::vector<TFontParams> before = f.Attributes();
    RunCommand(f, command);
    EXPECT_EQ(f.Attributes(), before);
  }
  // The choices still show in the toolbar although the text ignored them: FreeMono, 20 and red are
  // the values set by RunCommand.
  EXPECT_EQ(f.FontShown(), "FreeMono") << "the boxes still show what the user chose";
  EXPECT_EQ(f.SizeShown(), "20");
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), kRed);

  // A key sent to a view without the focus would not be typed into it.
  f.memo.View().grab_focus();
  f.Select(2, 2);
  gtk_test_widget_send_key(GTK_WIDGET(f.memo.View().gobj()), GDK_x, GdkModifierType(0));
  // The key arrives through the event queue, so the text is waited for before it is compared.
  testing::RunUntil([&] { return f.memo.Text() != "abcdef"; });
  ASSERT_EQ(f.memo.Text(), "abxcdef");
  TFontParams typed;
  f.memo.GetTextAttributes(2, typed);
  // "x" has the plain record of its neighbours, without a trace of the six commands given at the
  // same caret.
  EXPECT_EQ(typed, kPlain10) << Describe(typed);
}

// --- Colour button ------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  // What the button shows when the dialog opens; the chosen colour is compared with this one.
  TColor buttonBefore;
  TColor chosen;
  int response;
  bool commandRuns;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class ColourDialog : public ::testing::TestWithParam<ColourCase> {};

// Selects a blue run and a green one, eight characters in all, and answers the colour dialog as
// the case says.
TEST_P(ColourDialog, CommandRunsOnlyWhenADifferentColourIsConfirmed) {
  const ColourCase& c = GetParam();
  EditorWindowFixture f(EditorWindow::Main);
  f.Show();
  f.Load(Document({{{"blu", WithColor(kPlain10, kBlue)}, {"verde", WithColor(kBold14, kGreen)}}},
                  kPlain10));
  f.toolbar.ColorButton1.SetButtonColor(c.buttonBefore);
  f.Select(0, 8);
  const std::vector<TFontParams> before = f.Attributes();
  // A colour that no case uses, so if the dialog never opened the comparison below would fail.
  TColor preset = 0xDEADBE;
  int dialogs = 0;
  f.dialogs.colorDialog = [&](Gtk::ColorSelectionDialog& dialog) {
    ++dialogs;
    // Read before the choice is set, so it is the colour that the toolbar gave to the dialog.
    preset = FromGdkColor(dialog.get_color_selection()->get_current_color());
    dialog.get_color_selection()->set_current_color(ToGdkColor(c.chosen));
    return c.response;
  };
  f.toolbar.ColorButton1.clicked();
  RunPendingEvents();
  // Clicking opens the dialog once, also in the cases where nothing comes of it.
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(preset, c.buttonBefore) << "the dialog opens at the button's colour";
  std::vector<TFontParams> expected = before;
  if (c.commandRuns)
    for (int offset = 0; offset < 8; ++offset) expected[offset] = WithColor(before[0], c.chosen);
  EXPECT_EQ(f.Attributes(), expected);
  // The button takes the new colour only together with the command; after a cancel it keeps the
  // old one.
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), c.commandRuns ? c.chosen : c.buttonBefore);
}

// In "SameAsTheTextButNotTheButton" the first character is already blue but the button is black.
// The choice is compared with the button, so the command runs, and "verde" becomes blue and takes
// the plain record of "blu". Closing the dialog counts as cancelling.
INSTANTIATE_TEST_SUITE_P(
    CharacterFormatting, ColourDialog,
    ::testing::Values(ColourCase{"DifferentColourConfirmed", 0, kRed, Gtk::RESPONSE_OK, true},
                      ColourCase{"SameColourConfirmed", kRed, kRed, Gtk::RESPONSE_OK, false},
                      ColourCase{"SameAsTheTextButNotTheButton", 0, kBlue, Gtk::RESPONSE_OK, true},
                      ColourCase{"Cancelled", 0, kRed, Gtk::RESPONSE_CANCEL, false},
                      ColourCase{"ClosedByTheWindowManager", 0, kRed, Gtk::RESPONSE_DELETE_EVENT,
                                 false}),
    testing::CaseName<ColourCase>);

// --- Caret feedback -----------------------------------------------------------------------

struct FeedbackCase {
  const char* name;
  std::vector<TextRun> runs;
  int anchor;
  int cursor;
  Glib::ustring font;  // "" : no entry
  Glib::ustring size;  // "" : no entry
  TColor colour;
};

void PrintTo(const FeedbackCase& c, std::ostream* out) { *out << c.name; }

class CaretFeedback : public ::testing::TestWithParam<FeedbackCase> {};

// A click in the editor makes the toolbar show the attributes found there. Setting the boxes from
// the program emits the same signal as a choice of the user, so it must not run the commands.
TEST_P(CaretFeedback, BoxesShowTheEqualEntryOrNoneAndNoCommandRuns) {
  const FeedbackCase& c = GetParam();
  EditorWindowFixture f(EditorWindow::Main);
  f.Show();
  f.Load(Document({c.runs}, kPlain10));
  // What the user chose before, with nothing selected: no character changes.
  f.toolbar.CBFont.set_active_text("DejaVu Sans");
  // No case expects this size or the font above, so a box that feedback left alone would be
  // noticed.
  f.toolbar.CBSize.set_active_text("72");
  f.Select(c.anchor, c.cursor);
  const std::vector<TFontParams> before = f.Attributes();
  // Emits the editor's click signal directly, so the selection stays exactly as made; a real mouse
  // click would move the caret.
  f.memo.SignalClick().emit();
  RunPendingEvents();
  // An attribute that is not in the list must empty the box: keeping the earlier entry would show
  // a value the text does not have.
  EXPECT_EQ(f.FontShown(), c.font);
  EXPECT_EQ(f.SizeShown(), c.size);
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), c.colour);
  // In the cases with a selection, a command run by mistake would show here as a change of the
  // selected characters.
  EXPECT_EQ(f.Attributes(), before) << "setting the boxes and the colour runs no command";
}

// A size that is missing from the list. Its colour is not black, so the button shows that feedback
// ran even though the size box stays empty.
const TFontParams kThirteen{.Name = "FreeSans", .Size = 13, .Color = kRed};
const TFontParams kMissingFont{.Name = "Font Inesistente", .Size = 12, .Color = kGreen};

// The character after the caret decides: in "abcdef" a caret at 3 stands before "d" and shows
// FreeSerif 14, not the record of "c". For a selection it is the lower offset, so 1 to 5 and 5 to
// 1 both show the record of "b". A value not in a list leaves only its own box empty, while the
// other box and the colour are still set.
INSTANTIATE_TEST_SUITE_P(
    CharacterFormatting, CaretFeedback,
    ::testing::Values(
        FeedbackCase{
            "ListedFontAndSize", {{"abc", kPlain10}, {"def", kBold14}}, 1, 1, "FreeSans", "10", 0},
        FeedbackCase{"CaretBeforeACharacter",
                     {{"abc", kPlain10}, {"def", kBold14}},
                     3,
                     3,
                     "FreeSerif",
                     "14",
                     0},
        FeedbackCase{"SizeMissingFromTheList",
                     {{"tredici", kThirteen}, {"x", kPlain10}},
                     2,
                     2,
                     "FreeSans",
                     "",
                     kRed},
        FeedbackCase{"FontNotInstalled",
                     {{"x", kPlain10}, {"mancante", kMissingFont}},
                     3,
                     3,
                     "",
                     "12",
                     kGreen},
        FeedbackCase{"SelectionTakesItsFirstCharacter",
                     {{"abc", WithColor(kPlain10, kBlue)}, {"def", kBold14}},
                     1,
                     5,
                     "FreeSans",
                     "10",
                     kBlue},
        FeedbackCase{"RightToLeftSelectionTakesTheLowerOffset",
                     {{"abc", WithColor(kPlain10, kBlue)}, {"def", kBold14}},
                     5,
                     1,
                     "FreeSans",
                     "10",
                     kBlue},
        FeedbackCase{"ColourDifferentFromTheButtonRewritesNothing",
                     {{"verde", WithColor(kItalic11, kGreen)}, {"x", kPlain10}},
                     0,
                     6,
                     "FreeMono",
                     "11",
                     kGreen}),
    testing::CaseName<FeedbackCase>);

// At offset 3 of "abc" no character follows the caret, so the memo's default attributes are shown
// and not the bold 14 of the character before.
TEST_F(MainEditor, FeedbackAtTheEndOfTheTextShowsTheDefaultAttributes) {
  f.Load(Document({{{"abc", kBold14}}}, kPlain10));
  f.Select(3, 3);
  f.memo.SignalClick().emit();
  const TFontParams& atEnd = f.memo.DefaultAttributes();
  const std::vector<Glib::ustring> fonts = Entries(f.toolbar.CBFont);
  // Whether the default font is in the list depends on the machine, so the expected entry is
  // worked out here: the name if it is listed, otherwise none.
  const bool listed = std::find(fonts.begin(), fonts.end(), atEnd.Name.str()) != fonts.end();
  EXPECT_EQ(f.FontShown(), listed ? Glib::ustring(atEnd.Name) : "") << atEnd.Name;
  const std::string size = std::to_string(atEnd.Size);
  const bool sized = std::find(kSizes.begin(), kSizes.end(), size) != kSizes.end();
  EXPECT_EQ(f.SizeShown(), sized ? Glib::ustring(size) : "") << size;
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), atEnd.Color);
}

// The same feedback as above, started this time by a real press and release of the mouse button.
TEST_F(MainEditor, AMouseClickInTheEditorGivesFeedback) {
  // Forty lines with one format: the simulated click lands in the middle of the view, and wherever
  // that is the text has the same attributes.
  std::vector<std::vector<TextRun>> lines(
      40, std::vector<TextRun>{{"riga di testo verde", WithColor(kItalic11, kGreen)}});
  RichText document = Document(lines, WithColor(kItalic11, kGreen));
  f.Load(document);
  gtk_test_widget_click(GTK_WIDGET(f.memo.View().gobj()), 1, GdkModifierType(0));
  // Waits for the font box to change and then checks everything; if it never does, the
  // expectations below report what is shown instead.
  testing::RunUntil([&] { return f.FontShown() == "FreeMono"; });
  EXPECT_EQ(f.FontShown(), "FreeMono");
  EXPECT_EQ(f.SizeShown(), "11");
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), kGreen);
}

// Feedback follows the mouse only. The caret is moved by keys from plain text into bold text, and
// the boxes must not follow.
TEST_F(MainEditor, MovingTheCaretWithTheKeyboardGivesNoFeedback) {
  f.Load(Document({{{"abc", kPlain10}, {"def", kBold14}}}, kPlain10));
  f.Select(1, 1);
  // First sets the boxes by a click signal at offset 1, so they have something to keep: FreeSans
  // and 10.
  f.memo.SignalClick().emit();
  ASSERT_EQ(f.SizeShown(), "10");
  f.memo.View().grab_focus();
  // Three steps to the right take the caret from 1 to 4, inside "def", where feedback would show
  // FreeSerif and 14.
  for (int i = 0; i < 3; ++i)
    gtk_test_widget_send_key(GTK_WIDGET(f.memo.View().gobj()), GDK_Right, GdkModifierType(0));
  testing::RunUntil([&] { return f.memo.SelStart() == 4; });
  // The boxes must stay as they are: no feedback is nothing to wait for, so give a late one
  // the time to show.
  RunPendingEvents(std::chrono::milliseconds(100));
  // Checked again as a fatal condition: with the caret elsewhere, unchanged boxes would prove
  // nothing.
  ASSERT_EQ(f.memo.SelStart(), 4);
  EXPECT_EQ(f.FontShown(), "FreeSans");
  EXPECT_EQ(f.SizeShown(), "10");
}

// The toolbar made for the preview ignores the click signal that the main one answers, and its
// print button changes neither the document nor the boxes.
TEST(PreviewEditor, HasNoCaretFeedbackAndItsPrintButtonDoesNothing) {
  EditorWindowFixture f(EditorWindow::Preview);
  f.Show();
  f.Load(Document({{{"abc", WithColor(kBold14, kGreen)}}}, kPlain10));
  // The caret stands in green FreeSerif 14 bold text, none of which matches the empty boxes and
  // the black button expected below.
  f.Select(1, 1);
  const std::string rtf = f.memo.Rtf();
  f.memo.SignalClick().emit();
  Click(f.toolbar.ToolButton11);
  RunPendingEvents();
  EXPECT_EQ(f.FontShown(), "");
  EXPECT_EQ(f.SizeShown(), "");
  EXPECT_EQ(f.toolbar.ColorButton1.ButtonColor(), 0u);
  EXPECT_EQ(f.memo.Rtf(), rtf);
}

// The preview adds a button inside the toolbar, not at its end as Append does, and connects it to
// the toolbar's own select-all.
TEST(PreviewEditor, SelectAllButtonStandsInsideTheToolbarAfterTheSizeBox) {
  EditorWindowFixture f(EditorWindow::Preview);
  Gtk::Button button4("Seleziona Tutto");
  button4.signal_clicked().connect(sigc::mem_fun(f.toolbar, &FormatToolBar::Button4Click));
  // Called before the first show, so the button gets its width together with the other items.
  f.toolbar.InsertAfterSizeBox(button4, 168);
  f.Show();
  FormatToolBar& t = f.toolbar;
  auto* item = dynamic_cast<Gtk::ToolItem*>(button4.get_parent());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(t.get_item_index(*item),
            t.get_item_index(*dynamic_cast<Gtk::ToolItem*>(t.CBSize.get_parent())) + 1);
  // The divider that followed the size box has moved one place on, so the button stands between
  // the two.
  EXPECT_EQ(t.get_item_index(t.ToolButton4), t.get_item_index(*item) + 1);
  EXPECT_EQ(item->get_allocation().get_width(), 168);
  f.Load(PlainParagraphs("uno\ndue", kPlain10));
  button4.clicked();
  EXPECT_EQ(f.memo.SelStart(), 0);
  // Three letters, the break and three letters: the break counts as one character.
  EXPECT_EQ(f.memo.SelLength(), 7);
}

// --- Alignment ----------------------------------------------------------------------------

struct AlignCase {
  const char* name;
  int anchor;
  int cursor;
  // Holds kTaken or kKept for each paragraph, not the final alignment, so one case serves for the
  // four buttons.
  std::vector<TParaAlignment> expected;  // per paragraph of "uno alfa\ndue beta\ntre gamma"
};

void PrintTo(const AlignCase& c, std::ostream* out) { *out << c.name; }

class Alignment : public ::testing::TestWithParam<AlignCase> {};

// Read from the memo's own document, one value for each paragraph in order.
std::vector<TParaAlignment> ParagraphAlignments(const RichMemo& memo) {
  std::vector<TParaAlignment> all;
  for (const Paragraph& paragraph : memo.GetRichText().Paragraphs)
    all.push_back(paragraph.Alignment);
  return all;
}

// Presses each alignment button in a fresh window. A paragraph is aligned as a whole even if the
// selection holds only a part of it, or only the caret.
TEST_P(Alignment, TouchedParagraphsTakeTheAlignmentWhole) {
  const AlignCase& c = GetParam();
  struct Button {
    // A pointer to the member and not to a button, because each round makes a new toolbar.
    Gtk::ToolButton FormatToolBar::*button;
    TParaAlignment alignment;
  };
  for (Button b :
       {Button{&FormatToolBar::ToolButton6, paLeft}, Button{&FormatToolBar::ToolButton8, paCenter},
        Button{&FormatToolBar::ToolButton9, paRight},
        Button{&FormatToolBar::ToolButton29, paJustify}}) {
    SCOPED_TRACE(int(b.alignment));
    EditorWindowFixture f(EditorWindow::Main);
    f.Show();
    RichText document = Document({{{"uno ", kPlain10}, {"alfa", kBold14}},
                                  {{"due beta", kItalic11}},
                                  {{"tre gamma", kPlain10}}},
                                 kPlain10);
    document.Paragraphs[1].Alignment = paRight;  // not left before, for the paLeft cases
    f.Load(document);
    f.Select(c.anchor, c.cursor);
    // Paragraphs that are not touched are expected to keep what they had, which for the second one
    // is the right alignment set above.
    std::vector<TParaAlignment> expected = ParagraphAlignments(f.memo);
    for (size_t i = 0; i < expected.size(); ++i)
      if (c.expected[i] != TParaAlignment(255)) expected[i] = b.alignment;
    const std::vector<TFontParams> characters = f.Attributes();
    Click((f.toolbar.*b.button));
    RunPendingEvents();
    EXPECT_EQ(ParagraphAlignments(f.memo), expected);
    EXPECT_EQ(f.Attributes(), characters) << "the characters keep their attributes";
    const RichText once = f.memo.GetRichText();
    // A second press must not switch the alignment off, unlike the bold button, which undoes
    // itself on bold text.
    Click((f.toolbar.*b.button));
    EXPECT_EQ(f.memo.GetRichText(), once) << "the same alignment again changes nothing";
  }
}

constexpr TParaAlignment kTaken = paLeft;  // marks a paragraph that takes the alignment
// Stands for no alignment. It is only compared in the test and never reaches the memo.
constexpr TParaAlignment kKept = TParaAlignment(255);

// Over "uno alfa\ndue beta\ntre gamma" the paragraphs start at 0, 9 and 18, with breaks at 8 and
// 17 and the end at 27. A selection from 8 to 9 covers just the first break: it ends where the
// second paragraph starts but holds none of its characters, so only the first is aligned.
INSTANTIATE_TEST_SUITE_P(
    ParagraphsAndSelection, Alignment,
    ::testing::Values(AlignCase{"CaretInTheMiddleParagraph", 12, 12, {kKept, kTaken, kKept}},
                      AlignCase{"CaretAtTheStartOfTheText", 0, 0, {kTaken, kKept, kKept}},
                      AlignCase{"CaretAtTheEndOfTheText", 27, 27, {kKept, kKept, kTaken}},
                      AlignCase{
                          "MiddleOfTheFirstIntoMiddleOfTheThird", 5, 22, {kTaken, kTaken, kTaken}},
                      AlignCase{"RightToLeftOverTwoParagraphs", 13, 2, {kTaken, kTaken, kKept}},
                      AlignCase{"SelectionOfOneBreakOnly", 8, 9, {kTaken, kKept, kKept}}),
    testing::CaseName<AlignCase>);

// --- Selection commands -------------------------------------------------------------------

struct ParagraphCase {
  // Text and selection before the command, then the selection and the window title expected after
  // it.
  const char* name;
  std::string text;
  int anchor;
  int cursor;
  int start;
  int length;
  const char* title;
};

void PrintTo(const ParagraphCase& c, std::ostream* out) { *out << c.name; }

class SelectParagraph : public ::testing::TestWithParam<ParagraphCase> {};

// The paragraph is chosen by the higher end of the selection, whichever way it was made, and the
// selection is then widened to that paragraph with its break.
TEST_P(SelectParagraph, SelectsTheParagraphAtTheSelectionsEndAndShowsItsRangeInTheTitle) {
  const ParagraphCase& c = GetParam();
  EditorWindowFixture f(EditorWindow::Main);
  f.Show();
  f.Load(PlainParagraphs(c.text, kPlain10));
  f.Select(c.anchor, c.cursor);
  // Called directly, since in this window there is no button connected to it.
  f.toolbar.Button2Click();
  RunPendingEvents();
  EXPECT_EQ(f.window.get_title(), c.title);
  EXPECT_EQ(f.memo.SelStart(), c.start);
  EXPECT_EQ(f.memo.SelLength(), c.length);
}

// "primo paragrafo\nsecondo\nultimo": 0-15 + break, 16-22 + break, 24-29.
const std::string kThree = "primo paragrafo\nsecondo\nultimo";
// A paragraph of 40 characters at offset 120, followed by another.
const std::string kAt120 = std::string(119, 'a') + "\n" + std::string(40, 'b') + "\nc";

// The length includes the break where there is one: the first paragraph has 15 letters and gives
// 16, the last gives just 6. A selection from 2 to 16 ends right after the first break, so it
// takes the second paragraph, from 16 for 8. In the last case 119 letters and a break put the
// paragraph at 120, and its 40 letters and break give 41.
INSTANTIATE_TEST_SUITE_P(
    ParagraphsAndSelection, SelectParagraph,
    ::testing::Values(
        ParagraphCase{"CaretInTheFirst", kThree, 3, 3, 0, 16, " start: 0, len 16"},
        ParagraphCase{"SelectionSpanningTwoTakesItsEnd", kThree, 4, 19, 16, 8, " start: 16, len 8"},
        ParagraphCase{"RightToLeftSpanningTwoTakesItsEnd", kThree, 19, 4, 16, 8,
                      " start: 16, len 8"},
        ParagraphCase{"EndingRightAfterABreakTakesTheNext", kThree, 2, 16, 16, 8,
                      " start: 16, len 8"},
        ParagraphCase{"CaretBeforeABreak", kThree, 15, 15, 0, 16, " start: 0, len 16"},
        ParagraphCase{"LastParagraphHasNoBreak", kThree, 26, 26, 24, 6, " start: 24, len 6"},
        ParagraphCase{"EndOfTheText", kThree, 30, 30, 24, 6, " start: 24, len 6"},
        ParagraphCase{"EmptyLastParagraph", "abc\n", 4, 4, 4, 0, " start: 4, len 0"},
        ParagraphCase{"EmptyEditor", "", 0, 0, 0, 0, " start: 0, len 0"},
        ParagraphCase{"FortyCharactersAt120", kAt120, 130, 130, 120, 41, " start: 120, len 41"}),
    testing::CaseName<ParagraphCase>);

// Moving the caret, aligning and selecting everything leave the title alone, even when it no
// longer describes the selection.
TEST_F(MainEditor, TheTitleKeepsItsCaptionUntilTheNextSelectParagraph) {
  f.Load(PlainParagraphs(kThree, kPlain10));
  f.Select(3, 3);
  f.toolbar.Button2Click();
  f.Select(26, 26);
  Click(f.toolbar.ToolButton8);
  f.toolbar.Button4Click();
  EXPECT_EQ(f.window.get_title(), " start: 0, len 16");
  // After select-all the higher end is 30, the end of the text, so the last paragraph is taken:
  // from 24 for 6.
  f.toolbar.Button2Click();
  EXPECT_EQ(f.window.get_title(), " start: 24, len 6")
      << "after select-all the selection ends in the last paragraph";
}

// Selects from 0 to the end for a normal text, an empty one and one made of a single break. That
// break counts as one character, while the empty text gives a selection of length 0.
TEST(SelectAll, SelectsTheWholeTextOrNothing) {
  struct Case {
    std::string text;
    int length;
  };
  for (const Case& c : {Case{"uno\ndue\ntre", 11}, Case{"", 0}, Case{"\n", 1}}) {
    SCOPED_TRACE(c.text);
    EditorWindowFixture f(EditorWindow::Main);
    f.Show();
    f.Load(PlainParagraphs(c.text, kPlain10));
    // Starts with a caret inside the text where there is room for one, so the result does not
    // depend on the caret being at the start.
    f.Select(1 < c.length ? 1 : 0, 1 < c.length ? 1 : 0);
    f.toolbar.Button4Click();
    EXPECT_EQ(f.memo.SelStart(), 0);
    EXPECT_EQ(f.memo.SelLength(), c.length);
  }
}

// --- Font dialog --------------------------------------------------------------------------

struct FontDialogAnswer {
  // Written as Pango describes a font: family, styles and size in points.
  Glib::ustring font;  // what the user picks in the dialog
  int response;
};

// Adds to the shown main editor a list of answers for the font dialog and a record of how the
// dialog was opened.
class FontDialog : public MainEditor {
 protected:
  // Answers the next uses of FontDialog1 in turn; records the font each one opened with.
  void Script(std::vector<FontDialogAnswer> answers) {
    m_answers = std::move(answers);
    // The number of openings recorded is also the index of the answer, so a test calls Script
    // once, with an answer for each time the dialog will open.
    f.dialogs.fontDialog = [this](Gtk::FontSelectionDialog& dialog) {
      // Noted before the answer is set in the dialog, so it is the font the dialog opened with.
      opened.push_back(dialog.get_font_name());
      EXPECT_TRUE(dialog.get_modal());
      // at() throws if the dialog opens more often than the script foresees, so an extra opening
      // cannot go unnoticed.
      FontDialogAnswer answer = m_answers.at(opened.size() - 1);
      // Set even when the answer is a cancel, as by a user who picks a font and then changes his
      // mind.
      dialog.set_font_name(answer.font);
      return answer.response;
    };
  }
  std::vector<Glib::ustring> opened;

 private:
  std::vector<FontDialogAnswer> m_answers;
};

// Here the whole record is replaced, unlike the toolbar's commands, which change one field and
// carry the others over.
TEST_F(FontDialog, ConfirmedFontIsWrittenOverTheSelectionAlike) {
  f.Load(Document({{{"segnato", kMarked}, {"forte", kBold14}, {"coda", kPlain10}}}, kPlain10));
  // Made from right to left: it covers offsets 2 to 11, the end of "segnato" and all of "forte".
  f.Select(12, 2);
  Script({{"FreeSerif Bold Italic 18", Gtk::RESPONSE_OK}});
  std::vector<TFontParams> expected = f.Attributes();
  f.toolbar.Button3Click();
  RunPendingEvents();
  // Colour, background, strike-out and superscript are left at their defaults, so those of kMarked
  // must disappear from the selected characters.
  const TFontParams font{.Name = "FreeSerif", .Size = 18, .Style = fsBold | fsItalic};
  for (int offset = 2; offset < 12; ++offset) expected[offset] = font;
  EXPECT_EQ(f.Attributes(), expected);
  EXPECT_FALSE(f.toolbar.FontDialog1.is_visible());
}

// Opens the same dialog four times. Only a confirmed font is remembered for the next opening, and
// only a confirmed font with a selection reaches the text.
TEST_F(FontDialog, KeepsTheFontItLastReturnedAndCancelChangesNothing) {
  f.Load(Document({{{"abcdef", kPlain10}}}, kPlain10));
  // Read before the dialog is first used, because the default depends on the toolkit and the
  // machine.
  const Glib::ustring toolkitDefault = f.toolbar.FontDialog1.get_font_name();
  Script({{"FreeMono 20", Gtk::RESPONSE_OK},
          {"FreeSerif 30", Gtk::RESPONSE_CANCEL},
          {"Liberation Serif Italic 9", Gtk::RESPONSE_DELETE_EVENT},
          {"FreeSans Bold 16", Gtk::RESPONSE_OK}});
  f.Select(0, 2);
  f.toolbar.Button3Click();
  const std::vector<TFontParams> afterFirst = f.Attributes();
  // Other characters than the first two, still in kPlain10, so a cancelled font that was applied
  // all the same would change them.
  f.Select(2, 6);
  f.toolbar.Button3Click();
  EXPECT_EQ(f.Attributes(), afterFirst) << "cancelled";
  f.toolbar.Button3Click();
  EXPECT_EQ(f.Attributes(), afterFirst) << "closed";
  // The fourth answer is a confirmation, but there is only a caret, so the text must stay as it
  // is.
  f.Select(3, 3);
  f.toolbar.Button3Click();
  EXPECT_EQ(f.Attributes(), afterFirst) << "nothing selected";
  // Fatal when the count is wrong, as the four entries are read one by one below.
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[0], toolkitDefault);
  EXPECT_EQ(opened[1], "FreeMono 20");
  EXPECT_EQ(opened[2], "FreeMono 20") << "a cancelled choice is not kept";
  // The openings after the cancel and after the close both start from the font confirmed the first
  // time.
  EXPECT_EQ(opened[3], "FreeMono 20");
  // The first answer did reach the text; without this the comparisons above would also pass if the
  // dialog never changed anything.
  EXPECT_EQ(afterFirst[0], (TFontParams{.Name = "FreeMono", .Size = 20}));
}

}  // namespace
}  // namespace pattario
