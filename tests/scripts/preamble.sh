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
