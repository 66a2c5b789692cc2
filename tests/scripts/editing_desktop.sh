#!/usr/bin/env bash
# Editing on a desktop, driven from outside under a window manager: typing, pasting, deleting
# and a size picked from the real drop-down are changes that survive a trip to another program
# and are stored by a move or Ctrl+S; an unmodified editor is reloaded when the window comes
# back, not after its own drop-down; closing with pending changes asks (Annulla keeps the
# window, Sì stores, No drops); with the file locked by another process, posts, moves and Sì
# fail after the busy timeout with the error box, which OK, Escape and the close box carry on
# from with the text kept, and only Cancel ends the program.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
last="$(sqlite3 "$db" "SELECT max(NumArti) FROM pattcga")"
prior="$(sqlite3 "$db" "SELECT max(NumArti) FROM pattcga WHERE NumArti < $last")"
# The last article's two texts differ: the window must show testomemo once active.
sqlite3 "$db" "UPDATE pattcga
               SET testomemo = substr(testomemo, 1, length(testomemo) - 1) || '\par Avvio}'
               WHERE NumArti = $last"

tmp="$(mktemp -d)"
pid="" wid="" other_pid="" lock_pid="" clip_pid="" box=""
cleanup() {
  for p in "$pid" "$other_pid" "$lock_pid" "$clip_pid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  import -window root "$shots/editing_failure.png" 2>/dev/null || true
  exit 1
}
await_end() {  # waits for the program to end; its exit status goes into $status
  wait_until 10 ended || fail "$1"
  status=0
  wait "$pid" || status=$?
  pid=""
}
field() { sqlite3 "$db" "SELECT $2 FROM pattcga WHERE NumArti = $1"; }
both_hold() {  # both texts of article $1 match the extended regular expression $2
  field "$1" TestoArti | grep -Eq "$2" && field "$1" testomemo | grep -Eq "$2"
}
show_fields() {  # the ends of article $1's texts, for a failure's report
  echo "TestoArti: $(field "$1" TestoArti | tail -c 200)"
  echo "testomemo: $(field "$1" testomemo | tail -c 200)"
}

start_program() {
  "$build/pattario" &
  pid=$!
  wid="$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Pattario — ' |
    head -1)"
  [ -n "$wid" ] || fail "the main window did not appear"
  sleep 1
  menu_bar="$(menu_height "$wid")"
}
running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }
click() { xdotool mousemove --window "$wid" "$1" $(( $2 + menu_bar )) click 1; sleep 0.1; }
key() { xdotool windowactivate --sync "$wid" key "$@"; sleep 0.1; }

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
start_other() {  # an X client that takes the focus (xclock refuses it unless told to accept input)
  xclock -title other -xrm 'XClock.input: true' >/dev/null 2>&1 &
  other_pid=$!
  other="$(timeout 10 xdotool search --sync --all --onlyvisible --pid "$other_pid" --name '^other$' |
    head -1)"
  [ -n "$other" ] || fail "the other program's window did not appear"
}
away_and_back() {  # another program becomes active, then Pattario again, as a user switching
  timeout 5 xdotool windowactivate --sync "$other" || true
  wait_until 5 is_active "$other" || fail "the other program did not become active"
  timeout 5 xdotool windowactivate --sync "$wid" || true
  wait_until 5 is_active "$wid" || fail "Pattario did not become active again"
  sleep 0.2
}

set_clipboard() {  # owned by an xclip of ours, ended on exit
  if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
  printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  clip_pid=$!
  if ! wait_until 3 clipboard_is "$1"; then
    kill "$clip_pid" 2>/dev/null
    fail "xclip did not take the clipboard"
  fi
}
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
editor_text() {  # what the editor shows into $tmp/editor: select all and copy, read the clipboard
  set_clipboard NOTHING-COPIED
  click 475 300
  xdotool key ctrl+a ctrl+c
  wait_until 3 eval '! clipboard_is NOTHING-COPIED' || fail "the editor copied nothing"
  xclip -o -selection clipboard >"$tmp/editor"
}
# Runs in this shell, not a pipeline's, so that the xclip it starts stays tracked.
editor_shows() { editor_text && grep -q -- "$1" "$tmp/editor"; }
editor_tail() { tail -c 200 "$tmp/editor"; }
new_line() { click 475 300; xdotool key ctrl+End Return; }  # a new paragraph at the end

