// RichMemo, the rich-text editor control, in a real window under Xvfb: every operation the
// editor windows use, on real content, and the round trip between the buffer and RichText.
#include "platform/gtk/richmemo.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "tests/support/gui.h"
#include "tests/support/richmemo_builders.h"

namespace pattario {
namespace {

using namespace testing;

// Takes the record by value, so the shared constants such as kPlain stay as they are and the
// changed copy is returned. HasBkClr is set together with the colour because BkColor alone does
// not say whether there is a background.
TFontParams WithBackground(TFontParams font, TColor color) {
  font.HasBkClr = true;
  font.BkColor = color;
  return font;
}

TFontParams WithPosition(TFontParams font, TVScriptPos position) {
  font.VScriptPos = position;
  return font;
}

// Contains two-byte letters (é, à), so its byte length is larger than its character count, and
// tests using it also exercise offsets counted in characters.
const std::string kArticle3 =
    "Perché le opere siano collaudate, la Direzione dei Lavori verificherà.";

class RichMemoTest : public ::testing::Test {
 protected:
  // The default font is set before any text goes in. DefaultAttributesFollowTheDefaultFont
  // compares what this font yields with kDefault, so a change of family or size here has to be
  // matched there. The absolute size is in pixels times PANGO_SCALE, not in points. The window is
  // shown and its events run so that focus, clicks and scrolling work on a realized widget.
  void SetUp() override {
    Pango::FontDescription font;
    font.set_family("FreeSans");
    font.set_absolute_size(13 * PANGO_SCALE);
    memo_.SetDefaultFont(font);
    window_.add(memo_);
    window_.set_default_size(500, 300);
    window_.show_all();
    RunPendingEvents();
  }

  // Three paragraphs of real content: a bold title, a plain paragraph, a justified one.
  RichText Article() {
    // Many tests hard-code the offsets this content gives: the title is 0 to 14, its break 15, the
    // bold text 16 to 29, and plain text starts at 30. substr counts bytes, so the split at 14
    // gives 14 characters only while the start of kArticle1 is plain ASCII. Changing the title or
    // the split shifts those expectations.
    return Doc({Para({{"Art. 12   Oneri", kTitle}}, kTitle, paCenter),
                Para({{kArticle1.substr(0, 14), kBold}, {kArticle1.substr(14), kPlain}}, kPlain, paLeft),
                Para({{kArticle2, kPlain}}, kPlain, paJustify)});
  }

  // What typing does: GtkTextView inserts the committed text inside one user action.
  void Type(const std::string& text) {
    // The text goes in at the caret and a selection is not replaced, so callers first collapse it
    // with SetSelStart. The begin and end calls must stay paired around the insertion, since work
    // tied to the end of a user action runs when the outermost one closes.
    auto buffer = memo_.Buffer();
    buffer->begin_user_action();
    buffer->insert_interactive_at_cursor(text);
    buffer->end_user_action();
  }

  // Drops the result of GetTextAttributes, so an offset at or past the end of the text quietly
  // yields the default attributes instead of failing.
  TFontParams At(int offset) {
    TFontParams font;
    memo_.GetTextAttributes(offset, font);
    return font;
  }

