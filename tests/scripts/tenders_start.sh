#!/usr/bin/env bash
# The built program started as the desktop starts it: with a tender file (`pattario FILE`), and
# a first start without the installation's file, answered "Crea il capitolato d'esempio" in the
# real question box; both files then head the recent list, newest first.
source "$(dirname "$0")/preamble.sh"
work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config"
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"; rm -f "$db"' EXIT

close_with_ctrl_q() {  # $1: the main window; the program ends
  xdotool windowactivate --sync "$1" key ctrl+q
  timeout 10 tail --pid="$pid" -f /dev/null
  pid=
}

# A file given on the command line.
"$build/pattario-cli" init "$work/mio capitolato.sdb" >/dev/null
"$build/pattario" "$work/mio capitolato.sdb" &
pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Pattario — mio capitolato\.sdb$' | head -1)"
[ -n "$wid" ]
close_with_ctrl_q "$wid"

# No file at the installation's path: the question, answered with the sample document.
rm -f "$db"
"$build/pattario" &
pid=$!
box="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Pattario$' | head -1)"
xdotool windowactivate --sync "$box"
wait_until 5 is_active "$box"
import -window root "$build/screenshots/first_start_question.png" || true
xdotool key alt+e
wid="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^Pattario — datigenerali\.sdb$' | head -1)"
[ -n "$wid" ]
[ "$(sqlite3 "$db" "SELECT count(*) FROM pattcga")" -gt 10 ]
close_with_ctrl_q "$wid"

diff <(printf '%s\n' "$db" "$work/mio capitolato.sdb") "$XDG_CONFIG_HOME/pattario/recenti.txt"
echo "ok"