popup_open() {  # one of the program's drop-down lists is showing
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_COMBO && return 0
  done
  return 1
}
popup_closed() { ! popup_open; }
size_from_list() {  # picks the entry $1 places above the last (72) of the size box's real drop-down
  click 190 43
  wait_until 5 popup_open || fail "the size list did not drop down"
  if [ -n "${2:-}" ]; then shot "$2"; fi
  xdotool key End
  for _ in $(seq "$1"); do xdotool key Up; done
  xdotool key Return
  wait_until 5 popup_closed || fail "the size list stayed open"
}
dialog_found() {  # a visible dialog of the program titled Pattario, other than window $1 if given
  local w       # (tooltips and drop-down lists bear the title too)
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^Pattario$' 2>/dev/null); do
    if [ "$w" = "$wid" ] || [ "$w" = "${1:-}" ]; then continue; fi
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
      box="$w"
      return 0
    fi
  done
  return 1
}
no_dialog() { ! dialog_found; }
answer() {  # sends keys to the dialog found last
  timeout 5 xdotool windowactivate --sync "$box" || true
  xdotool key "$@"
  sleep 0.3
}

locked() { ! sqlite3 -cmd '.timeout 0' "$db" 'BEGIN IMMEDIATE;' >/dev/null 2>&1; }
lock_database() {  # another process holds the file's exclusive lock until unlock_database
  rm -f "$tmp/lock"
  mkfifo "$tmp/lock"
  sqlite3 "$db" <"$tmp/lock" >/dev/null 2>&1 &
  lock_pid=$!
  exec 7>"$tmp/lock"
  echo 'BEGIN EXCLUSIVE;' >&7
  wait_until 5 locked || fail "the other process did not take the lock"
}
unlock_database() {
  echo 'COMMIT;' >&7
  exec 7>&-
  timeout 5 tail --pid="$lock_pid" -f /dev/null || fail "the locking process did not end"
  lock_pid=""
  locked && fail "the file is still locked"
  return 0
}
shot() { sleep 0.5; import -window root "$shots/$1"; }  # once the windows have been drawn
now_ms() { local t="${EPOCHREALTIME/./}"; echo $((t / 1000)); }

start_other
start_program
shot editing_start.png

# Started on the last article: the editor shows its testomemo.
wait_until 5 editor_shows Avvio ||
  fail "the editor does not show testomemo of article $last: $(editor_tail)"

# A typed word, made 36 points through the size box's real drop-down, survives a trip to
# another program; moving to the prior article stores it into both texts and posts.
new_line
xdotool type --delay 40 Zebrawort
xdotool key shift+Home
size_from_list 2 editing_size_list.png  # 36
away_and_back
editor_shows Zebrawort || fail "coming back from another program dropped the typed word"
click 787 14  # prior
wait_until 5 both_hold "$last" '\\fs72(\\[a-z]+-?[0-9]*)* ?Zebrawort' ||
  { show_fields "$last"; fail "moving did not store the word at 36 points into article $last"; }
both_hold "$last" 'Avvio' || { show_fields "$last"; fail "article $last lost its text"; }
editor_shows "ART. $prior" || fail "the editor does not show article $prior after the move"

# An unmodified editor is reloaded from testomemo when the window comes back, and not after its
# own drop-down. testomemo is changed without touching the editor: typed into its memo below,
# posted by "Adatta il testo per le stampe".
click 475 700
xdotool key ctrl+End Left  # before the closing brace
xdotool type --delay 40 ' Quokka'
click 123 74
wait_until 5 eval "field $prior testomemo | grep -q Quokka" || fail "the memo's text was not posted"
editor_shows Quokka && fail "the editor took the memo's text before any activation"
click 75 43  # the font box's drop-down, closed again
wait_until 5 popup_open || fail "the font list did not drop down"
xdotool key Escape
wait_until 5 popup_closed || fail "the font list stayed open"
sleep 0.5
editor_shows Quokka && fail "closing the window's own drop-down reloaded the editor"
away_and_back
editor_shows Quokka || fail "coming back did not reload the unmodified editor: $(editor_tail)"

