#!/bin/sh
# Runs a command on a virtual X display of its own: starts Xvfb on the
# first free display number from 90, runs the command with DISPLAY set to
# it, and stops the server (by its process id) however the command ends.
# Exits 77 (skipped) when Xvfb is not installed.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "run-on-xvfb: Xvfb is not installed" >&2; exit 77; }
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
  n=$((n + 1))
done
Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT INT TERM
# The server is ready once its socket is there.
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  if [ "$i" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "run-on-xvfb: Xvfb did not start on :$n" >&2
    exit 1
  fi
  sleep 0.1
done
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
DISPLAY=":$n" "$@"
