#!/usr/bin/env bash
# Drives the toolbar's two real dialogs of the built program from outside: the colour dialog of
# the colour button and the font dialog of "Select Font", under a window manager. The dialogs
# open, answer OK and Cancel, the colour dialog starts from the button's colour and the button
# keeps the colour confirmed; what a confirmed dialog did to the selected text outlasts the
# dialog (coming back from it does not reload the editor) and Ctrl+S stores it.
source "$(dirname "$0")/preamble.sh"
fresh_sample_database
"$build/pattario" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^Pattario — ' | head -1)"
sleep 1

menu_bar="$(menu_height "$wid")"
click() { xdotool mousemove --window "$wid" "$1" $(( $2 + menu_bar )) click 1; sleep 0.3; }
box=""
dialog() {  # waits for the named dialog, takes its picture and gives it the focus
  box="$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1)"
  sleep 0.5
  import -window root "$shots/$2"
  xdotool windowfocus --sync "$box"
}
closed() {  # waits until the named dialog is gone
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "the dialog $1 stayed open"
  return 1
}

pixel() {  # the colour of window $1 at x y of its client area, as #RRGGBB
  import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1
}
swatch() { pixel "$wid" 310 $((43 + menu_bar)); }
current() { pixel "$1" 60 210; }  # the dialog's swatch of the chosen colour

click 260 14  # "Seleziona Tutto"
[ "$(swatch)" = "#000000" ] || { echo "the colour button does not start black: $(swatch)"; exit 1; }

# The colour button: the dialog starts black; red 200 typed in and confirmed.
click 310 43
dialog '^Select color$' colour_dialog.png
[ "$(current "$box")" = "#000000" ] || { echo "the colour dialog starts at $(current "$box")"; exit 1; }
xdotool key alt+r ctrl+a
xdotool type --delay 20 200
xdotool key Tab alt+o
closed '^Select color$'
sleep 0.3
[ "$(swatch)" = "#C80000" ] || { echo "the colour button shows $(swatch) after OK"; exit 1; }
stored() { sqlite3 "$db" "SELECT testomemo FROM pattcga ORDER BY NumArti DESC LIMIT 1"; }
xdotool windowactivate --sync "$wid" key ctrl+s
sleep 0.5
stored | grep -q 'red200\\green0\\blue0' || { echo "the confirmed colour was not stored: $(stored | head -c 300)"; exit 1; }
click 260 14  # "Seleziona Tutto" again: the post reloaded the editor

# Opened again it starts from red 200; green typed in, then cancelled: the button stays red.
click 310 43
dialog '^Select color$' colour_dialog_again.png
[ "$(current "$box")" = "#C80000" ] || { echo "the colour dialog starts at $(current "$box")"; exit 1; }
xdotool key alt+g ctrl+a
xdotool type --delay 20 255
xdotool key Tab Escape
closed '^Select color$'
sleep 0.3
[ "$(swatch)" = "#C80000" ] || { echo "the colour button shows $(swatch) after Cancel"; exit 1; }

# "Select Font": FreeMono at 18 points picked and confirmed; opened again and cancelled.
click 392 14
dialog '^Select a font$' font_dialog.png
xdotool key alt+f
xdotool type --delay 20 FreeMono
xdotool key Tab alt+z ctrl+a  # Tab ends the list's search
xdotool type --delay 20 18
xdotool key Tab alt+o
closed '^Select a font$'
xdotool windowactivate --sync "$wid" key ctrl+s
sleep 0.5
stored | grep -q 'FreeMono' || { echo "the confirmed font was not stored: $(stored | head -c 300)"; exit 1; }
stored | grep -q 'fs36' || { echo "the confirmed size was not stored: $(stored | head -c 300)"; exit 1; }
click 392 14
dialog '^Select a font$' font_dialog_again.png
xdotool key Escape
closed '^Select a font$'

click 1130 14  # the close button
timeout 10 tail --pid="$pid" -f /dev/null
wait "$pid" || true
trap - EXIT
echo "toolbar dialogs test passed"
