#!/usr/bin/env bash
# Drives the built program from outside: the real delete confirmation (cancelled, then
# accepted), the real file chooser of "Salva un Record", and the close button.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
count() { sqlite3 "$db" "SELECT count(*) FROM pattcga"; }
before="$(count)"
out="$(mktemp -d)"

"$build/pattario" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$out"' EXIT
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^Pattario — ' | head -1)"
sleep 1
import -window root "$shots/main.png"

menu_bar="$(menu_height "$wid")"
click() { xdotool mousemove --window "$wid" "$1" $(( $2 + menu_bar )) click 1; }
answer() {  # waits for the named window, then sends it a key
  local box
  box="$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)"
  sleep 0.5
  if [ -n "${3:-}" ]; then import -window root "$shots/$3"; fi
  xdotool windowfocus --sync "$box" key "$2"
  sleep 0.5
}

# The navigator's delete button: Cancel keeps the article, OK deletes it.
click 905 14
answer '^Conferma$' Escape delete_confirmation.png
[ "$(count)" -eq "$before" ]
click 905 14
answer '^Conferma$' alt+o
[ "$(count)" -eq $((before - 1)) ]

# "Salva un Record" through the real file chooser: a name typed, no question on replace.
click 992 42
chooser="$(timeout 10 xdotool search --sync --onlyvisible --name '^Salva con nome$' | head -1)"
sleep 0.5
import -window root "$shots/record_file_chooser.png"
xdotool windowfocus --sync "$chooser" key ctrl+a
xdotool type --delay 5 "$out/record.dat"
xdotool key Return
for _ in $(seq 50); do [ -s "$out/record.dat" ] && break; sleep 0.1; done
[ "$(stat -c %s "$out/record.dat")" -eq $(((before - 1) * 600)) ]

# The close button ends the program.
click 1130 14
timeout 10 tail --pid="$pid" -f /dev/null
wait "$pid"
trap - EXIT
rm -rf "$out"
echo "smoke test passed"