  // Declared before memo_, so it is destroyed after it: the editor goes away while the window
  // holding it still exists.
  Gtk::Window window_;
  RichMemo memo_;
};

// ---- The buffer round trip ----------------------------------------------------------------

struct RoundTripCase {
  // Printed when a comparison fails, because all cases run in one loop and a line number alone
  // would not tell them apart.
  const char* name;
  RichText document;
};

// One editor takes all the documents in turn, so a case also fails if alignment, tags or break
// fonts of the document before it leak into the next. The comparison covers whole RichText values:
// runs, paragraph alignments and break fonts.
TEST_F(RichMemoTest, BufferRoundTripKeepsEveryAttributeAndAlignment) {
  // TColor keeps red in its lowest byte: 0x0000FF is red, 0x00FF00 green and 0xFF0000 blue, the
  // reverse of the usual web order.
  const TFontParams red = Font("FreeSans", 11, 0, 0x0000FF);
  const std::vector<RoundTripCase> cases = {
      {"one plain paragraph", Doc({Para({{"Capitolato speciale d'appalto", kPlain}}, kPlain, paLeft)})},
      {"every alignment", Doc({Para({{"sinistra", kPlain}}, kPlain, paLeft), Para({{"destra", kPlain}}, kPlain, paRight),
                               Para({{"centro", kPlain}}, kPlain, paCenter), Para({{kArticle3, kPlain}}, kPlain, paJustify)})},
      {"every style alone and together",
       Doc({Para({{"grassetto ", kBold},
                          {"corsivo ", Font("FreeSans", 11, fsItalic)},
                          {"sottolineato ", Font("FreeSans", 11, fsUnderline)},
                          {"barrato ", Font("FreeSans", 11, fsStrikeOut)},
                          {"tutti", Font("FreeSans", 11, fsBold | fsItalic | fsUnderline | fsStrikeOut)}}, kPlain, paLeft)})},
      {"families, sizes and colours",
       Doc({Para({{"Times ", Font("Times New Roman", 12)},
                          {"Liberation ", Font("Liberation Serif", 8)},
                          {"grande ", Font("FreeSans", 72)},
                          {"rosso ", red},
                          {"verde ", Font("FreeSans", 11, 0, 0x00FF00)},
                          {"blu", Font("FreeSans", 11, 0, 0xFF0000)},
                          {" sconosciuto", Font("Nessuna Fonte Installata", 1638, fsItalic, 0x123456)},
                          {" senza nome", Font("", 11)}}, kPlain, paLeft)})},
      {"background colours and vertical positions",
       Doc({Para({{"evidenziato ", WithBackground(kPlain, 0x00FFFF)},
                          {"nero su bianco ", WithBackground(kPlain, 0xFFFFFF)},
                          {"m", kPlain},
                          {"2", WithPosition(kPlain, TVScriptPos::vpSuperScript)},
                          {" H", kPlain},
                          {"2", WithPosition(kPlain, TVScriptPos::vpSubScript)},
                          {"O", kPlain}}, kPlain, paLeft)})},
      {"accents, euro, quotes and a character beyond the BMP",
       Doc({Para({{"àèéìòù ÀÈÉÌÒÙ € “virgolette” ‘singole’ «caporali» 𝄞 ½", kPlain}}, kPlain, paLeft)})},
      {"empty paragraphs first, between and last, with their own break fonts",
       Doc({Para({}, Font("FreeSans", 20), paCenter), Para({{kArticle1, kPlain}}, kPlain, paLeft),
            Para({}, Font("Liberation Sans", 8, fsBold), paRight), Para({}, kBold, paJustify),
            Para({{kArticle2, red}}, Font("FreeSans", 10), paLeft), Para({}, kPlain, paCenter)})},
      {"a break in another font than its line",
       Doc({Para({{" ", Font("Liberation Serif", 10)}}, Font("FreeSans", 11), paLeft),
            Para({{"fine", kPlain}}, kPlain, paLeft)})},
      {"the last paragraph's break font other than the default", [] {
         // Two paragraphs give the buffer "a\nb", with a single break character. The last
         // paragraph's BreakFont therefore has no character to sit on and must be kept some other
         // way to come back from GetRichText.
         RichText document = Doc({Para({{"a", kPlain}}, kPlain, paLeft), Para({{"b", kPlain}}, kPlain, paRight)});
         document.Paragraphs.back().BreakFont = kTitle;
         return document;
       }()},
      {"an empty document", Doc({Para({}, kPlain, paLeft)})},
      {"an empty document, centred", Doc({Para({}, kPlain, paCenter)})},
      {"the real article", Article()},
  };
  for (const RoundTripCase& c : cases) {
    memo_.SetRichText(c.document);
    // Pending events run before the document is read back, so the comparison also covers whatever
    // the editor or the view does to the buffer from the event loop.
    RunPendingEvents(std::chrono::milliseconds(0));
    const RichText back = memo_.GetRichText();
    EXPECT_EQ(back, c.document) << c.name << "\nset:\n"
                                << Describe(c.document) << "got:\n"
                                << Describe(back);
  }
}

// Three paragraphs are joined by two breaks, and the last paragraph adds none. The expected count
// is built with g_utf8_strlen because CharCount is in characters, while std::string::size would
// count bytes.
TEST_F(RichMemoTest, BufferHoldsTheTextWithOneCharacterPerBreak) {
  memo_.SetRichText(Article());
  EXPECT_EQ(memo_.Text(), "Art. 12   Oneri\n" + kArticle1 + "\n" + kArticle2);
  EXPECT_EQ(memo_.CharCount(), static_cast<int>(15 + 1 + g_utf8_strlen(kArticle1.c_str(), -1) + 1 +
                                                g_utf8_strlen(kArticle2.c_str(), -1)));
}

TEST_F(RichMemoTest, TextOfTheModelIsMadeInsertable) {
  // The buffer holds no NUL and only valid UTF-8; "\r" and U+2029 become one "\n".
  memo_.SetRichText(Doc({Para({{std::string("a\0b", 3) + "\xff" + "c", kPlain}}, kPlain, paLeft)}));
  // The NUL vanishes and the stray byte 0xFF becomes U+FFFD, written as EF BF BD. The literal is
  // split before "c" because c is a hexadecimal digit and would otherwise be read as part of the
  // \xBD escape.
  EXPECT_EQ(memo_.Text(),
            "ab\xEF\xBF\xBD"
            "c");
  // A run holds no break: a stray one becomes a blank.
  memo_.SetRichText(Doc({Para({{"x\ry\nz\xE2\x80\xA9w", kPlain}}, kPlain, paLeft)}));
  // Each break becomes exactly one blank, including U+2029 with its three bytes, so four letters
  // and three blanks remain and the document stays one paragraph.
  EXPECT_EQ(memo_.Text(), "x y z w");
  memo_.Clear();
  // This insertion goes straight to the buffer, past SetRichText, so the breaks have to be
  // normalised for any inserted text. The pair "\r\n" must give one break, not two.
  memo_.Buffer()->insert_at_cursor("uno\r\ndue\rtre\xE2\x80\xA9quattro");
  EXPECT_EQ(memo_.Text(), "uno\ndue\ntre\nquattro");
  int start = 0, length = 0;
  memo_.GetParaRange(0, start, length);
  // Three letters of "uno" plus its single break.
  EXPECT_EQ(length, 4);
}

// ---- Selection ----------------------------------------------------------------------------

struct SelectionCase {
  // The first pair is what is passed to the setters, the second what the getters must then report
  // after clamping to the text.
  int setStart, setLength;
  int start, length;
};

// The order matters: SetSelStart places the caret and collapses the selection, then SetSelLength
// extends from there. Out-of-range values are clamped: start -7 becomes 0, a length of -4 becomes
// 0, and count - 3 with length 10 leaves 3. The INT_MAX case requires that start plus length does
// not overflow an int.
TEST_F(RichMemoTest, SelStartThenSelLengthSelectsThatRange) {
  memo_.SetRichText(Article());
  const int count = memo_.CharCount();
  const std::vector<SelectionCase> cases = {
      {0, 0, 0, 0},
      {0, 5, 0, 5},
      {16, 14, 16, 14},
      {40, 0, 40, 0},
      {count, 0, count, 0},
      {count - 3, 10, count - 3, 3},
      {count + 50, 4, count, 0},
      {-7, 3, 0, 3},
      {10, -4, 10, 0},
      {5, INT_MAX, 5, count - 5},
  };
  for (const SelectionCase& c : cases) {
    memo_.SetSelStart(c.setStart);
    // From the second case on, a selection may be left over from the case before, so this shows
    // that setting the start drops it.
    EXPECT_EQ(memo_.SelLength(), 0) << c.setStart;
    memo_.SetSelLength(c.setLength);
    EXPECT_EQ(memo_.SelStart(), c.start) << c.setStart << "," << c.setLength;
    EXPECT_EQ(memo_.SelLength(), c.length) << c.setStart << "," << c.setLength;
  }
}

TEST_F(RichMemoTest, OffsetsCountCharactersNotBytes) {
  memo_.SetRichText(Doc({Para({{"città € più", kPlain}}, kPlain, paLeft)}));
  // In "città € più" the à is character 4, followed by a blank and the euro sign. These three
  // characters take 2 + 1 + 3 = 6 bytes, so an offset or length in bytes would cut the text
  // elsewhere.
  memo_.SetSelStart(4);
  memo_.SetSelLength(3);
  Gtk::TextIter from, to;
  memo_.Buffer()->get_selection_bounds(from, to);
  EXPECT_EQ(memo_.Buffer()->get_text(from, to).raw(), "à €");
}

TEST_F(RichMemoTest, SelectionMadeRightToLeftReadsFromItsLowerEnd) {
  memo_.SetRichText(Article());
  auto buffer = memo_.Buffer();
  // The first iterator becomes the caret and the second the other end, so the caret sits at 10,
  // below the anchor at 30. The start must be the lower of the two, not whichever end was set
  // first.
  buffer->select_range(buffer->get_iter_at_offset(10), buffer->get_iter_at_offset(30));
  EXPECT_EQ(memo_.SelStart(), 10);
  EXPECT_EQ(memo_.SelLength(), 20);
}

TEST_F(RichMemoTest, SelectAllSelectsTheWholeTextAndNothingWhenEmpty) {
  memo_.SetRichText(Article());
  memo_.SelectAll();
  EXPECT_EQ(memo_.SelStart(), 0);
  EXPECT_EQ(memo_.SelLength(), memo_.CharCount());
  memo_.Clear();
  memo_.SelectAll();
  EXPECT_EQ(memo_.SelStart(), 0);
  EXPECT_EQ(memo_.SelLength(), 0);
}

// ---- Character attributes -----------------------------------------------------------------

TEST_F(RichMemoTest, GetTextAttributesGivesTheCharacterAtTheOffset) {
  memo_.SetRichText(Article());
  const int count = memo_.CharCount();
  struct Case {
    int offset;
    TFontParams font;
    bool inside;
  };
  const std::vector<Case> cases = {
      {0, kTitle, true},
      {14, kTitle, true},
      {15, kTitle, true},  // the title's break
      {16, kBold, true},
      {29, kBold, true},
      {30, kPlain, true},
      {count - 1, kPlain, true},
      {count, kDefault, false},  // the end of the text: the editor's default attributes
      {count + 10, kDefault, false},
  };
  for (const Case& c : cases) {
    // The record is filled with values no case expects, so a call that returns false without
    // writing the default attributes would be caught.
    TFontParams font = Font("x", 99, fsItalic, 0x777777);
    EXPECT_EQ(memo_.GetTextAttributes(c.offset, font), c.inside) << c.offset;
    EXPECT_EQ(font, c.font) << c.offset << ": " << Describe(font);
  }
  memo_.Clear();
  // In an empty editor offset 0 is already the end of the text, so the default attributes apply.
  EXPECT_EQ(At(0), kDefault);
}

TEST_F(RichMemoTest, DefaultAttributesFollowTheDefaultFont) {
  EXPECT_EQ(memo_.DefaultAttributes(), kDefault);
  RichMemo preview;  // the preview window's editor: the widget's default font
  // The expected family is read from the widget's own style, since it depends on the theme of the
  // machine. For the same reason the size is only required to be positive.
  const Pango::FontDescription theme = preview.View().get_style()->get_font();
  EXPECT_EQ(preview.DefaultAttributes().Name, theme.get_family().raw());
  EXPECT_GT(preview.DefaultAttributes().Size, 0);
}

// Each case starts from a fresh article and compares all characters, breaks included, with a
// snapshot taken before the call. This catches attributes that spill over the range as well as
// ones not applied inside it. A new case needs a start inside the text, because the last check
// reads the character at that offset.
TEST_F(RichMemoTest, SetTextAttributesGivesTheWholeRecordToTheRange) {
  struct Case {
    const char* name;
    int start, length;
    TFontParams font;
  };
  // Every optional field is set at once, so a field that is left out when the record is applied
  // shows up as a difference.
  const TFontParams everything = WithPosition(
      WithBackground(Font("Liberation Serif", 16, fsItalic | fsStrikeOut, 0x3366CC), 0xEEEEEE),
      TVScriptPos::vpSuperScript);
  const std::vector<Case> cases = {
      {"inside the plain text", 40, 8, Font("FreeSans", 14, fsItalic, 0x0000FF)},
      {"across bold and plain", 20, 20, Font("Liberation Sans", 9)},
      {"across a paragraph break", 60, 40, kBold},
      {"every field", 5, 3, everything},
      {"the first character", 0, 1, kPlain},
      {"running past the end", 120, 1000, Font("FreeSans", 8, fsUnderline)},
      {"the largest length", 150, INT_MAX, Font("FreeSans", 8, fsStrikeOut)},
  };
  for (const Case& c : cases) {
    memo_.SetRichText(Article());
    const int count = memo_.CharCount();
    std::vector<TFontParams> before;
    for (int i = 0; i < count; ++i) before.push_back(At(i));
    memo_.SetTextAttributes(c.start, c.length, c.font);
    for (int i = 0; i < count; ++i) {
      // The sum is done in 64 bits: 150 + INT_MAX does not fit an int, and signed overflow would
      // make the expectation itself undefined.
      const bool inside = i >= c.start && i < std::int64_t{c.start} + c.length;
      EXPECT_EQ(At(i), inside ? c.font : before[i])
          << c.name << " at " << i << ": " << Describe(At(i));
    }
    // The attributes survive the model.
    memo_.SetRichText(memo_.GetRichText());
    EXPECT_EQ(At(c.start), c.font) << c.name;
  }
}

TEST_F(RichMemoTest, SetTextAttributesWithLengthZeroChangesNothingAndLeavesNothingPending) {
  memo_.SetRichText(Article());
  const RichText before = memo_.GetRichText();
  // The starts cover the first character, a paragraph start, plain text and the end of the text,
  // where there is no character to format.
  for (int start : {0, 16, 40, memo_.CharCount()}) {
    memo_.SetTextAttributes(start, 0, Font("Liberation Serif", 30, fsBold | fsItalic, 0x00FF00));
    EXPECT_EQ(memo_.GetRichText(), before) << start;
  }
  // Text typed at the caret afterwards takes its neighbour's attributes, not the record.
  memo_.SetSelStart(40);
  memo_.SetTextAttributes(memo_.SelStart(), memo_.SelLength(),
                          Font("Liberation Serif", 30, fsBold));
  // Offset 40 lies in the plain text, so all three letters at 40 to 42 must be plain. If the
  // zero-length call had left its record waiting for the next insertion, they would be bold at
  // size 30.
  Type("XYZ");
  for (int i = 40; i < 43; ++i) EXPECT_EQ(At(i), kPlain) << i;
}

TEST_F(RichMemoTest, FontFormTakesFamilySizeStyleAndColourAndDropsBackgroundAndPosition) {
  struct Case {
    const char* font;
    TColor color;
    TFontParams expected;
  };
  const std::vector<Case> cases = {
      {"Liberation Serif Bold Italic 14", 0, Font("Liberation Serif", 14, fsBold | fsItalic)},
      {"FreeSans 9", 0x0000FF, Font("FreeSans", 9, 0, 0x0000FF)},
      {"DejaVu Sans Bold 72", 0, Font("DejaVu Sans", 72, fsBold)},
  };
  for (const Case& c : cases) {
    memo_.SetRichText(Doc({Para({{"indice H", WithBackground(kPlain, 0x00FFFF)},
                                         {"2", WithPosition(kPlain, TVScriptPos::vpSubScript)},
                                         {"O e resto", kPlain}}, kPlain, paLeft)}));
    // "indice H" fills offsets 0 to 7 and the subscript "2" is at 8, so the range 7 to 8 covers
    // one character with a background and one with a position. Both must come out equal to the
    // same record, without either. Offsets 6 and 9 check that the neighbours are untouched.
    memo_.SetTextAttributes(7, 2, Pango::FontDescription(c.font), c.color);
    EXPECT_EQ(At(6), WithBackground(kPlain, 0x00FFFF)) << c.font;
    EXPECT_EQ(At(7), c.expected) << c.font << ": " << Describe(At(7));
    EXPECT_EQ(At(8), c.expected) << c.font;
    EXPECT_EQ(At(9), kPlain) << c.font;
  }
  // A pixel size counts 96 pixels to the inch.
  Pango::FontDescription pixels;
  pixels.set_family("FreeSans");
  pixels.set_absolute_size(15 * PANGO_SCALE);
  // 15 pixels are 15 * 72 / 96 = 11.25 points, stored as the whole number 11.
  EXPECT_EQ(RichMemo::FontParamsOf(pixels).Size, 11);
  // With nothing selected the font form changes nothing either.
  memo_.SetRichText(Article());
  const RichText before = memo_.GetRichText();
  memo_.SetTextAttributes(10, 0, Pango::FontDescription("FreeSans Bold 30"));
  EXPECT_EQ(memo_.GetRichText(), before);
}

// ---- Paragraphs ---------------------------------------------------------------------------

// Four paragraphs: "Primo paragrafo." (16 + break), "" (break), "Terzo è qui." (12 + break),
// "Quarto" (6, no break).
RichText FourParagraphs() {
  // As offsets: the first paragraph is 0 to 16 with its break, the empty one is 17, the third 18
  // to 30, and the last 31 to 36, with 37 as the end of the text. The paragraph tests below rely
  // on these numbers.
  return Doc({Para({{"Primo paragrafo.", kPlain}}, kPlain, paLeft), Para({}, kPlain, paLeft),
              Para({{"Terzo è qui.", kPlain}}, kPlain, paLeft), Para({{"Quarto", kPlain}}, kPlain, paLeft)});
}

TEST_F(RichMemoTest, GetParaRangeGivesStartAndLengthWithTheBreak) {
  memo_.SetRichText(FourParagraphs());
  struct Case {
    int offset, start, length;
  };
  const std::vector<Case> cases = {
      {0, 0, 17},   {8, 0, 17},   {16, 0, 17},  // the break belongs to its paragraph
      {17, 17, 1},                              // the empty paragraph: its break only
      {18, 18, 13}, {30, 18, 13},               // right after a break: the next paragraph
      {31, 31, 6},  {36, 31, 6},  {37, 31, 6},  // the last paragraph has no break; the end is in it
      {99, 31, 6},  {-3, 0, 17},
  };
  // Offsets outside the text still succeed: 99 is treated like the end and -3 like the start. Both
  // outputs begin at -1, so a value that was not written cannot pass for a result.
  for (const Case& c : cases) {
    int start = -1, length = -1;
    EXPECT_TRUE(memo_.GetParaRange(c.offset, start, length));
    EXPECT_EQ(start, c.start) << c.offset;
    EXPECT_EQ(length, c.length) << c.offset;
  }
}

TEST_F(RichMemoTest, GetParaRangeAtTheEndAfterABreakAndInAnEmptyEditor) {
  int start = -1, length = -1;
  // A fresh editor has one paragraph with no characters and no break, hence start 0 and length 0.
  memo_.GetParaRange(0, start, length);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 0);

