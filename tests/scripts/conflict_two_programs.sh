#!/usr/bin/env bash
# Two programs on one tender, driven from outside under a window manager: two `pattario`
# processes, A and B, on the same database and the same (last) article.
# 1. B types, A types and saves, B saves: B asks (the real question); "Confronta" shows both
#    texts, "Sovrascrivi" stores B's text and puts A's into a recovery file.
# 2. B changes only the title, A saves a text, B saves: B asks; "Ricarica" shows A's text and
#    puts B's title onto the clipboard and into a recovery file, as the box says.
# 3. B idle while A saves, then B types and saves: B showed A's text meanwhile, so B's save
#    holds both and asks nothing.
# Each window is found by its process and title, its fields reached by the Tab order, and every
# step waits for what it checks.
# With PATTARIO_TEST_SERVER_URI (an empty database on a PostgreSQL server, which the GUI tests'
# ServerScriptTest starts) the sample goes there and both programs open it instead of the file.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
server="${PATTARIO_TEST_SERVER_URI:-}"
if [ -n "$server" ]; then
  "$build/pattario-cli" copy "$db" "$server" >/dev/null || fail "the sample did not go to the server"
  query() { /usr/lib/postgresql/15/bin/psql "$server" -Atc "$1"; }
else
  query() { sqlite3 "$db" "$1"; }
fi
last="$(query "SELECT max(NumArti) FROM pattcga")"

tmp="$(mktemp -d)"
pid_a="" pid_b=""
cleanup() {
  for p in "$pid_a" "$pid_b" "$clip_pid"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

field() { query "SELECT $1 FROM pattcga WHERE NumArti = $last"; }
both_hold() { field TestoArti | grep -q -- "$1" && field testomemo | grep -q -- "$1"; }
shot() { import -window root "$shots/$1"; }

start_program() {  # $1: its data folder; sets pid and win
  XDG_DATA_HOME="$1" "$build/pattario" ${server:+"$server"} &
  pid=$!
  win="$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Pattario — ' | head -1)"
  [ -n "$win" ] || fail "a main window did not appear"
  wait_until 10 is_active "$win" || fail "window $win did not become active"
}
type_at_end() {  # $1 window, $2 word: a new paragraph at the end of the editor
  focus_editor "$1"
  xdotool key ctrl+End Return
  xdotool type --delay 40 "$2"
}
title_at_end() { focus_title "$1"; xdotool key End; xdotool type --delay 40 "$2"; }
no_dialog_of() { ! dialog_of "$1"; }
clipboard_has() { xclip -o -selection clipboard 2>/dev/null | grep -q -- "$1"; }
editor_shows() { copy_editor "$1" "$tmp/editor" && grep -q -- "$2" "$tmp/editor"; }  # $1 window, $2 text
recovered() { grep -rqs -- "$1" "$tmp/data-b/pattario/recupero"; }

win_a="" win_b="" pid="" win=""
start_program "$tmp/data-a"
pid_a="$pid" win_a="$win"
start_program "$tmp/data-b"
pid_b="$pid" win_b="$win"

# 1. The same text, typed in both; A saves first.
type_at_end "$win_b" Bwordone
type_at_end "$win_a" Awordone
keys_to "$win_a" ctrl+s
wait_until 5 both_hold Awordone || fail "A did not save its text"
keys_to "$win_b" ctrl+s
wait_until 10 dialog_of "$pid_b" || fail "B's save over A's text asked nothing"
question="$box"
shot conflict_question.png
both_hold Awordone || fail "B's save wrote before the answer"
answer alt+c  # Confronta
wait_until 10 dialog_of "$pid_b" "$question" || fail "Confronta showed nothing"
shot conflict_compare.png
answer alt+h  # Chiudi
wait_until 10 dialog_of "$pid_b" || fail "the question did not come back after Confronta"
answer alt+s  # Sovrascrivi
wait_until 5 no_dialog_of "$pid_b" || fail "Sovrascrivi did not close the question"
wait_until 5 both_hold Bwordone || fail "Sovrascrivi did not store B's text"
both_hold Awordone && fail "Sovrascrivi kept A's word in the article"
recovered Awordone || fail "A's text went into no recovery file"

# 2. B changes only the title; A saves a text; B's save asks; Ricarica.
title_at_end "$win_b" Btitolo
type_at_end "$win_a" Awordtwo
keys_to "$win_a" ctrl+s
wait_until 5 both_hold Awordtwo || fail "A did not save its second text (it had not seen B's)"
keys_to "$win_b" ctrl+s
wait_until 10 dialog_of "$pid_b" || fail "B's title over A's text asked nothing"
question="$box"
answer alt+r  # Ricarica
wait_until 10 dialog_of "$pid_b" "$question" || fail "Ricarica said nothing of the user's text"
shot conflict_reload_notice.png
answer Return
wait_until 5 no_dialog_of "$pid_b" || fail "the notice did not close"
both_hold Awordtwo || fail "Ricarica lost A's text"
field DesArti | grep -q Btitolo && fail "Ricarica stored B's title"
clipboard_has Btitolo || fail "B's title is not on the clipboard"
recovered Btitolo || fail "B's title went into no recovery file"
editor_shows "$win_b" Awordtwo || fail "B does not show A's text after Ricarica"

# 3. B idle while A saves; B then types and saves: no question, both words stored.
type_at_end "$win_a" Awordthree
keys_to "$win_a" ctrl+s
wait_until 5 both_hold Awordthree || fail "A did not save its third text"
wait_until 10 editor_shows "$win_b" Awordthree || fail "B did not follow A's save"
type_at_end "$win_b" Bwordthree
keys_to "$win_b" ctrl+s
wait_until 5 both_hold Bwordthree || fail "B's save after following A did not store"
both_hold Awordthree || fail "B's save lost A's word"
no_dialog_of "$pid_b" || fail "B asked although it had seen A's save"

echo "two programs test passed"
