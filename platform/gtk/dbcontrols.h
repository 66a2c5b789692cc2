#pragma once
// Data-aware controls: an edit box and a memo that follow one field of a DataSource.
#include <gtkmm.h>

#include <string>

#include "platform/data/datalink.h"

namespace pattario {

// One-line edit box bound to a field (DBEdit1..DBEdit4).
class DBEdit : public Gtk::Entry, public DataLink {
 public:
  explicit DBEdit(const std::string& fieldName = {});
  // Sets the text as a command does: marks the control changed, leaves the state alone.
  void SetText(const Glib::ustring& text);

 protected:
  void DataChanged() override;
  std::string ControlText() const override;

 private:
  void OnInsertText(const Glib::ustring& text, int* position);
  void OnDeleteText(int start, int end);
  void OnChanged();
  bool m_loading = false;
  bool m_commandSetting = false;
};

// Multi-line memo bound to a field, showing its text as source text (DBMemo1, DBMemo2).
//
// A long field (raw RTF is often one unbroken line of hundreds of kilobytes) is shown by its
// head only until the user reaches for the memo (focus, click, wheel, scroll bar, drop): laying
// out the whole text costs about a second per 400 KB, on every move. The rest is held beside
// the buffer and counts as the memo's text throughout.
//
// A line longer than a few kilobytes is shown in pieces, each ended by a break of the memo's own
// (a tagged newline that is no part of the text): the text view lays out and wraps a line as one
// whole on every key, so an unbroken 300 KB line would cost most of a second per key and never
// scroll to its end. Text(), copying and cutting leave these breaks out.
class DBMemo : public Gtk::ScrolledWindow, public DataLink {
 public:
  explicit DBMemo(const std::string& fieldName = {});
  // The memo's whole text, held tail included.
  std::string Text() const;
  // What the buffer shows of the text (the head, or all of it), the memo's own breaks left out.
  std::string ShownText() const;
  // Whether part of the text is held back from the buffer.
  bool HoldsTail() const { return !m_heldTail.empty(); }
  // Puts the held tail into the buffer (the user is about to read or edit the whole text).
  void ShowWholeText();
  void SetText(const Glib::ustring& text);
  Gtk::TextView& View() { return m_view; }
  // The field could not be read when the record came (the file locked, say): the memo shows
  // nothing of another record and takes no typing until it is read again.
  bool Unread() const { return m_unread; }
  // Reads the field again after a failed reading; an error propagates.
  void ReadAgain();

 protected:
  void DataChanged() override;
  std::string ControlText() const override;

 private:
  void OnInsertText(const Gtk::TextIter& where, const Glib::ustring& text, int length);
  void OnEraseRange(const Gtk::TextIter& start, const Gtk::TextIter& end);
  void OnChanged();
  void BeforeTyping();
  void OnInsertTextAfter(const Gtk::TextIter& where, const Glib::ustring& text, int length);
  void OnCopyOrCut(bool cut);
  // Inserts text at the end, breaking long lines with the memo's own breaks.
  void AppendShown(const std::string& text);
  // The buffer's text from start to end, the memo's own breaks left out.
  std::string TextBetween(Gtk::TextIter start, const Gtk::TextIter& end) const;
  void ShowText(const Glib::ustring& text);
  bool ShowWholeTextFirst();
  std::size_t HeadBytes();
  void ShowQueuedWholeText();
  Gtk::TextView m_view;
  Glib::RefPtr<Gtk::TextTag> m_softBreak;
  std::string m_heldTail;
  std::size_t m_shownHeadBytes = 0;
  bool m_wholeTextQueued = false;
  bool m_loading = false;
  bool m_commandSetting = false;
  bool m_unread = false;
};

}  // namespace pattario