  // A text ending with a break: the end is an empty last paragraph.
  memo_.SetRichText(Doc({Para({{"uno", kPlain}}, kPlain, paLeft), Para({}, kPlain, paLeft)}));
  // The text is "uno\n", four characters. Offset 4 is past the break and belongs to the empty last
  // paragraph, while offset 3 is the break itself and still belongs to the first.
  memo_.GetParaRange(4, start, length);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(length, 0);
  memo_.GetParaRange(3, start, length);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, 4);

  // A paragraph of 40 characters at offset 120, followed by another.
  memo_.SetRichText(
      Doc({Para({{std::string(119, 'a'), kPlain}}, kPlain, paLeft),
           Para({{std::string(40, 'b'), kPlain}}, kPlain, paLeft), Para({{"c", kPlain}}, kPlain, paLeft)}));
  // 119 letters plus a break put the second paragraph at 120, and its 40 letters plus a break make
  // 41. Asking from 130 shows that the search goes back to the paragraph's start.
  memo_.GetParaRange(130, start, length);
  EXPECT_EQ(start, 120);
  EXPECT_EQ(length, 41);
}

// The end of the range is exclusive. Start 8 with length 15 ends at 23, inside the third
// paragraph, so three paragraphs change. Start 0 with length 17 ends at 17, where the empty
// paragraph begins, so that one keeps its alignment. A length of 0 still acts on the paragraph
// holding the caret, unlike SetTextAttributes, which then does nothing.
TEST_F(RichMemoTest, SetParaAlignmentAlignsEveryTouchedParagraphWhole) {
  struct Case {
    const char* name;
    int start, length;
    std::vector<TParaAlignment> expected;
  };
  const std::vector<Case> cases = {
      {"caret inside a paragraph", 5, 0, {paCenter, paLeft, paLeft, paLeft}},
      {"caret on the empty paragraph", 17, 0, {paLeft, paCenter, paLeft, paLeft}},
      {"middle of the first into the middle of the third",
       8,
       15,
       {paCenter, paCenter, paCenter, paLeft}},
      {"ending right after a break", 0, 17, {paCenter, paLeft, paLeft, paLeft}},
      {"starting on a break", 16, 2, {paCenter, paCenter, paLeft, paLeft}},
      {"caret at the end of the text", 37, 0, {paLeft, paLeft, paLeft, paCenter}},
      {"everything", 0, 37, {paCenter, paCenter, paCenter, paCenter}},
      {"past the end", 30, 500, {paLeft, paLeft, paCenter, paCenter}},
      {"the largest length", 30, INT_MAX, {paLeft, paLeft, paCenter, paCenter}},
  };
  for (const Case& c : cases) {
    memo_.SetRichText(FourParagraphs());
    const RichText before = memo_.GetRichText();
    memo_.SetParaAlignment(c.start, c.length, paCenter);
    const RichText after = memo_.GetRichText();
    // An assertion that stops the test, because the loop below indexes four paragraphs.
    ASSERT_EQ(after.Paragraphs.size(), 4u) << c.name;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(after.Paragraphs[i].Alignment, c.expected[i]) << c.name << ", paragraph " << i;
      EXPECT_EQ(after.Paragraphs[i].Runs, before.Paragraphs[i].Runs)
          << c.name;  // characters keep theirs
    }
    // Applying it twice changes nothing more.
    memo_.SetParaAlignment(c.start, c.length, paCenter);
    EXPECT_EQ(memo_.GetRichText(), after) << c.name;
  }
}

