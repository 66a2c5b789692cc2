#!/usr/bin/env bash
# Closing and a locked file, driven from outside under a window manager by the keys a user
# has, the windows found by their titles: closing with a pasted, unsaved paragraph asks
# (Annulla keeps the window, Sì stores, No drops), through the program's Esci and the window
# manager's close; what Sì stored is shown after a restart. With the file locked by another
# process, posts, moves and Sì fail after the busy timeout with the error box, which OK, Escape
# and the close box carry on from with the text kept, and only Cancel ends the program.
# (Typing, the drop-down lists and coming back from another program are tested in-process:
# tests/gui/desktopediting_test.cpp.)
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
last="$(sqlite3 "$db" "SELECT max(NumArti) FROM pattcga")"

tmp="$(mktemp -d)"
pid="" wid="" lock_pid=""
cleanup() {
  for p in "$pid" "$lock_pid" "$clip_pid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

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

running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }
start_program() {
  "$build/pattario" &
  pid=$!
  wid="$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Pattario — ' |
    head -1)"
  [ -n "$wid" ] || fail "the main window did not appear"
  wait_until 10 is_active "$wid" || fail "the main window did not become active"
}
key() { keys_to "$wid" "$@"; }
new_line() { focus_editor "$wid"; xdotool key ctrl+End Return; }  # a new paragraph at the end
# The title ends with " *" while changes are pending.
pending() { xdotool getwindowname "$wid" 2>/dev/null | grep -q ' \*$'; }
editor_shows() { copy_editor "$wid" "$tmp/editor" && grep -q -- "$1" "$tmp/editor"; }
dialog_found() { dialog_of "$pid" "$@"; }
no_dialog() { ! dialog_found; }
shot() { import -window root "$shots/$1"; }
# After a dialog: it went, and the program still runs and answers with the editor's text.
carries_on() {  # $1: what closed the dialog; $2: a word the editor still shows
  wait_until 5 no_dialog || fail "$1 did not close the dialog"
  editor_shows "$2" || fail "$1 lost the typed word $2: $(tail -c 200 "$tmp/editor")"
  running || fail "$1 ended the program"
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
now_ms() { local t="${EPOCHREALTIME/./}"; echo $((t / 1000)); }

start_program
shot editing_start.png

# Closing with a pasted, unsaved paragraph asks; Annulla keeps the window, Sì stores and ends.
# The paste arrives after the keys: the title's mark tells it came.
set_clipboard $'\nPerché città'
focus_editor "$wid"
xdotool key ctrl+End ctrl+v
wait_until 5 pending || fail "the paste did not arrive"
key ctrl+q  # Esci, the program's close command
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
shot editing_close_question.png
answer alt+a  # Annulla
carries_on Annulla 'città'
key alt+F4  # the window manager's close
wait_until 10 dialog_found || fail "closing by the window manager asked nothing"
answer Return  # Sì, the default
await_end "the program did not end after Sì"
[ "$status" -eq 0 ] || fail "the program ended with status $status after Sì"
both_hold "$last" 'Perch\\u233 +citt\\u224' ||
  { show_fields "$last"; fail "Sì did not store the pasted text"; }
both_hold "$last" "ART\\. $last" || { show_fields "$last"; fail "Sì lost the article's own text"; }

# Started again on the last article, which shows what Sì stored.
start_program
wait_until 5 editor_shows 'città' || fail "the stored text is not shown after a restart"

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
carries_on Escape Lockword

# Still locked: a move with the modified editor fails too; the close box carries on, the
# window stays on the article with the typed word.
key alt+Page_Up  # Precedente
wait_until 15 dialog_found || fail "a move on a locked file showed no error"
answer alt+F4
carries_on "the close box" Lockword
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
key ctrl+q  # Esci
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
question="$box"
answer Return  # Sì
wait_until 15 dialog_found "$question" || fail "Sì on a locked file showed no error"
answer Return  # OK, the default
carries_on "OK on the error box after Sì" Cancelword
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
wait_until 5 pending || fail "the typed word left no pending change"
key alt+F4
wait_until 10 dialog_found || fail "closing with pending changes asked nothing"
answer alt+n  # No
await_end "the program did not end after No"
[ "$status" -eq 0 ] || fail "the program ended with status $status after No"
both_hold "$last" 'Dropword' && fail "No stored the typed word"

echo "desktop editing test passed"
