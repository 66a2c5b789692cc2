/*
 * Keeps the misspelt words of an editor underlined and adds their corrections to its context menu.
 * Buffer signals widen one pending range, and idle handlers then check that range, the lines in
 * view or the next chunk of the whole text; each of these ends in CheckRange, which takes the old
 * underlines off and sets new ones. The speller and the list of live editors are shared by all
 * instances, so ignoring or adding a word in one editor rechecks them all. Positions that must
 * survive edits between two idle calls are kept as text marks, since an iterator is invalid once
 * the text changes.
 */
#include "platform/gtk/spellchecking.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

// `loaded` is kept apart from `speller` so that a failed load, which leaves the pointer null,
// still counts as done.
struct SharedState {
  bool loaded = false;
  std::unique_ptr<spell::Speller> speller;
  std::string unavailable;
};

// Built on the first call, so it does not depend on the initialization order of other statics.
SharedState& Shared() {
  static SharedState state;
  return state;
}

// Plain pointers, not owned: the constructor adds an editor and the destructor takes it out.
std::vector<SpellChecking*>& Editors() {
  static std::vector<SpellChecking*> editors;
  return editors;
}

// The unused second parameter gives the signature GTK's character searches call.
gboolean IsBlank(gunichar c, gpointer) { return g_unichar_isspace(c); }

// Back to the start of the word holding `at` (a blank or the line's start bounds it).
void BackToBlank(GtkTextIter& at) {
  // At a line's start the character before belongs to the previous line, so there is nothing to go
  // back over.
  if (gtk_text_iter_starts_line(&at)) return;
  GtkTextIter lineStart = at;
  gtk_text_iter_set_line_offset(&lineStart, 0);
  // The search lands on the blank itself, hence the step forward. In "ab cd" from offset 4 it
  // finds the blank at 2 and ends at 3. From the blank at 2 it finds none and stops at 0, so a
  // position just after a word takes that word in.
  if (gtk_text_iter_backward_find_char(&at, IsBlank, nullptr, &lineStart)) gtk_text_iter_forward_char(&at);
}

// On to the end of the word holding `at`.
void OnToBlank(GtkTextIter& at) {
  // Needed before the move below: from a line's end, gtk_text_iter_forward_to_line_end goes on to
  // the end of the next line.
  if (gtk_text_iter_ends_line(&at)) return;
  GtkTextIter lineEnd = at;
  gtk_text_iter_forward_to_line_end(&lineEnd);
  // The search starts at the next character: the one at `at` is looked at first.
  if (IsBlank(gtk_text_iter_get_char(&at), nullptr)) return;
  // With no blank before the limit the iterator is left at the line's end, which is the bound
  // wanted.
  gtk_text_iter_forward_find_char(&at, IsBlank, nullptr, &lineEnd);
}

}  // namespace

spell::Speller* SharedSpeller() {
  SharedState& state = Shared();
  if (!state.loaded) {
    // Set before the attempt, so a missing dictionary is looked for once and not again at each
    // check; the message of the exception is kept instead.
    state.loaded = true;
    try {
      state.speller = spell::OpenItalianSpeller();
    } catch (const std::exception& e) {
      state.unavailable = e.what();
    }
  }
  return state.speller.get();
}

const std::string& SpellingUnavailableReason() { return Shared().unavailable; }

// Destroys the speller as well, so a pointer got earlier from SharedSpeller() must not be used
// after this call.
void ForgetSharedSpeller() { Shared() = SharedState{}; }