TEST_F(RichMemoTest, EveryAlignmentIsShownAndJustifiedTextIsFilled) {
  memo_.SetRichText(Doc({Para({{kArticle3 + " " + kArticle3, kPlain}}, kPlain, paLeft)}));
  // Left comes last because the document starts out left-aligned: going back to it from fill tests
  // a real change, and an earlier alignment left in place would show.
  const struct {
    TParaAlignment alignment;
    GtkJustification shown;
  } cases[] = {{paRight, GTK_JUSTIFY_RIGHT},
               {paCenter, GTK_JUSTIFY_CENTER},
               {paJustify, GTK_JUSTIFY_FILL},
               {paLeft, GTK_JUSTIFY_LEFT}};
  for (const auto& c : cases) {
    // Aligned through a caret at 3 and read at 50, so the whole paragraph must have changed, not
    // just the characters near the caret.
    memo_.SetParaAlignment(3, 0, c.alignment);
    EXPECT_EQ(memo_.GetParaAlignment(50), c.alignment);
    // The call returns a fresh set of attributes owned by the caller, hence the unref below.
    // gtk_text_iter_get_attributes then lays the values of the tags at the iterator over it, which
    // gives the justification the view will draw with.
    GtkTextAttributes* values = gtk_text_view_get_default_attributes(memo_.View().gobj());
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(memo_.Buffer()->gobj(), &start);
    gtk_text_iter_get_attributes(&start, values);
    EXPECT_EQ(values->justification, c.shown) << c.alignment;
    gtk_text_attributes_unref(values);
  }
  EXPECT_EQ(memo_.View().get_wrap_mode(), Gtk::WRAP_WORD);
}

