#!/usr/bin/env bash
# With no file at the configured path the program reports the error, exits non-zero,
# and creates no file: without a display on standard output, with one also in a box. The text
# is the error's message alone, with no name of a C++ type before it.
set -euo pipefail
build="$PATTARIO_BUILD_DIR"
db="$(sed -n 's/^PATTARIO_DATABASE:FILEPATH=//p' "$build/CMakeCache.txt")"
case "$db" in "$build"/*) ;; *) echo "the test build must keep its database inside $build"; exit 1 ;; esac
rm -f "$db"
mkdir -p "$(dirname "$db")"
expected="Impossibile aprire il database «$db»: il file non esiste"

set +e
out="$(env -u DISPLAY timeout 20 "$build/pattario" 2>/dev/null)"
status=$?
set -e
echo "without display: status $status, output: $out"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ]
[ "$out" = "$expected" ]
[ ! -e "$db" ]

# With a display the same text is also shown in a box; answering it ends the program.
log="$(mktemp)"
timeout 30 "$build/pattario" >"$log" 2>/dev/null &
pid=$!
wid="$(timeout 15 xdotool search --sync --onlyvisible --name '^Pattario$' | head -1)"
mkdir -p "$build/screenshots"
import -window root "$build/screenshots/startup_failure.png" || true
xdotool windowfocus --sync "$wid" key Return
set +e
wait "$pid"
status=$?
set -e
echo "with display: status $status, output: $(cat "$log")"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ]
[ "$(cat "$log")" = "$expected" ]
[ ! -e "$db" ]
rm -f "$log"
