# shellcheck shell=bash
# Shared pieces of the end-to-end cases, sourced by run.sh: a private X
# server per case, the game started from a scratch working directory, key
# taps, screenshots and pixel probes.
#
# Every case runs in its own Xvfb, found through -displayfd, so cases may run
# side by side. Only processes started here are ever stopped, by their pid.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SCRATCH=""
XVFB_PID=""
WM_PID=""
WATCH_PID=""
GAME_PID=""
GAME_RC=""  # set by game_wait
WIN=""

note() { echo "e2e: $*"; }
skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*" >&2
  if [[ -s "$SCRATCH/game.log" ]]; then
    echo "--- game log (last 40 lines) ---" >&2
    tail -n 40 "$SCRATCH/game.log" >&2
  fi
  exit 1
}

need_tools() {
  local t
  for t in Xvfb xdotool import convert compare xwininfo python3 "$@"; do
    command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"
  done
}

# wait_for SECONDS COMMAND...: polls every 50 ms; false when time runs out.
wait_for() {
  local tries=$(( $1 * 20 ))
  shift
  while (( tries-- > 0 )); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

stop_pid() {
  local pid=$1
  [[ -n "$pid" ]] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  wait_for 3 bash -c "! kill -0 $pid" || kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

cleanup() {
  local rc=$?
  stop_pid "$GAME_PID"
  stop_pid "$WATCH_PID"
  stop_pid "$WM_PID"
  stop_pid "$XVFB_PID"
  if [[ -n "$SCRATCH" ]]; then
    if [[ ${E2E_KEEP:-0} == 1 || ( $rc -ne 0 && $rc -ne 77 ) ]]; then
      note "left the scratch directory $SCRATCH for a look"
    else
      rm -rf "$SCRATCH"
    fi
  fi
  exit "$rc"
}

# A working directory that holds res/map.tmj, as the game is started from.
scratch_init() {
  local map=$1
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/prollo-e2e.XXXXXX") || fail "mktemp failed"
  trap cleanup EXIT
  mkdir -p "$SCRATCH/run/res"
  cp "$map" "$SCRATCH/run/res/map.tmj" || fail "cannot copy $map"
}

# An own copy of the executable with its res/ beside it, to take files away.
exe_copy() {
  local bin=$1
  mkdir -p "$SCRATCH/bin"
  cp "$bin" "$SCRATCH/bin/prollo"
  cp -r "$(dirname "$bin")/res" "$SCRATCH/bin/res"
  echo "$SCRATCH/bin/prollo"
}

x_start() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$SCRATCH/display" >"$SCRATCH/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for 10 test -s "$SCRATCH/display" || fail "Xvfb did not start: $(tail -n 3 "$SCRATCH/xvfb.log")"
  DISPLAY=":$(head -n 1 "$SCRATCH/display")"
  export DISPLAY
}

# Fullscreen goes through the window manager (_NET_WM_STATE); a bare X
# server ignores the request, so the fullscreen case brings one.
wm_start() {
  mkdir -p "$SCRATCH/home"
  HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/home" XDG_CACHE_HOME="$SCRATCH/home" \
    openbox --sm-disable >"$SCRATCH/wm.log" 2>&1 &
  WM_PID=$!
  wait_for 10 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
    fail "the window manager did not start"
}

# Records every top-level window created from now on, in windows.log.
watch_start() {
  python3 "$E2E_DIR/xhelper.py" watch "$SCRATCH/windows.log" &
  WATCH_PID=$!
  wait_for 10 grep -q ready "$SCRATCH/windows.log" || fail "the window watcher did not start"
}

windows_created() { grep -c '^created' "$SCRATCH/windows.log"; }

# game_start EXECUTABLE [ARGS...]: runs it from the scratch working
# directory with stdout and stderr (the SDL log) captured.
game_start() {
  (cd "$SCRATCH/run" && exec "$@" >"$SCRATCH/game.out" 2>"$SCRATCH/game.log") &
  GAME_PID=$!
}

game_alive() { kill -0 "$GAME_PID" 2>/dev/null; }

# game_wait SECONDS: waits for the game to end on its own; GAME_RC is its
# exit code.
game_wait() {
  wait_for "$1" bash -c "! kill -0 $GAME_PID" || fail "the game did not end within $1 s"
  wait "$GAME_PID"
  # shellcheck disable=SC2034  # read by the cases
  GAME_RC=$?
  GAME_PID=""
}

# Only a mapped window counts: SDL replaces the window it first made when
# the OpenGL renderer needs another visual, and the first one may still be
# found for a moment.
find_window() { WIN=$(xdotool search --onlyvisible --name '^Prollo$' 2>/dev/null | head -n 1); [[ -n "$WIN" ]]; }

# Waits for the game window and for its first frames to be presented. The
# limits are generous: a loaded machine starting the sanitized build under a
# software rasteriser can take seconds.
window_wait() {
  local tries=600
  until find_window; do
    game_alive || fail "the game ended before its window appeared"
    (( tries-- > 0 )) || fail "no mapped window titled Prollo after 30 s"
    sleep 0.05
  done
  # An accelerated renderer may make SDL replace the window it first mapped
  # with one that can take a GL context. A window that has gone is looked up
  # again rather than taken for a failure, and import, which can wait for
  # ever on a window destroyed under it, gets a few seconds.
  tries=100
  until timeout 5 import -window "$WIN" "$SCRATCH/first.png" 2>/dev/null && [[ $(region_max first 256x256+0+0) -gt 0 ]]; do
    (( tries-- > 0 )) || fail "the window stayed black for 20 s"
    game_alive || fail "the game ended before its first frame"
    sleep 0.2
    find_window || true
  done
  sleep 0.3
}

# The window's size as WxH.
window_size() { xwininfo -id "$WIN" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'; }

# tap KEY [WINDOW]: a press held over a few frames, as a person presses:
# buttons are sampled once per update, so a press and release inside one
# frame would never show as held.
tap() {
  local win=${2:-$WIN}
  xdotool keydown --window "$win" "$1"
  sleep 0.1
  xdotool keyup --window "$win" "$1"
}

close_request() { python3 "$E2E_DIR/xhelper.py" close "$1"; }

shot() { timeout 20 import -window "${2:-$WIN}" "$SCRATCH/$1.png" || fail "screenshot $1 failed"; }

# hex_at SHOT X Y: the pixel as RRGGBB.
hex_at() { convert "$SCRATCH/$1.png" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6; }

# box_of SHOT RRGGBB [WxH+X+Y]: bounding box "W H X Y" of the pixels of
# exactly that colour (within the region, when one is given), or nothing
# when there are none.
box_of() {
  local region=${3:-}
  local ox=0 oy=0 crop=()
  if [[ -n "$region" ]]; then
    crop=(-crop "$region" +repage)
    ox=${region#*+} oy=${ox#*+} ox=${ox%+*}
  fi
  convert "$SCRATCH/$1.png" "${crop[@]}" -fill black +opaque "#$2" -format '%@' info: 2>/dev/null |
    awk -F'[x+]' -v ox="$ox" -v oy="$oy" '$1 > 0 { print $1, $2, $3 + ox, $4 + oy }'
}

# region_max SHOT WxH+X+Y: the brightest channel value in the region
# (0 when it is all black).
region_max() { convert "$SCRATCH/$1.png" -crop "$2" +repage -format '%[max]' info: 2>/dev/null; }

# blocks_off SHOT WxH+X+Y K: the largest difference between the region and
# the same region sampled down K times and back, 0 exactly when the region
# is made of uniform K x K blocks aligned on its corner.
blocks_off() {
  local pct=$(( 100 / $3 )) up=$(( 100 * $3 ))
  convert "$SCRATCH/$1.png" -crop "$2" +repage \( +clone -sample "$pct%" -sample "$up%" \) \
    -compose difference -composite -format '%[max]' info: 2>/dev/null
}

# unscale SHOT WxH+X+Y K OUT: the picture region sampled back down to display
# pixels.
unscale() {
  convert "$SCRATCH/$1.png" -crop "$2" +repage -sample "$(( 100 / $3 ))%" "$SCRATCH/$4.png"
}

# pixels_differ A B: how many pixels of two same-sized shots differ.
pixels_differ() { compare -metric AE "$SCRATCH/$1.png" "$SCRATCH/$2.png" null: 2>&1 | cut -d' ' -f1; }

log_has() { grep -qF -- "$1" "$SCRATCH/game.log"; }

expect_log() { log_has "$1" || fail "the log lacks \"$1\""; }

expect_eq() { [[ "$2" == "$3" ]] || fail "$1: expected $2, got $3"; }