TEST_F(RichMemoTest, AnEmptyLastParagraphKeepsItsAlignment) {
  memo_.SetRichText(Doc({Para({{"uno", kPlain}}, kPlain, paLeft), Para({}, kPlain, paLeft)}));
  // Offset 4 is the end of "uno\n", so the last paragraph has no character that a tag could cover.
  // Its alignment must be held apart from the text, must not spread to the first paragraph, and
  // must go back to left on Clear.
  memo_.SetParaAlignment(4, 0, paRight);
  EXPECT_EQ(memo_.GetParaAlignment(4), paRight);
  EXPECT_EQ(memo_.GetParaAlignment(0), paLeft);
  EXPECT_EQ(memo_.GetRichText().Paragraphs.back().Alignment, paRight);
  memo_.Clear();
  EXPECT_EQ(memo_.GetParaAlignment(0), paLeft);
}

// ---- Lines and clearing -------------------------------------------------------------------

TEST_F(RichMemoTest, LinesAreThePlainLinesWithoutAFinalEmptyOne) {
  struct Case {
    RichText document;
    std::vector<std::string> lines;
  };
  // One empty line at most is dropped at the end. The text "\nb\n\n" holds four paragraphs and
  // gives "", "b" and "", while an empty editor gives no lines at all.
  const std::vector<Case> cases = {
      {Doc({Para({}, kPlain, paLeft)}), {}},
      {Doc({Para({{"uno", kBold}}, kPlain, paLeft)}), {"uno"}},
      {Doc({Para({{"uno", kPlain}}, kPlain, paLeft), Para({{"due ", kBold}, {"è", kPlain}}, kPlain, paCenter),
            Para({{"tre", kPlain}}, kPlain, paLeft), Para({}, kPlain, paLeft)}),
       {"uno", "due è", "tre"}},
      {Doc({Para({}, kPlain, paLeft), Para({{"b", kPlain}}, kPlain, paLeft), Para({}, kPlain, paLeft), Para({}, kPlain, paLeft)}),
       {"", "b", ""}},
      {Article(), {"Art. 12   Oneri", kArticle1, kArticle2}},
  };
  for (const Case& c : cases) {
    memo_.SetRichText(c.document);
    EXPECT_EQ(memo_.Lines(), c.lines) << Describe(c.document);
  }
}