// The idle checks requested at the end run from the main loop, after the constructor has returned.
SpellChecking::SpellChecking(RichMemo& memo) : m_memo(memo) {
  GtkTextBuffer* b = Buffer();
  // The tag has no name, so m_tag is the only handle to it, and the destructor removes it by that
  // pointer.
  m_tag = gtk_text_buffer_create_tag(b, nullptr, "underline", PANGO_UNDERLINE_ERROR, nullptr);
  GtkTextIter start;
  gtk_text_buffer_get_start_iter(b, &start);
  m_dirtyStart = gtk_text_buffer_create_mark(b, nullptr, &start, TRUE);
  // Right gravity: text inserted at this mark pushes it on and so falls inside the range.
  m_dirtyEnd = gtk_text_buffer_create_mark(b, nullptr, &start, FALSE);
  // Left gravity keeps the mark before text inserted at it, so the sweep still comes to that text.
  m_sweep = gtk_text_buffer_create_mark(b, nullptr, &start, TRUE);
  // Connected after the default handlers, so the text has already changed and the iterators passed
  // in are valid for the new content.
  m_handlers = ScopedHandlers(b, {
      g_signal_connect_after(b, "insert-text", G_CALLBACK(OnInsertTextAfter), this),
      g_signal_connect_after(b, "delete-range", G_CALLBACK(OnDeleteRangeAfter), this),
  });
  Gtk::TextView& view = m_memo.View();
  // `false` puts the handler ahead of the default one, so the offset is noted before the press
  // opens a menu.
  m_pressed = view.signal_button_press_event().connect(
      sigc::mem_fun(*this, &SpellChecking::OnButtonPress), false);
  m_popup = view.signal_populate_popup().connect(sigc::mem_fun(*this, &SpellChecking::OnPopulatePopup));
  m_scrolled = m_memo.get_vadjustment()->signal_value_changed().connect(
      sigc::mem_fun(*this, &SpellChecking::ScheduleVisibleCheck));
  Editors().push_back(this);
  // What the editor already holds: checked once the program is idle (the dictionary loads then).
  ScheduleVisibleCheck();
  StartSweep(0);
}

// The memo must still exist here, as its buffer is used. Taking the tag out of the table also
// takes the underlines off the text; the signal and idle connections end afterwards, with the
// members.
SpellChecking::~SpellChecking() {
  std::erase(Editors(), this);
  GtkTextBuffer* b = Buffer();
  for (GtkTextMark* mark : {m_dirtyStart, m_dirtyEnd, m_sweep}) gtk_text_buffer_delete_mark(b, mark);
  gtk_text_tag_table_remove(gtk_text_buffer_get_tag_table(b), m_tag);
}

// Looks at the character to the right of the offset: for a marked word at 3 to 8 it is true from 3
// to 7 and false at 8.
bool SpellChecking::Marked(int offset) const {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(Buffer(), &at, offset);
  return gtk_text_iter_has_tag(&at, m_tag);
}

// An idle handler that returns false is disconnected, so the connections themselves tell whether
// work is waiting.
bool SpellChecking::Busy() const { return m_editIdle.connected() || m_visibleIdle.connected() || m_sweepIdle.connected(); }

// ---- Following the edits --------------------------------------------------------------------

void SpellChecking::OnInsertTextAfter(GtkTextBuffer*, GtkTextIter* end, gchar* text, gint len, gpointer data) {
  // After the insertion `end` stands behind the new text. `len` is in bytes while iterators count
  // characters: for "perché", 7 bytes, the start lies 6 characters back.
  GtkTextIter start = *end;
  gtk_text_iter_backward_chars(&start, static_cast<gint>(g_utf8_strlen(text, len)));
  static_cast<SpellChecking*>(data)->NoteChange(start, *end);
}

// A deletion leaves a single point, and CheckRange widens it to the word now there: taking the
// blank out of "ca sa" gets "casa" checked whole.
void SpellChecking::OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*, gpointer data) {
  static_cast<SpellChecking*>(data)->NoteChange(*start, *start);
}

// Joins the change to the range still waiting. The marks have already followed the edit: with 10
// to 12 waiting, one character typed at 5 shifts them to 11 and 13, and the range becomes 5 to 13.
void SpellChecking::NoteChange(const GtkTextIter& start, const GtkTextIter& end) {
  GtkTextBuffer* b = Buffer();
  if (m_dirty) {
    GtkTextIter dirtyStart, dirtyEnd;
    gtk_text_buffer_get_iter_at_mark(b, &dirtyStart, m_dirtyStart);
    gtk_text_buffer_get_iter_at_mark(b, &dirtyEnd, m_dirtyEnd);
    if (gtk_text_iter_compare(&start, &dirtyStart) < 0) gtk_text_buffer_move_mark(b, m_dirtyStart, &start);
    if (gtk_text_iter_compare(&end, &dirtyEnd) > 0) gtk_text_buffer_move_mark(b, m_dirtyEnd, &end);
  } else {
    gtk_text_buffer_move_mark(b, m_dirtyStart, &start);
    gtk_text_buffer_move_mark(b, m_dirtyEnd, &end);
    m_dirty = true;
  }
  // Before the redraw, so that the underline shows with the keystroke that made it.
  if (!m_editIdle.connected())
    m_editIdle = Glib::signal_idle().connect(sigc::mem_fun(*this, &SpellChecking::OnEditIdle),
                                             G_PRIORITY_HIGH_IDLE + 10);
}

