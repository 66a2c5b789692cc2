# shellcheck shell=bash
# Sourced first by the scripts that drive the built program from outside: the build's paths,
# the test build's database (kept inside the build), a folder for screenshots, and the helpers
# every script needs.
set -euo pipefail
build="$PATTARIO_BUILD_DIR"
db="$(sed -n 's/^PATTARIO_DATABASE:FILEPATH=//p' "$build/CMakeCache.txt")"
case "$db" in "$build"/*) ;; *) echo "the test build must keep its database inside $build"; exit 1 ;; esac
shots="$build/screenshots"
mkdir -p "$(dirname "$db")" "$shots"

# The database made anew with the sample tender document.
fresh_sample_database() {
  rm -f "$db"
  "$build/pattario-cli" init "$db" --sample
}

wait_until() {  # retries a check every 0.1 s for up to $1 seconds
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

# The window $1 has the focus (a window manager runs: the test command starts openbox).
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Ends the script with the reason and a picture of the screen (SCRIPT_failure.png).
fail() {
  echo "FAIL: $*" >&2
  import -window root "$shots/$(basename "$0" .sh)_failure.png" 2>/dev/null || true
  exit 1
}

# Window $1 made active, as a user going to it; keys_to then sends it the keys $2...
activate() {
  timeout 5 xdotool windowactivate --sync "$1" || true
  wait_until 5 is_active "$1" || fail "window $1 did not become active"
}
keys_to() { activate "$1"; xdotool key "${@:2}"; }

# The main window $1's controls by the Tab order: Ctrl+F is the outline's search field,
# Shift+Tab goes back to the memo below the editor, Ctrl+Shift+Tab (a text view keeps Tab)
# through the memos to the editor, and once more to the article's title.
focus_editor() { keys_to "$1" ctrl+f shift+Tab ctrl+shift+Tab ctrl+shift+Tab; }
focus_title() { focus_editor "$1"; xdotool key ctrl+shift+Tab; }

# The clipboard, owned by an xclip of ours: $clip_pid, for the script's cleanup to end. The
# functions that set it run in the script's shell, not in a pipeline's, to keep it tracked.
clip_pid=""
clipboard_is() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]; }
set_clipboard() {
  if [ -n "$clip_pid" ]; then kill "$clip_pid" 2>/dev/null || true; fi
  printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  clip_pid=$!
  wait_until 3 clipboard_is "$1" || fail "xclip did not take the clipboard"
}
# What the editor of main window $1 shows, into the file $2: all of it selected and copied.
copy_editor() {
  set_clipboard NOTHING-COPIED
  focus_editor "$1"
  xdotool key ctrl+a ctrl+c
  wait_until 3 eval '! clipboard_is NOTHING-COPIED' || fail "the editor copied nothing"
  xclip -o -selection clipboard >"$2"
}

# A dialog of process $1, other than window $2 if given, into $box: a visible window titled
# "Pattario" (the main windows are "Pattario — NAME") of the dialog type (tooltips and
# drop-down lists bear the title too).
box=""
dialog_of() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$1" --name '^Pattario$' 2>/dev/null); do
    if [ "$w" = "${2:-}" ]; then continue; fi
    if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
      box="$w"
      return 0
    fi
  done
  return 1
}
# Keys to the dialog found last, once it has the focus.
answer() { keys_to "$box" "$@"; }
