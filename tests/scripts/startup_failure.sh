#!/usr/bin/env bash
# A database the program cannot use stops the start: the program reports the error, exits
# non-zero, and neither creates nor changes a file; without a display on standard output, with
# one also in a box. The text is the error's message alone, with no name of a C++ type before
# it. Cases: no file at the configured path; an article table that is a view; one WITHOUT ROWID.
source "$(dirname "$0")/preamble.sh"
trap 'rm -f "$db"' EXIT

# The file's bytes, or "none" when there is no file.
state() { if [ -e "$db" ]; then sha256sum "$db" | cut -d' ' -f1; else echo none; fi; }

# $1: a name for the screenshot; $2: the message expected.
expect_refusal() {
  local name="$1" expected="$2" before out status log pid wid
  before="$(state)"
  set +e
  out="$(env -u DISPLAY timeout 20 "$build/pattario" 2>/dev/null)"
  status=$?
  set -e
  echo "$name without display: status $status, output: $out"
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ]
  [ "$out" = "$expected" ]
  [ "$(state)" = "$before" ]

  # With a display the same text is also shown in a box; answering it ends the program.
  log="$(mktemp)"
  timeout 30 "$build/pattario" >"$log" 2>/dev/null &
  pid=$!
  wid="$(timeout 15 xdotool search --sync --onlyvisible --name '^Pattario$' | head -1)"
  import -window root "$build/screenshots/startup_failure_$name.png" || true
  xdotool windowfocus --sync "$wid" key Return
  set +e
  wait "$pid"
  status=$?
  set -e
  echo "$name with display: status $status, output: $(cat "$log")"
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ]
  [ "$(cat "$log")" = "$expected" ]
  [ "$(state)" = "$before" ]
  rm -f "$log"
}

rm -f "$db"
expect_refusal missing "Impossibile aprire il database «$db»: il file non esiste"
[ ! -e "$db" ]

"$build/pattario-cli" init "$db" --sample >/dev/null
sqlite3 "$db" "ALTER TABLE pattcga RENAME TO articoli; CREATE VIEW pattcga AS SELECT * FROM articoli"
expect_refusal view "Impossibile aprire il database «$db»: «pattcga» è una vista, non una tabella: il programma legge e salva gli articoli riga per riga in una tabella, che va creata con CREATE TABLE e riempita con i dati della vista (un database nuovo si crea con «pattario-cli init»)"

rm -f "$db"
"$build/pattario-cli" init "$db" >/dev/null
sqlite3 "$db" "DROP TABLE pattcga; CREATE TABLE pattcga (idx INTEGER, NumArti INTEGER PRIMARY KEY, DesArti VARCHAR(510), abile VARCHAR(510), TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap VARCHAR(510), testomemo TEXT) WITHOUT ROWID"
expect_refusal without_rowid "Impossibile aprire il database «$db»: «pattcga» è una tabella WITHOUT ROWID: il programma riconosce ogni riga dal suo numero (rowid), che questa tabella non ha; va ricreata senza WITHOUT ROWID (un database nuovo si crea con «pattario-cli init»)"
