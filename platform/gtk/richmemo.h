#pragma once
// RichMemo: the rich-text editor control (a GtkTextView in a scrolled window).
//
// The content is a GtkTextBuffer whose character attributes are GtkTextTags, one tag per
// distinct attribute value (cached), and whose paragraph alignment is a paragraph tag on
// every character of the paragraph. The buffer converts to and from the RichText model;
// RTF goes through the program's one reader and writer (platform/rtf/rtf.h).
//
// Offsets and lengths count characters (Unicode code points) from 0. A paragraph's
// length counts its closing break; the last paragraph has none.
//
// Conversion: every character, paragraph breaks included, has a character record; a
// paragraph's BreakFont is the record of its break. The last paragraph has no break: its
// BreakFont is the editor's default attributes unless the document set held another (kept
// until the end of the text is edited). Characters without attribute tags of their own
// (typed into an empty editor) have the default attributes. RichText -> buffer -> RichText
// gives the same RichText for documents without empty runs and without neighbouring runs of
// equal records (the normal form of richtext.h); GetRichText returns that form.
#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {

class RichMemo : public Gtk::ScrolledWindow {
 public:
  // The default font is the widget's default (the theme's font).
  RichMemo();
  ~RichMemo() override;

  // The whole content as one RTF document in the export form; empty text if the export
  // fails.
  std::string Rtf() const;
  // Replaces the whole content by the text read as RTF (plain text when it is not RTF);
  // empty text empties the editor. A failure of the import is not reported.
  void SetRtf(std::string_view rtf);
  // Writes Rtf() into the stream.
  void SaveRichText(std::ostream& out) const;

  RichText GetRichText() const;
  void SetRichText(const RichText& document);

  int SelStart() const;
  // Puts the caret at the offset (clamped to the text) and selects nothing.
  void SetSelStart(int start);
  int SelLength() const;
  // Selects from SelStart over the length (clamped to the text).
  void SetSelLength(int length);
  void SelectAll();

  // The attributes of the character at the offset; outside the text (at its end) the
  // editor's default attributes, and false.
  bool GetTextAttributes(int offset, TFontParams& params) const;
  // Gives every character of [start, start + length) all attributes of the record.
  // A length of 0 or less changes nothing.
  void SetTextAttributes(int start, int length, const TFontParams& params);
  // The font form: family, size, bold and italic from the font, the given colour, no
  // background colour, normal vertical position.
  void SetTextAttributes(int start, int length, const Pango::FontDescription& font,
                         TColor color = 0);
  static TFontParams FontParamsOf(const Pango::FontDescription& font, TColor color = 0);

  // Every paragraph holding a character of [start, start + length), or with length 0
  // the paragraph holding start, takes the alignment whole.
  void SetParaAlignment(int start, int length, TParaAlignment alignment);
  TParaAlignment GetParaAlignment(int offset) const;
  // The range of the paragraph holding the offset (the end of the text belongs to the
  // last paragraph).
  bool GetParaRange(int offset, int& start, int& length) const;

  // The plain lines of the text: breaks split lines, a final empty line is not counted.
  std::vector<std::string> Lines() const;
  // The plain text, paragraphs joined by "\n".
  std::string Text() const;
  int CharCount() const;
  void Clear();

  // The font of text without attributes of its own, and the attributes that
  // GetTextAttributes gives for it. A pixel size counts 96 pixels to the inch
  // ("FreeSans" at 13 pixels is 10 points, rounded).
  void SetDefaultFont(const Pango::FontDescription& font);
  const TFontParams& DefaultAttributes() const { return default_attributes_; }

  // The user or a command changed the content since it was last loaded: typing, deleting,
  // pasting, SetTextAttributes and SetParaAlignment set it; SetRtf, SetRichText and Clear
  // (the loads) clear it.
  bool Modified() const { return modified_; }
  void SetModified(bool modified);

  // The text changed (typing, pasting, Rtf written, cleared).
  sigc::signal<void>& signal_changed() { return signal_changed_; }
  // Modified() changed.
  sigc::signal<void>& SignalModifiedChanged() { return signal_modified_changed_; }
  // The left mouse button was released inside the editor, after the caret moved there.
  sigc::signal<void>& SignalClick() { return signal_click_; }

  Gtk::TextView& View() { return view_; }
  Glib::RefPtr<Gtk::TextBuffer> Buffer() const { return buffer_; }

 private:
  enum class TagKind {
    Family,
    Size,
    Bold,
    Italic,
    Underline,
    StrikeOut,
    Color,
    BkColor,
    HiddenBkColor,
    VScript,
    Alignment
  };
  struct TagInfo {
    TagKind kind;
    std::string name;        // Family
    std::int64_t value = 0;  // Size, colours, vertical position, alignment
  };
  // What the tags on one character say.
  struct CharFormat {
    bool tagged = false;  // carries attribute tags (always a family and a size tag)
    TFontParams font;
    std::optional<TParaAlignment> alignment;
  };
  // Text inserted by the user, given its neighbours' attributes when the user action ends.
  struct PendingInsert {
    Glib::RefPtr<Gtk::TextMark> start, end;
    TParaAlignment alignment;
  };
  class InternalChange;

  GtkTextTag* Tag(TagKind kind, std::int64_t value, const std::string& name = {});
  std::vector<GtkTextTag*> TagsFor(const TFontParams& params);
  CharFormat FormatAt(const GtkTextIter& iter) const;
  CharFormat FormatOf(GSList* tags) const;
  void RemoveAttributeTags(const GtkTextIter& start, const GtkTextIter& end);
  void AlignParagraphs(int first_line, int last_line, TParaAlignment alignment);
  TParaAlignment LineAlignment(int line) const;
  GtkTextIter IterAt(std::int64_t offset) const;  // clamped to the text
  void ProcessPendingInserts();
  void KeepSelectionVisible();

  static void OnInsertText(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer);
  static void OnInsertTextAfter(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer);
  static void OnDeleteRange(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
  static void OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
  static void OnBeginUserAction(GtkTextBuffer*, gpointer);
  static void OnEndUserAction(GtkTextBuffer*, gpointer);

  Gtk::TextView view_;
  Glib::RefPtr<Gtk::TextBuffer> buffer_;
  std::unordered_map<std::string, GtkTextTag*> tags_by_key_;
  std::unordered_map<GtkTextTag*, TagInfo> tag_info_;
  std::vector<GtkTextTag*> attribute_tags_;
  std::vector<GtkTextTag*> alignment_tags_;
  TFontParams default_attributes_;
  // The alignment of the last paragraph while it is empty (it has no character to tag).
  TParaAlignment tail_alignment_ = paLeft;
  // The BreakFont of the last paragraph, when the document set held one other than the default.
  std::optional<TFontParams> tail_font_;
  int internal_ = 0;
  bool in_user_action_ = false;
  bool text_changed_inside_ = false;
  // The alignment of the paragraph an edit of the user starts in, taken before the edit.
  TParaAlignment captured_alignment_ = paLeft;
  bool restyling_ = false;
  std::vector<PendingInsert> pending_;
  std::vector<gulong> handler_ids_;
  sigc::connection changed_connection_;
  sigc::signal<void> signal_changed_;
  sigc::signal<void> signal_click_;
  bool modified_ = false;
  sigc::signal<void> signal_modified_changed_;
};

}  // namespace pattario