// Returning false ends this idle call; the next edit connects a new one.
bool SpellChecking::OnEditIdle() {
  RunInErrorFunnel([this] {
    if (!m_dirty) return;
    // Cleared even when there is no speller, so the next edit starts a new range instead of
    // widening an old one.
    m_dirty = false;
    if (!SharedSpeller()) return;
    GtkTextBuffer* b = Buffer();
    GtkTextIter from, to;
    gtk_text_buffer_get_iter_at_mark(b, &from, m_dirtyStart);
    gtk_text_buffer_get_iter_at_mark(b, &to, m_dirtyEnd);
    // The span counts, not the number of characters changed: single letters typed at 0 and at 3000
    // before this runs make a range of 3001, which goes to the background.
    if (gtk_text_iter_get_offset(&to) - gtk_text_iter_get_offset(&from) <= kInstantChars) {
      CheckRange(from, to);
      return;
    }
    ScheduleVisibleCheck();
    StartSweep(gtk_text_iter_get_offset(&from));
  });
  return false;
}

// ---- Checking ---------------------------------------------------------------------------------

int SpellChecking::CheckRange(GtkTextIter from, GtkTextIter to) {
  spell::Speller* speller = SharedSpeller();
  if (!speller) return 0;
  // Both ends move out to blanks, because the speller must see whole words; a range cut inside a
  // word would be judged on a fragment.
  BackToBlank(from);
  OnToBlank(to);
  GtkTextBuffer* b = Buffer();
  // Removing a tag that is not there still makes the view draw the range again.
  GtkTextIter toggle = from;
  // The first test finds an underline already present at `from`, the second one that begins before
  // `to`; with neither, the removal is skipped.
  if (gtk_text_iter_has_tag(&from, m_tag) ||
      (gtk_text_iter_forward_to_tag_toggle(&toggle, m_tag) && gtk_text_iter_compare(&toggle, &to) < 0))
    gtk_text_buffer_remove_tag(b, m_tag, &from, &to);
  // A slice, unlike the plain text, holds a character for each embedded object, so character
  // counts in it agree with buffer offsets.
  gchar* slice = gtk_text_iter_get_slice(&from, &to);
  const std::string text(slice);
  g_free(slice);
  GtkTextIter wordStart = from;
  int at = 0;  // characters from `from` to wordStart
  for (const spell::WordSpan& word : speller->MisspeltWords(text)) {
    // Moves by the distance from the previous word rather than from `from`: after a word at 4, one
    // at 10 needs a step of 6.
    gtk_text_iter_forward_chars(&wordStart, static_cast<gint>(word.CharBegin) - at);
    GtkTextIter wordEnd = wordStart;
    gtk_text_iter_forward_chars(&wordEnd, static_cast<gint>(word.CharEnd - word.CharBegin));
    gtk_text_buffer_apply_tag(b, m_tag, &wordStart, &wordEnd);
    at = static_cast<int>(word.CharBegin);
  }
  return gtk_text_iter_get_offset(&to) - gtk_text_iter_get_offset(&from);
}

// Calls made before the idle runs, as during a long scroll, share one check.
void SpellChecking::ScheduleVisibleCheck() {
  // After the view has laid out what it shows (its validation runs before default idles).
  if (!m_visibleIdle.connected())
    m_visibleIdle = Glib::signal_idle().connect(sigc::mem_fun(*this, &SpellChecking::OnVisibleIdle),
                                                G_PRIORITY_DEFAULT_IDLE);
}

bool SpellChecking::OnVisibleIdle() {
  RunInErrorFunnel([this] { CheckVisible(); });
  return false;
}

void SpellChecking::CheckVisible() {
  if (!SharedSpeller()) return;
  Gtk::TextView& view = m_memo.View();
  Gdk::Rectangle visible;
  // Gives buffer coordinates, which get_line_at_y expects.
  view.get_visible_rect(visible);
  Gtk::TextIter top, bottom;
  int lineTop = 0;
  view.get_line_at_y(top, visible.get_y(), lineTop);
  view.get_line_at_y(bottom, visible.get_y() + visible.get_height(), lineTop);
  GtkTextIter from = *top.gobj(), to = *bottom.gobj();
  // Lines here are paragraphs: a wrapped one that shows only in part is checked from its start to
  // its end.
  gtk_text_iter_set_line_offset(&from, 0);
  if (!gtk_text_iter_ends_line(&to)) gtk_text_iter_forward_to_line_end(&to);
  CheckRange(from, to);
}

