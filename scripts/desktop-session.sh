#!/usr/bin/env bash
# Runs a command on the current X display under a window manager (openbox), as on a desktop:
# focus, activation, popups and transient dialogs then behave as users see them, which a bare
# X server hides. Used by the test command inside xvfb-run.
set -uo pipefail
if [ -z "${DISPLAY:-}" ]; then echo "desktop-session: no DISPLAY" >&2; exit 2; fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
ready=0
for _ in $(seq 600); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then ready=1; break; fi
  sleep 0.05
done
if [ "$ready" -ne 1 ]; then echo "desktop-session: openbox did not start" >&2; kill "$wm" 2>/dev/null; exit 2; fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
