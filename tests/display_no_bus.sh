#!/usr/bin/env bash
# A machine with DISPLAY set and no session bus (ssh -X, a bare X session,
# CI under Xvfb): SDL then asks D-Bus from SDL_Init even on the suite's dummy
# driver, and what libdbus keeps must not fail the run under LeakSanitizer.
# Runs one case of a game test and the whole-game fuzzer's corpus replay
# with DISPLAY on a private Xvfb and no DBUS_SESSION_BUS_ADDRESS; the rest of
# the environment is the suite's own.
#   display_no_bus.sh COMMAND... [-- COMMAND...]...
# Exit status 77 when Xvfb is not installed.
set -uo pipefail
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/prollo-nobus.XXXXXX") || exit 1
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
# Unset, not pointed at a dead socket: libdbus then tries to autolaunch a
# bus for the display, and the buffer of that failed attempt is what leaks.
# Where dbus-launch is installed it starts a bus tied to this Xvfb, which
# ends with it.
unset DBUS_SESSION_BUS_ADDRESS

status=0
cmd=()
run() {
  echo "no-bus: DISPLAY=$DISPLAY ${cmd[*]}"
  "${cmd[@]}" || { echo "FAIL: ${cmd[*]} (status $?)" >&2; status=1; }
  cmd=()
}
for a in "$@"; do
  if [[ $a == -- ]]; then run; else cmd+=("$a"); fi
done
[[ ${#cmd[@]} -gt 0 ]] && run
exit "$status"