void SpellChecking::StartSweep(int fromOffset) {
  GtkTextBuffer* b = Buffer();
  GtkTextIter from;
  gtk_text_buffer_get_iter_at_offset(b, &from, fromOffset);
  GtkTextIter current;
  gtk_text_buffer_get_iter_at_mark(b, &current, m_sweep);
  // A running sweep is only ever moved back. At 5000, a request from 200 restarts it there, while
  // one from 8000 changes nothing because the sweep will get that far anyway.
  if (!m_sweeping || gtk_text_iter_compare(&from, &current) < 0) gtk_text_buffer_move_mark(b, m_sweep, &from);
  m_sweeping = true;
  if (!m_sweepIdle.connected())
    m_sweepIdle = Glib::signal_idle().connect(sigc::mem_fun(*this, &SpellChecking::OnSweepIdle), G_PRIORITY_LOW);
}

bool SpellChecking::OnSweepIdle() {
  bool more = false;
  RunInErrorFunnel([&] {
    if (!SharedSpeller()) {
      m_sweeping = false;
      return;
    }
    GtkTextBuffer* b = Buffer();
    const auto started = std::chrono::steady_clock::now();
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(b, &at, m_sweep);
    while (!gtk_text_iter_is_end(&at)) {
      // A chunk of whole lines of about kInstantChars characters.
      GtkTextIter to = at;
      const int chunkEnd = gtk_text_iter_get_offset(&at) + kInstantChars;
      // Lines of 900 characters from offset 0 give a chunk ending at 2700, the first line start at
      // or past 2000. At the end of the text forward_line returns false and leaves `to` there.
      while (gtk_text_iter_get_offset(&to) < chunkEnd && gtk_text_iter_forward_line(&to)) {
      }
      CheckRange(at, to);
      at = to;
      // The clock is read after a chunk, so each slice advances by at least one chunk.
      if (std::chrono::steady_clock::now() - started > std::chrono::microseconds(kSliceMicroseconds)) break;
    }
    // The mark carries the place over to the next slice and follows edits made in between.
    gtk_text_buffer_move_mark(b, m_sweep, &at);
    more = !gtk_text_iter_is_end(&at);
    m_sweeping = more;
  });
  // True keeps the idle source connected for another slice.
  return more;
}

// The part in view goes first, so the user sees the result without waiting for the sweep.
void SpellChecking::Recheck() {
  CheckVisible();
  StartSweep(0);
}

void SpellChecking::RecheckEveryEditor() {
  for (SpellChecking* editor : Editors()) editor->Recheck();
}

// ---- The right-click menu ---------------------------------------------------------------------

std::optional<SpellChecking::MisspeltWord> SpellChecking::MisspeltWordAt(int offset) {
  spell::Speller* speller = SharedSpeller();
  if (!speller) return std::nullopt;
  GtkTextBuffer* b = Buffer();
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(b, &from, offset);
  // The same widening as in CheckRange, so the speller is given the word between the same blanks.
  to = from;
  BackToBlank(from);
  OnToBlank(to);
  gchar* slice = gtk_text_iter_get_slice(&from, &to);
  const std::string text(slice);
  g_free(slice);
  const int base = gtk_text_iter_get_offset(&from);
  for (const spell::WordSpan& word : speller->MisspeltWords(text)) {
    // CharBegin and CharEnd count characters and place the word in the buffer; Begin and End cut
    // it from the UTF-8 string by bytes.
    const int start = base + static_cast<int>(word.CharBegin);
    const int end = base + static_cast<int>(word.CharEnd);
    // The end is included, so a caret just behind the last letter still finds the word: one at 3
    // to 8 answers to offset 8.
    if (offset >= start && offset <= end)
      return MisspeltWord{start, end - start, text.substr(word.Begin, word.End - word.Begin)};
  }
  return std::nullopt;
}