TEST_F(RichMemoTest, ClearEmptiesTheEditor) {
  memo_.SetRichText(Article());
  memo_.SetParaAlignment(0, 0, paRight);
  memo_.Clear();
  EXPECT_EQ(memo_.CharCount(), 0);
  EXPECT_EQ(memo_.Lines(), std::vector<std::string>{});
  // An empty editor still yields one empty paragraph, not zero, and the right alignment set before
  // Clear is gone.
  EXPECT_EQ(memo_.GetRichText(), Doc({Para({}, kPlain, paLeft)}));
}

// ---- RTF ----------------------------------------------------------------------------------

TEST_F(RichMemoTest, RtfRoundTripsThroughTheEditor) {
  memo_.SetRichText(Article());
  const std::string rtf = memo_.Rtf();
  // The editor must produce exactly what WriteRtf gives for the same model, so anything lost or
  // added in the buffer shows up as different RTF.
  EXPECT_EQ(rtf, WriteRtf(Article()));
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u);
  memo_.Clear();
  memo_.SetRtf(rtf);
  EXPECT_EQ(memo_.GetRichText(), Article()) << Describe(memo_.GetRichText());
  EXPECT_EQ(memo_.Rtf(), rtf);
}

TEST_F(RichMemoTest, SetRtfReadsAttributesAndAlignment) {
  // Font sizes in RTF are in half points, so \fs28 is 14 and \fs22 is 11. The colour table begins
  // with an empty entry, which makes \cf1 the red one. The last \par leaves an empty final
  // paragraph, which Lines leaves out.
  memo_.SetRtf(
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil FreeSans;}{\\f1\\fnil Liberation Serif;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}"
      "\\pard\\qc\\f1\\fs28\\b Art. 1\\b0\\par "
      "\\pard\\qj\\f0\\fs22 L'appaltatore \\i citt\\u224 \\i0  e \\cf1 \\u8364  5\\cf0\\par }");
  EXPECT_EQ(memo_.Lines(), (std::vector<std::string>{"Art. 1", "L'appaltatore città e € 5"}));
  EXPECT_EQ(At(0), Font("Liberation Serif", 14, fsBold));
  EXPECT_EQ(memo_.GetParaAlignment(0), paCenter);
  EXPECT_EQ(memo_.GetParaAlignment(10), paJustify);
  // "Art. 1" and its break take 7 characters and "L'appaltatore " takes 14, so the italic word
  // starts at 21. Counting on, à is 25 and the euro sign 29.
  EXPECT_EQ(At(21), Font("FreeSans", 11, fsItalic));     // c of città
  EXPECT_EQ(At(29), Font("FreeSans", 11, 0, 0x0000FF));  // €
}

TEST_F(RichMemoTest, SetRtfOfEmptyTextEmptiesAndPlainTextIsReadAsLines) {
  memo_.SetRichText(Article());
  memo_.SetRtf("");
  EXPECT_EQ(memo_.CharCount(), 0);
  // Text without an RTF header is taken as plain lines with the default attributes. Its final
  // newline opens an empty paragraph, which Lines does not report.
  memo_.SetRtf("Modifica testo\nper Fortes\n");
  EXPECT_EQ(memo_.Lines(), (std::vector<std::string>{"Modifica testo", "per Fortes"}));
  EXPECT_EQ(At(0), kDefault);
  // Malformed RTF is read as far as it goes and reports nothing.
  memo_.SetRtf("{\\rtf1\\ansi {\\b grassetto");
  EXPECT_EQ(memo_.Lines(), std::vector<std::string>{"grassetto"});
}

