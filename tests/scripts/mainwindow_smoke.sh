#!/usr/bin/env bash
# Drives the built program from outside, by its menus' keys and window titles: the real delete
# confirmation (cancelled, then accepted), the real file chooser of "Salva un Record", and the
# window manager's close command.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
count() { sqlite3 "$db" "SELECT count(*) FROM pattcga"; }
before="$(count)"
out="$(mktemp -d)"

"$build/pattario" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$out"' EXIT
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^Pattario — ' | head -1)"
wait_until 10 is_active "$wid"
import -window root "$shots/main.png"

# Commands reached as a user reaches them by keyboard: the menu bar's mnemonics.
menu() { xdotool windowactivate --sync "$wid" key "$@"; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
answer() {  # waits for the named window, takes its picture, sends it a key and waits until it goes
  local box
  box="$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)"
  xdotool windowactivate --sync "$box"
  wait_until 5 is_active "$box"
  if [ -n "${3:-}" ]; then import -window root "$shots/$3"; fi
  xdotool key "$2"
  wait_until 10 gone "$1"
}
count_is() { [ "$(count)" -eq "$1" ]; }

# "Elimina articolo" of the menu "Articolo": Cancel keeps the article, OK deletes it.
menu alt+a e
answer '^Conferma$' Escape delete_confirmation.png
count_is "$before"
menu alt+a e
answer '^Conferma$' alt+o
wait_until 5 count_is $((before - 1))

# "Salva un record" through the real file chooser: a name typed, no question on replace.
menu alt+a c
chooser="$(timeout 10 xdotool search --sync --onlyvisible --name '^Salva con nome$' | head -1)"
xdotool windowactivate --sync "$chooser"
wait_until 5 is_active "$chooser"
import -window root "$shots/record_file_chooser.png"
xdotool key ctrl+a
xdotool type --delay 5 "$out/record.dat"
xdotool key Return
wait_until 5 test -s "$out/record.dat"
[ "$(stat -c %s "$out/record.dat")" -eq $(((before - 1) * 600)) ]

# The window manager's close command (openbox's Alt+F4, as its close box) ends the program.
xdotool windowactivate --sync "$wid" key alt+F4
timeout 10 tail --pid="$pid" -f /dev/null
wait "$pid"
trap - EXIT
rm -rf "$out"
echo "smoke test passed"
