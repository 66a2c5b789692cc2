#pragma once
// Italian spelling in a RichMemo: misspelt words get a wavy red underline, and the right-click
// menu offers up to 8 corrections, "Ignora" and "Aggiungi al dizionario".
//
// The underline is a tag of the view only. RichMemo reads attributes from its own tags alone,
// so the mark never reaches the RichText model, the RTF, the database or the undo history;
// what the history takes back is checked again like any edit. The tag keeps the lowest
// priority (raising it would make the view lay out the whole text again), so on text the user
// underlined the user's single underline shows.
//
// When checking happens: the words an edit touches are checked as soon as the edit is done,
// before the next redraw. A load, or an edit of more than kInstantChars characters (a paste, an
// undo of a long paragraph), gets the part in view checked once the view is laid out, and the
// rest in slices of a few milliseconds while the program is idle; scrolling checks what comes
// into view. The dictionary is loaded once for the whole program, on first need.
#include <gtkmm.h>

#include <optional>
#include <string>

#include "platform/gtk/richmemo.h"
#include "platform/gtk/scopedconnection.h"
#include "spell/speller.h"

namespace pattario {

// The speller every editor shares, loaded on the first call; null when the dictionary is
// missing or cannot be read, and then SpellingUnavailableReason() says so in Italian.
spell::Speller* SharedSpeller();
const std::string& SpellingUnavailableReason();
// The next SharedSpeller() loads again, with the environment as it is then (tests).
void ForgetSharedSpeller();

class SpellChecking {
 public:
  // Edits up to this many characters are checked at once, words around them included.
  static constexpr int kInstantChars = 2000;
  // The most time one idle slice of the background check takes.
  static constexpr int kSliceMicroseconds = 4000;

  explicit SpellChecking(RichMemo& memo);
  ~SpellChecking();
  SpellChecking(const SpellChecking&) = delete;
  SpellChecking& operator=(const SpellChecking&) = delete;

  // The character at the offset is underlined as misspelt.
  bool Marked(int offset) const;
  // Checks still wait (an edit, the part in view or the background slices).
  bool Busy() const;

  // The misspelt word holding the offset, as the right-click menu offers it.
  struct MisspeltWord {
    int start = 0, length = 0;
    std::string text;
  };
  std::optional<MisspeltWord> MisspeltWordAt(int offset);
  // The menu's commands on a misspelt word.
  void Replace(const MisspeltWord& word, const std::string& correction);
  void Ignore(const MisspeltWord& word);
  void AddToDictionary(const MisspeltWord& word);

 private:
  GtkTextBuffer* Buffer() const { return m_memo.Buffer()->gobj(); }
  void NoteChange(const GtkTextIter& start, const GtkTextIter& end);
  bool OnEditIdle();
  bool OnVisibleIdle();
  bool OnSweepIdle();
  void CheckVisible();
  void StartSweep(int fromOffset);
  // Checks [from, to) widened to whole words; answers the characters checked.
  int CheckRange(GtkTextIter from, GtkTextIter to);
  void ScheduleVisibleCheck();
  // Every editor checks its whole text again (a word ignored or added).
  static void RecheckEveryEditor();
  void Recheck();
  bool OnButtonPress(GdkEventButton* event);
  void OnPopulatePopup(Gtk::Menu* menu);

  static void OnInsertTextAfter(GtkTextBuffer*, GtkTextIter*, gchar*, gint, gpointer);
  static void OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter*, GtkTextIter*, gpointer);

  RichMemo& m_memo;
  GtkTextTag* m_tag = nullptr;
  GtkTextMark* m_dirtyStart = nullptr;  // left gravity: text typed at the start is inside
  GtkTextMark* m_dirtyEnd = nullptr;
  bool m_dirty = false;
  GtkTextMark* m_sweep = nullptr;  // where the background check goes on
  bool m_sweeping = false;
  std::optional<int> m_menuOffset;  // where the right button was pressed
  ScopedHandlers m_handlers;  // on the memo's buffer, which outlives them
  ScopedConnection m_editIdle, m_visibleIdle, m_sweepIdle, m_scrolled, m_pressed, m_popup;
};

}  // namespace pattario
