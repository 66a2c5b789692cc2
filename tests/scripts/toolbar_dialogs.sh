#!/usr/bin/env bash
# Drives the toolbar's two real dialogs of the built program from outside, by the menus' keys
# and the dialogs' own mnemonics, under a window manager: the colour dialog of the colour button
# ("Colore del testo…") and the font dialog of "Select Font" ("Carattere…"). The dialogs open,
# answer OK and Cancel, the colour dialog starts from the button's colour and the button keeps
# the colour confirmed, not a cancelled one; what a confirmed dialog did to the selected text
# outlasts the dialog (coming back from it does not reload the editor) and Ctrl+S stores it.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
clip_pid=""
"$build/pattario" &
pid=$!
trap 'kill $pid 2>/dev/null || true; if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi' EXIT
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^Pattario — ' | head -1)"
wait_until 10 is_active "$wid"

menu() { xdotool windowactivate --sync "$wid" key "$@"; }
box=""
dialog() {  # waits for the named dialog, gives it the focus and takes its picture
  box="$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)"
  xdotool windowactivate --sync "$box"
  wait_until 5 is_active "$box"
  import -window root "$shots/$2"
}
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
closed() { wait_until 5 gone "$1" || { echo "the dialog $1 stayed open"; return 1; }; }

clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
current() {  # the colour dialog's colour: its "Color name" field, copied through the clipboard
  if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
  printf 'NOTHING' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  clip_pid=$!
  wait_until 3 clipboard_is NOTHING
  xdotool key alt+n ctrl+a ctrl+c
  wait_until 3 eval '! clipboard_is NOTHING'
  xclip -o -selection clipboard | tr a-f A-F
}
stored() { sqlite3 "$db" "SELECT testomemo FROM pattcga ORDER BY NumArti DESC LIMIT 1"; }
stored_has() { stored | grep -q -- "$1"; }
post() { menu ctrl+s; wait_until 5 stored_has "$1" || { echo "not stored: $1 in $(stored | head -c 300)"; exit 1; }; }

menu alt+m t  # "Seleziona tutto"

# The colour dialog starts black; red 200 typed in and confirmed.
menu alt+m o
dialog '^Select color$' colour_dialog.png
[ "$(current)" = "#000000" ] || { echo "the colour dialog starts at $(current)"; exit 1; }
xdotool key alt+r ctrl+a
xdotool type --delay 20 200
xdotool key Tab alt+o
closed '^Select color$'
post 'red200\\green0\\blue0'
menu alt+m t  # "Seleziona tutto" again: the post reloaded the editor

# Opened again it starts from red 200; green typed in, then cancelled: the button stays red.
menu alt+m o
dialog '^Select color$' colour_dialog_again.png
[ "$(current)" = "#C80000" ] || { echo "the colour dialog starts at $(current)"; exit 1; }
xdotool key alt+g ctrl+a
xdotool type --delay 20 255
xdotool key Tab Escape
closed '^Select color$'
menu alt+m o
dialog '^Select color$' colour_dialog_after_cancel.png
[ "$(current)" = "#C80000" ] || { echo "after Cancel the colour button holds $(current)"; exit 1; }
xdotool key Escape
closed '^Select color$'

# "Carattere…": FreeMono at 18 points picked and confirmed; opened again and cancelled.
menu alt+m c
dialog '^Select a font$' font_dialog.png
xdotool key alt+f
xdotool type --delay 20 FreeMono
xdotool key Tab alt+z ctrl+a  # Tab ends the list's search
xdotool type --delay 20 18
xdotool key Tab alt+o
closed '^Select a font$'
post 'FreeMono'
stored_has 'fs36' || { echo "the confirmed size was not stored: $(stored | head -c 300)"; exit 1; }
menu alt+m c
dialog '^Select a font$' font_dialog_again.png
xdotool key Escape
closed '^Select a font$'

# The window manager's close command (openbox's Alt+F4, as its close box) ends the program.
menu alt+F4
timeout 10 tail --pid="$pid" -f /dev/null
wait "$pid" || true
trap - EXIT
if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
echo "toolbar dialogs test passed"