# Closing with a pasted, unsaved paragraph asks; Annulla keeps the window, Sì stores and ends.
set_clipboard 'Perché città'
new_line
xdotool key ctrl+v
sleep 0.3
click 1130 14  # the close button
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
shot editing_close_question.png
answer alt+a  # Annulla
wait_until 5 no_dialog || fail "Annulla did not close the question"
sleep 0.5
running || fail "Annulla ended the program"
editor_shows 'città' || fail "Annulla lost the pasted text"
key alt+F4  # the window manager's close
wait_until 10 dialog_found || fail "closing by the window manager asked nothing"
answer Return  # Sì, the default
await_end "the program did not end after Sì"
[ "$status" -eq 0 ] || fail "the program ended with status $status after Sì"
both_hold "$prior" 'Perch\\u233 +citt\\u224' ||
  { show_fields "$prior"; fail "Sì did not store the pasted text"; }
both_hold "$prior" 'Quokka' || { show_fields "$prior"; fail "article $prior lost its posted text"; }

# Started again on the last article, which shows what the move stored. Formatting alone, and
# deleting alone, are changes as typing is: coming back does not reload them away, Ctrl+S stores.
start_program
wait_until 5 editor_shows Zebrawort || fail "the stored word is not shown after a restart"
click 475 300
xdotool key ctrl+End shift+Home
size_from_list 1  # 48
away_and_back
key ctrl+s
wait_until 5 both_hold "$last" '\\fs96(\\[a-z]+-?[0-9]*)* ?Zebrawort' ||
  { show_fields "$last"; fail "a size change alone was not kept and stored"; }
click 475 300
xdotool key ctrl+End BackSpace BackSpace BackSpace
away_and_back
key ctrl+s
wait_until 5 both_hold "$last" 'Zebraw([^o]|$)' ||
  { show_fields "$last"; fail "a deletion alone was not kept and stored"; }

# A file locked by another process: Ctrl+S fails after the busy timeout with the error box.
lock_database
new_line
xdotool type --delay 40 Lockword
started="$(now_ms)"
key ctrl+s
wait_until 15 dialog_found || fail "a post on a locked file showed no error"
waited=$(($(now_ms) - started))
shot editing_error_box.png
[ "$waited" -ge 2500 ] || fail "the error came after $waited ms, before the busy timeout"
answer Escape
wait_until 5 no_dialog || fail "Escape did not close the error box"
sleep 0.5
running || fail "Escape on the error box ended the program"
editor_shows Lockword || fail "the failed post lost the typed word"

# Still locked: a move with the modified editor fails too; the close box carries on, the
# window stays on the article with the typed word.
click 787 14  # prior
wait_until 15 dialog_found || fail "a move on a locked file showed no error"
answer alt+F4
wait_until 5 no_dialog || fail "the close box did not close the error box"
sleep 0.5
running || fail "closing the error box ended the program"
editor_text
grep -q Lockword "$tmp/editor" || fail "the failed move lost the typed word"
grep -q "ART. $last" "$tmp/editor" ||
  fail "the failed move left article $last: $(head -c 100 "$tmp/editor")"

# The lock gone, Ctrl+S stores the word.
unlock_database
key ctrl+s
wait_until 10 both_hold "$last" 'Lockword' ||
  { show_fields "$last"; fail "Ctrl+S after the lock did not store"; }

# Locked again: Sì on closing cannot post; OK on the error box keeps the window with the text.
# Then Cancel on the error box ends the program at once.
lock_database
new_line
xdotool type --delay 40 Cancelword
click 1130 14  # the close button
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
question="$box"
answer Return  # Sì
wait_until 15 dialog_found "$question" || fail "Sì on a locked file showed no error"
answer Return  # OK, the default
wait_until 5 no_dialog || fail "OK did not close the error box"
sleep 0.5
running || fail "OK on the error box after Sì ended the program"
editor_shows Cancelword || fail "the failed post on closing lost the typed word"
key ctrl+s
wait_until 15 dialog_found || fail "a post on a locked file showed no error"
answer alt+c  # Cancel
await_end "Cancel on the error box did not end the program"
[ "$status" -ne 0 ] || fail "Cancel ended the program with status 0"
unlock_database
both_hold "$last" 'Cancelword' && fail "a post that failed stored its text"
both_hold "$last" 'Lockword' || { show_fields "$last"; fail "article $last lost its stored word"; }

# No on closing ends the program without storing.
start_program
new_line
xdotool type --delay 40 Dropword
key alt+F4
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
answer alt+n  # No
await_end "the program did not end after No"
[ "$status" -eq 0 ] || fail "the program ended with status $status after No"
both_hold "$last" 'Dropword' && fail "No stored the typed word"

echo "desktop editing test passed"