TEST_F(RichMemoTest, SaveRichTextWritesTheRtfBytes) {
  memo_.SetRichText(Article());
  std::ostringstream out;
  memo_.SaveRichText(out);
  EXPECT_EQ(out.str(), memo_.Rtf());
}

// ---- The user's edits ---------------------------------------------------------------------

TEST_F(RichMemoTest, TypedTextTakesItsNeighboursAttributesAndParagraph) {
  memo_.SetRichText(Article());
  struct Case {
    const char* name;
    // A negative caret stands for the end of the text, whose offset is known only once the article
    // is loaded.
    int caret;
    TFontParams expected;
  };
  // Typed text follows the character before it: at 30 it continues the bold ending at 29, although
  // 30 itself is plain. At 16 the character before is the title's break, in another paragraph, so
  // the text follows the bold character after the caret instead. At 0 there is nothing before, so
  // the title's first character decides.
  const std::vector<Case> cases = {
      {"inside bold text", 20, kBold},
      {"after the last bold character", 30, kBold},
      {"at the start of a paragraph", 16, kBold},
      {"at the end of the text", -1, kPlain},
      {"at the start of the text", 0, kTitle},
  };
  for (const Case& c : cases) {
    memo_.SetRichText(Article());
    const int caret = c.caret < 0 ? memo_.CharCount() : c.caret;
    // Read before typing, so that the check afterwards compares with the paragraph as it was.
    const TParaAlignment alignment = memo_.GetParaAlignment(caret);
    memo_.SetSelStart(caret);
    Type("nuovo");
    for (int i = caret; i < caret + 5; ++i) EXPECT_EQ(At(i), c.expected) << c.name << " at " << i;
    EXPECT_EQ(memo_.GetParaAlignment(caret), alignment) << c.name;
    EXPECT_EQ(memo_.GetRichText().Paragraphs.size(), 3u) << c.name;
  }
}

TEST_F(RichMemoTest, TypedTextInAnEmptyEditorHasTheDefaultAttributes) {
  Type("Capitolo primo");
  EXPECT_EQ(At(0), kDefault);
  EXPECT_EQ(memo_.GetRichText(), Doc({Para({{"Capitolo primo", kDefault}}, kPlain, paLeft)}));
}

TEST_F(RichMemoTest, BreaksTypedOrDeletedKeepParagraphsAlignedWhole) {
  memo_.SetRichText(Article());
  // A break typed inside the centred title gives two centred paragraphs.
  memo_.SetSelStart(7);
  Type("\n");
  RichText after = memo_.GetRichText();
  ASSERT_EQ(after.Paragraphs.size(), 4u);
  EXPECT_EQ(after.Paragraphs[0].Alignment, paCenter);
  EXPECT_EQ(after.Paragraphs[1].Alignment, paCenter);
  EXPECT_EQ(after.Paragraphs[0].BreakFont, kTitle);
  // A break typed at the end of the justified last paragraph: an empty justified paragraph.
  memo_.SetSelStart(memo_.CharCount());
  Type("\n");
  EXPECT_EQ(memo_.GetParaAlignment(memo_.CharCount()), paJustify);
  // Deleting the break between the title's second half and the left paragraph joins them
  // into one centred paragraph.
  auto buffer = memo_.Buffer();
  int start = 0, length = 0;
  // Offset 9 lies in the title's second half, which gives start 8 and length 9. The last character
  // of that range, at 16, is the break to erase.
  memo_.GetParaRange(9, start, length);
  buffer->begin_user_action();
  buffer->erase_interactive(buffer->get_iter_at_offset(start + length - 1),
                            buffer->get_iter_at_offset(start + length));
  buffer->end_user_action();
  after = memo_.GetRichText();
  // Three paragraphs became four with the first typed break and five with the second. Removing one
  // break brings them back to four.
  ASSERT_EQ(after.Paragraphs.size(), 4u);
  EXPECT_EQ(after.Paragraphs[1].Alignment, paCenter);
  EXPECT_EQ(after.Paragraphs[1].Runs.front().Text, "   Oneri");
  // Deleting from the start of the justified paragraph to the end leaves an empty last
  // paragraph, still justified.
  memo_.GetParaRange(memo_.CharCount() - 2, start, length);
  buffer->erase(buffer->get_iter_at_offset(start), buffer->end());
  EXPECT_EQ(memo_.GetParaAlignment(memo_.CharCount()), paJustify);
}

TEST_F(RichMemoTest, KeysTypedIntoTheFocusedEditorArriveWithAttributes) {
  memo_.SetRichText(Article());
  memo_.View().grab_focus();
  memo_.SetSelStart(20);
  // Focus has to settle before the keys are sent. They arrive through the event loop, which is why
  // events run again before the text is checked.
  RunPendingEvents();
  for (guint key : {GDK_KEY_x, GDK_KEY_y})
    gtk_test_widget_send_key(GTK_WIDGET(memo_.View().gobj()), key, GdkModifierType(0));
  RunPendingEvents();
  // Caret 20 is four characters into the second paragraph, so "xy" lands between "L'ap" and "pa".
  EXPECT_EQ(memo_.GetRichText().Paragraphs[1].Runs.front().Text.substr(0, 8), "L'apxypa");
  EXPECT_EQ(At(20), kBold);
  EXPECT_EQ(At(21), kBold);
}