void SpellChecking::Replace(const MisspeltWord& word, const std::string& correction) {
  if (!m_memo.View().get_editable()) return;
  // Only the word the menu was opened on: the text may have changed since.
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_offset(Buffer(), &from, word.start);
  // An offset past the end of the text gives the end iterator, so after a shortening the
  // comparison fails and nothing is replaced.
  gtk_text_buffer_get_iter_at_offset(Buffer(), &to, word.start + word.length);
  gchar* now = gtk_text_iter_get_slice(&from, &to);
  const bool same = word.text == now;
  g_free(now);
  if (same) m_memo.ReplaceText(word.start, word.length, correction);
}

// The speller is shared, so the word has to lose its underline in the other editors too.
void SpellChecking::Ignore(const MisspeltWord& word) {
  if (spell::Speller* speller = SharedSpeller()) speller->Ignore(word.text);
  RecheckEveryEditor();
}

void SpellChecking::AddToDictionary(const MisspeltWord& word) {
  if (spell::Speller* speller = SharedSpeller()) speller->AddToPersonalList(word.text);
  RecheckEveryEditor();
}

bool SpellChecking::OnButtonPress(GdkEventButton* event) {
  // Double and triple clicks arrive as other event types.
  if (event->type != GDK_BUTTON_PRESS || event->button != 3) return false;
  Gtk::TextView& view = m_memo.View();
  int x = 0, y = 0;
  // The event counts from the window's corner; buffer coordinates take the scrolling into account.
  view.window_to_buffer_coords(Gtk::TEXT_WINDOW_TEXT, static_cast<int>(event->x), static_cast<int>(event->y), x, y);
  Gtk::TextIter at;
  view.get_iter_at_location(at, x, y);
  m_menuOffset = at.get_offset();
  return false;
}

// The menu the view pops up (right button, Shift+F10) gets the corrections of the misspelt word
// under the pointer, or at the caret from the keyboard.
void SpellChecking::OnPopulatePopup(Gtk::Menu* menu) {
  RunInErrorFunnel([&] {
    int offset = 0;
    // Used once and cleared, so a menu opened later from the keyboard goes by the caret and not by
    // an old click.
    if (m_menuOffset) {
      offset = *m_menuOffset;
      m_menuOffset.reset();
    } else {
      offset = m_memo.SelStart();
    }
    // The second test covers an offset just behind the word, where Marked looks at the character
    // after it.
    if (!Marked(offset) && !(offset > 0 && Marked(offset - 1))) return;
    const std::optional<MisspeltWord> word = MisspeltWordAt(offset);
    if (!word) return;
    std::vector<Gtk::MenuItem*> items;
    const bool editable = m_memo.View().get_editable();
    // No null test is needed: MisspeltWordAt found a word, which it can only do with a speller.
    const std::vector<std::string> corrections = SharedSpeller()->Suggestions(word->text);
    for (const std::string& correction : corrections) {
      // `false` turns mnemonics off, so an underscore in a correction would be shown as it is. The
      // managed item passes to the menu that takes it.
      auto* item = Gtk::manage(new Gtk::MenuItem(correction, false));
      item->set_sensitive(editable);
      // The word and the correction are copied, since the command runs after this function's
      // locals are gone.
      item->signal_activate().connect([this, w = *word, correction] {
        RunInErrorFunnel([&] { Replace(w, correction); });
      });
      items.push_back(item);
    }
    if (corrections.empty()) {
      auto* none = Gtk::manage(new Gtk::MenuItem("(nessun suggerimento)", false));
      none->set_sensitive(false);
      items.push_back(none);
    }
    items.push_back(Gtk::manage(new Gtk::SeparatorMenuItem));
    auto* ignore = Gtk::manage(new Gtk::MenuItem("_Ignora", true));
    ignore->signal_activate().connect([this, w = *word] { RunInErrorFunnel([&] { Ignore(w); }); });
    items.push_back(ignore);
    auto* add = Gtk::manage(new Gtk::MenuItem("_Aggiungi al dizionario", true));
    add->signal_activate().connect([this, w = *word] { RunInErrorFunnel([&] { AddToDictionary(w); }); });
    items.push_back(add);
    items.push_back(Gtk::manage(new Gtk::SeparatorMenuItem));
    // Prepending turns the order round, so the list is walked from its end: the first correction
    // goes in last and stands at the top, above the view's own items.
    for (std::size_t i = items.size(); i-- > 0;) {
      items[i]->show();
      menu->prepend(*items[i]);
    }
  });
}

}  // namespace pattario
