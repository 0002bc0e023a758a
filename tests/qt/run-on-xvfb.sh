#!/bin/sh
# Runs a command on a virtual X display of its own: starts Xvfb, which picks
# a free display number itself (-displayfd), runs the command with DISPLAY
# set to it, and stops the server (by its process id) however the command
# ends. Exits 77 (skipped) when Xvfb is not installed.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "run-on-xvfb: Xvfb is not installed" >&2; exit 77; }
work=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
# The server is ready once it has written its display number.
i=0
while [ ! -s "$work/display" ]; do
  i=$((i + 1))
  if [ "$i" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "run-on-xvfb: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.1
done
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
DISPLAY=":$(head -n 1 "$work/display")" "$@"