TEST_F(RichMemoTest, PastedTextKeepsTheAttributesItBrings) {
  memo_.SetRichText(Article());
  auto buffer = memo_.Buffer();
  auto clipboard = Gtk::Clipboard::get();
  memo_.SetSelStart(16);
  memo_.SetSelLength(4);  // "L'ap", bold
  buffer->copy_clipboard(clipboard);
  // This also collapses the selection used for copying. Without it the paste would replace the
  // copied text instead of inserting at 50.
  memo_.SetSelStart(50);  // in plain text
  // A paste completes asynchronously once the clipboard delivers its content, so the test waits
  // for it before reading offsets.
  ASSERT_TRUE(testing::PasteAndWait(buffer, clipboard));
  for (int i = 50; i < 54; ++i) EXPECT_EQ(At(i), kBold) << i;
  EXPECT_EQ(At(49), kPlain);
  // The four pasted characters fill 50 to 53, so 54 is the character that was at 50 before.
  EXPECT_EQ(At(54), kPlain);
  // Plain text pasted into bold text stays plain; the title's centring does not come along.
  memo_.SetSelStart(60);
  memo_.SetSelLength(5);
  buffer->copy_clipboard(clipboard);
  memo_.SetSelStart(20);
  ASSERT_TRUE(testing::PasteAndWait(buffer, clipboard));
  EXPECT_EQ(At(19), kBold);
  for (int i = 20; i < 25; ++i) EXPECT_EQ(At(i), kPlain) << i;
  EXPECT_EQ(At(25), kBold);
  EXPECT_EQ(memo_.GetParaAlignment(20), paLeft);
}

// ---- Signals and the look -----------------------------------------------------------------

TEST_F(RichMemoTest, ChangedIsSignalledOncePerChangeOfText) {
  int changes = 0;
  memo_.SignalChanged().connect([&] { ++changes; });
  // Loading a document replaces the whole text but must be reported as one change. Changes of
  // attributes or alignment leave the count alone, and so does clearing an editor that is already
  // empty.
  memo_.SetRichText(Article());
  EXPECT_EQ(changes, 1);
  memo_.SetTextAttributes(0, 5, kBold);
  memo_.SetParaAlignment(0, 5, paRight);
  EXPECT_EQ(changes, 1);
  Type("a");
  EXPECT_EQ(changes, 2);
  memo_.Clear();
  EXPECT_EQ(changes, 3);
  memo_.Clear();
  EXPECT_EQ(changes, 3);
}

TEST_F(RichMemoTest, AClickInTheEditorIsSignalledAfterTheCaretMoved) {
  memo_.SetRichText(Article());
  // The caret starts at the far end, so a value below 15 inside the handler proves both that the
  // click moved it and that the signal came after the move.
  memo_.SetSelStart(memo_.CharCount());
  RunPendingEvents();
  int clicks = 0;
  int caret = -1;
  memo_.SignalClick().connect([&] {
    ++clicks;
    caret = memo_.SelStart();
  });
  // The view's top left corner is inside the title, the first line.
  Gdk::Rectangle first;
  // The location is in buffer coordinates. It can be used directly as a position in the text
  // window because the short article fits and the view is not scrolled.
  memo_.View().get_iter_location(memo_.Buffer()->begin(), first);
  // GtkTextView looks at which of its windows an event names, so the event must carry the text
  // window for the click to count as one in the text.
  GdkWindow* text_window = gtk_text_view_get_window(memo_.View().gobj(), GTK_TEXT_WINDOW_TEXT);
  GdkEventButton event{};
  event.window = text_window;
  event.send_event = TRUE;
  event.time = GDK_CURRENT_TIME;
  event.x = first.get_x() + 2;
  event.y = first.get_y() + 2;
  event.button = 1;
  // A press and its release together must count as a single click.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    event.type = type;
    gtk_widget_event(GTK_WIDGET(memo_.View().gobj()), reinterpret_cast<GdkEvent*>(&event));
  }
  RunPendingEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_LT(caret, 15);
}

TEST_F(RichMemoTest, SelectionStaysVisibleWithoutFocusAndScrollBarsComeWhenNeeded) {
  const Glib::RefPtr<Gtk::Style> style = memo_.View().get_style();
  // GTK draws the selection with the ACTIVE colours when the view has no focus. Making them equal
  // to the SELECTED ones keeps the selection visible while another window is in use.
  EXPECT_EQ(style->get_base(Gtk::STATE_ACTIVE), style->get_base(Gtk::STATE_SELECTED));
  EXPECT_EQ(style->get_text(Gtk::STATE_ACTIVE), style->get_text(Gtk::STATE_SELECTED));
  Gtk::PolicyType horizontal, vertical;
  memo_.get_policy(horizontal, vertical);
  EXPECT_EQ(horizontal, Gtk::POLICY_AUTOMATIC);
  EXPECT_EQ(vertical, Gtk::POLICY_AUTOMATIC);
  RichText longText = Article();
  // Forty more paragraphs are far taller than the 300-pixel window, so the automatic policy has to
  // bring up the vertical bar.
  for (int i = 0; i < 40; ++i)
    longText.Paragraphs.insert(longText.Paragraphs.begin(), Para({{kArticle3, kPlain}}, kPlain, paLeft));
  memo_.SetRichText(longText);
  // Layout and scrolling happen in the event loop after the text is set, so both conditions are
  // waited for rather than checked at once.
  EXPECT_TRUE(testing::RunUntil([&] { return memo_.get_vscrollbar()->is_visible(); }))
      << "no vertical scroll bar";
  memo_.SetSelStart(memo_.CharCount());
  EXPECT_TRUE(testing::RunUntil([&] { return memo_.get_vadjustment()->get_value() > 0; }))
      << "the view did not scroll to the caret";
}

}  // namespace
}  // namespace pattario
