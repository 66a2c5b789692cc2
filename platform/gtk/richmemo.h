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
//
// Undo: every edit of the user (one user action of the view: typing, deleting, pasting,
// dropping) and every call of SetTextAttributes and SetParaAlignment is one step, recorded as
// the whole paragraphs it touched, before and after, with their attributes and alignment.
// Characters typed one by one at the caret within one paragraph make one step per word (a
// blank or a break ends it, and so does moving the caret); single characters deleted one after
// the other within one paragraph make one step. The loads (SetRtf, SetRichText, Clear) forget every
// step.
#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/richbuffer.h"
#include "platform/gtk/scopedconnection.h"
#include "platform/rtf/edithistory.h"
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

  // Puts the text in place of the characters [start, start + length), in the attributes of
  // the first of them, as an edit of the user's: one step of the history, Modified() set.
  // A length of 0 or less changes nothing; the text holds no line break.
  void ReplaceText(int start, int length, const std::string& text);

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
  // The editors' font for text without attributes of its own: the family and size of
  // RtfDefaultFont(), the font the batch tool assembles and reads with, at whole pixels
  // ("FreeSans" at 13 pixels), so that a window writes what the batch tool writes.
  static Pango::FontDescription DocumentFont();
  const TFontParams& DefaultAttributes() const { return m_rich.DefaultAttributes; }

  // The user or a command changed the content since it was last loaded: typing, deleting,
  // pasting, SetTextAttributes and SetParaAlignment set it; SetRtf, SetRichText and Clear
  // (the loads) clear it.
  bool Modified() const { return m_modified; }
  void SetModified(bool modified);

  // Takes back the last step, or puts back the last step taken back, and places the caret
  // (or the selection a command worked on) where it changed. Ctrl+Z undoes in the view
  // while it is editable; Ctrl+Y and Ctrl+Shift+Z redo. Either sets Modified(). A new step forgets
  // what was taken back. Nothing happens inside a user action of the view.
  void Undo();
  void Redo();
  bool CanUndo() const { return m_history.CanUndo(); }
  bool CanRedo() const { return m_history.CanRedo(); }
  // The history keeps at most this many steps, and the paragraphs they hold at most this many
  // bytes (about); the oldest steps go first, and a step larger than the bound is not kept.
  static constexpr std::size_t kUndoSteps = EditHistory::kSteps;
  static constexpr std::size_t kUndoBytes = EditHistory::kBytes;
  void SetUndoLimits(std::size_t steps, std::size_t bytes);

  // The text changed (typing, pasting, Rtf written, cleared).
  sigc::signal<void>& SignalChanged() { return m_signalChanged; }
  // Modified() changed.
  sigc::signal<void>& SignalModifiedChanged() { return m_signalModifiedChanged; }
  // Every change of the user's (typing, formatting, undo), also while already modified.
  sigc::signal<void>& SignalEdited() { return m_signalEdited; }
  // The left mouse button was released inside the editor, after the caret moved there.
  sigc::signal<void>& SignalClick() { return m_signalClick; }

  Gtk::TextView& View() { return m_view; }
  Glib::RefPtr<Gtk::TextBuffer> Buffer() const { return m_buffer; }

 private:
  // Text inserted by the user, given its neighbours' attributes when the user action ends.
  struct PendingInsert {
    Glib::RefPtr<Gtk::TextMark> start, end;
    TParaAlignment alignment;
  };
  class InternalChange;
  // The user's edit in the making, from its first change to the end of its user action.
  struct Recording {
    EditHistory::Step step;
    int lastLine = 0;     // the range's last line, counted before the edit
    int linesBefore = 0;  // the buffer's lines before the edit
    int inserts = 0, deletes = 0;
    int chars = 0;  // inserted or deleted by the last change
    bool atCaret = false;
    gunichar typed = 0;
  };

  // Inserts the paragraphs with their tags at the offset, each closed by its break except the
  // last one when openEnd (it ends the text).
  void InsertParagraphs(int offset, const std::vector<Paragraph>& paragraphs, bool openEnd,
                        bool tagAwayFromView = false);
  EditHistory::Snapshot SnapshotOf(int firstLine, int count) const;
  void ReplaceLines(int firstLine, std::size_t count, bool toEnd, const EditHistory::Snapshot& with);
  EditHistory::Selection CurrentSelection() const;
  void Select(EditHistory::Selection selection);
  EditHistory::Step StartStep(int firstLine, int lastLine) const;
  void FinishStep(EditHistory::Step step, int lineDelta);
  // Carries out a step of the history (undo or redo).
  void PutBack(const EditHistory::Step& step, std::size_t count, const EditHistory::Snapshot& with,
               EditHistory::Selection selection);
  void ClearHistory();
  void NoteUserEdit(int firstLine, int lastLine);
  void FinishUserEdit();
  bool OnKeyPress(const GdkEventKey* event);
  GtkTextIter IterAt(std::int64_t offset) const;  // clamped to the text
  void ProcessPendingInserts();
  void KeepSelectionVisible();
  // Whether the buffer offers its selection as the X PRIMARY selection (see the source).
  void OfferPrimarySelection(bool offer);

  static void OnInsertText(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer);
  static void OnInsertTextAfter(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer);
  static void OnDeleteRange(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
  static void OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);
  static void OnBeginUserAction(GtkTextBuffer*, gpointer);
  static void OnEndUserAction(GtkTextBuffer*, gpointer);
  static void OnMarkSet(GtkTextBuffer*, GtkTextIter*, GtkTextMark*, gpointer);

  Gtk::TextView m_view;
  Glib::RefPtr<Gtk::TextBuffer> m_buffer;
  RichBuffer m_rich{m_buffer->gobj()};  // the buffer's text as paragraphs, and its tags
  int m_internal = 0;
  bool m_inUserAction = false;
  bool m_textChangedInside = false;
  // The alignment of the paragraph an edit of the user starts in, taken before the edit.
  TParaAlignment m_capturedAlignment = paLeft;
  bool m_restyling = false;
  std::vector<PendingInsert> m_pending;
  ScopedHandlers m_handlers;  // on m_buffer, which outlives them
  ScopedConnection m_changedConnection;
  sigc::signal<void> m_signalChanged;
  sigc::signal<void> m_signalEdited;
  sigc::signal<void> m_signalClick;
  bool m_modified = false;
  sigc::signal<void> m_signalModifiedChanged;
  bool m_primaryWithdrawn = false;  // the buffer's selection is not offered as PRIMARY
  EditHistory m_history;
  std::optional<Recording> m_recording;
};

}  // namespace pattario
