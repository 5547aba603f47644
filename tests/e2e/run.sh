#!/usr/bin/env bash
# End-to-end cases of the built game: it runs in its own X server from a
# scratch working directory, is driven by synthetic key presses and judged by
# its exit code, its log and screenshots of its window.
#
#   run.sh CASE PROLLO MAP [BUILD]
#     CASE    window | fullscreen | launch | bind | bind_focus | sound | install
#             | deb | options | fullscreen_option | no_audio | no_display | restart
#             | min_size | scale_fit
#             | fault.NAME | image.NAME   (see the tables below)
#     PROLLO  the built executable (its res/ beside it)
#     MAP     the level to copy into the working directory as res/map.tmj
#     BUILD   (install, deb) the build tree to install or package from
#
# Exit 0 pass, 1 fail, 77 skip (a tool is missing).
set -u
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

CASE=${1:?case}
PROLLO=${2:?executable}
MAP=${3:?map}
# The install and package cases: the build tree to install, the sources.
BUILD_DIR=${4:-}
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

need_tools
scratch_init "$MAP"

# The world pixel the player is spawned on, "X Y" (first spawn cell, 31).
spawn_point() {
  python3 - "$SCRATCH/run/res/map.tmj" <<'EOF'
import base64, json, struct, sys
layer = json.load(open(sys.argv[1]))["layers"][0]
w, h = layer["width"], layer["height"]
cells = struct.unpack("<%dI" % (w * h), base64.b64decode(layer["data"])[:4 * w * h])
i = cells.index(31)
print(16 * (i % w) + 8, 16 * (i // w) + 7)
EOF
}

# count_lit SHOT WxH+X+Y: how many pixels of the region are not black.
count_lit() {
  convert "$SCRATCH/$1.png" -crop "$2" +repage -fill white +opaque black \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The aim line has exact colours by state: cyan while charging, purple in
# flight. A resting player's line cycles through colours and is cyan too, in
# one frame of every 61, so charging is cyan in two shots a few frames apart.
# box_of gives "W H X Y"; the line's lower end is its inner end, about 10
# pixels above the player's centre.
CYAN=00FFFF
PURPLE=7F00FF

# line_box SHOT RRGGBB [REACH]: box_of within REACH (40) display pixels of
# the spawn column, where the line is, so that tile art of the same colour
# elsewhere cannot pass for it.
line_box() {
  local reach=${3:-40}
  [[ -n "${SPAWN_X:-}" ]] || read -r SPAWN_X _ < <(spawn_point)
  box_of "$1" "$2" "$(( 2 * reach + 1 ))x256+$(( SPAWN_X < reach ? 0 : SPAWN_X - reach ))+0"
}

# charging_shot NAME: shots NAME and NAME_later; true when both show a cyan
# line.
charging_shot() {
  shot "$1"
  sleep 0.08
  shot "$1_later"
  [[ -n "$(line_box "$1" $CYAN)" && -n "$(line_box "$1_later" $CYAN)" ]]
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# after_press MS: sleeps until MS milliseconds after PRESS_MS. A full charge
# fires by itself 100 updates (1.6 s) after the press, so what has to happen
# before that runs on this clock, and the shots are judged afterwards: the
# judging is slow on a loaded machine while the game keeps its pace.
after_press() {
  local left
  left=$(( PRESS_MS + $1 - $(now_ms) ))
  (( left > 0 )) && sleep "$(( left / 1000 )).$(printf %03d $(( left % 1000 )))"
  return 0
}

# press_charge KEY: one press meant to start a charge, with the shots
# charging and charging_later 300 ms after it.
press_charge() {
  [[ -n "${SPAWN_X:-}" ]] || read -r SPAWN_X _ < <(spawn_point)
  PRESS_MS=$(now_ms)
  tap "$1"
  after_press 300
  shot charging
  sleep 0.08
  shot charging_later
}

# check_charging KEY: the line is cyan in both shots and runs straight up
# from the spawn column (aim 0). Sets LINE_X, LINE_BOTTOM.
check_charging() {
  local box bw bh by
  box=$(line_box charging $CYAN)
  [[ -n "$box" && -n "$(line_box charging_later $CYAN)" ]] ||
    fail "no charging (cyan) aim line after pressing $1"
  read -r bw bh LINE_X by <<<"$box"
  LINE_BOTTOM=$(( by + bh - 1 ))
  expect_eq "charging line width" 1 "$bw"
  expect_eq "charging line column (spawn x)" "$SPAWN_X" "$LINE_X"
}

# The 6 x 5 middle of the sprite, below the inner end of a vertical line.
sprite_region() { echo "6x5+$(( LINE_X - 3 ))+$(( LINE_BOTTOM + 7 ))"; }

# aligned_at SHOT X Y K REF: SHOT holds REF's 256 x 256 picture scaled K
# times at (X, Y). The tiles animate between two shots, so the picture is
# compared as a whole: its inner 254 x 254 display pixels, taken back to
# display pixels, must match REF's better in place than one display pixel
# off in any direction.
aligned_at() {
  local shot=$1 x=$2 y=$3 k=$4 ref=$5 inner=$(( 254 * $4 )) here="" others="" step dx dy n
  convert "$SCRATCH/$ref.png" -crop 254x254+1+1 +repage "$SCRATCH/ref_inner.png"
  for step in 0,0 -1,0 1,0 0,-1 0,1; do
    dx=${step%,*} dy=${step#*,}
    unscale "$shot" "${inner}x$inner+$(( x + k + dx * k ))+$(( y + k + dy * k ))" "$k" inner
    n=$(pixels_differ ref_inner inner)
    if [[ -z "$here" ]]; then here=$n; continue; fi
    others+=" $n"
    (( here < n )) ||
      fail "$shot: the picture at ($x, $y) differs from $ref in $here pixels, one pixel off ($dx, $dy) only in $n"
  done
  note "$shot: picture at ($x, $y) x $k differs from $ref in $here of 64516 pixels, one pixel off in$others"
}

case_window() {
  game_start "$PROLLO"
  window_wait
  expect_eq "title" "Prollo" "$(xdotool getwindowname "$WIN")"
  expect_eq "start size" "256x256" "$(window_size)"
  # SDL pins a fixed-size window with equal minimum and maximum size hints.
  xprop -id "$WIN" WM_NORMAL_HINTS | grep -q 'maximum size' && fail "the window is not resizable"
  shot scale1
  [[ $(region_max scale1 256x256+0+0) -gt 0 ]] || fail "the picture at scale 1 is all black"

  # 800 x 600 fits the 256 x 256 picture twice: 512 x 512 at (144, 44).
  xdotool windowsize "$WIN" 800 600
  wait_for 5 bash -c "xwininfo -id $WIN | grep -q 'Width: 800'" || fail "the window did not take 800 x 600"
  sleep 0.3
  shot scale2
  expect_eq "resized size" "800x600" "$(window_size)"
  local bar
  for bar in 144x600+0+0 144x600+656+0 512x44+144+0 512x44+144+556; do
    expect_eq "bar $bar brightest value" 0 "$(region_max scale2 $bar)"
  done
  [[ $(region_max scale2 512x512+144+44) -gt 0 ]] || fail "the picture at scale 2 is all black"
  expect_eq "2 x 2 blocks of the picture at (144, 44), largest difference" 0 \
    "$(blocks_off scale2 512x512+144+44 2)"
  aligned_at scale2 144 44 2 scale1

  close_request "$WIN"
  game_wait 10
  expect_eq "exit code after closing the window" 0 "$GAME_RC"
  expect_log "destroyed sound 2"
}

case_fullscreen() {
  need_tools openbox xprop
  wm_start
  game_start "$PROLLO"
  window_wait
  local before
  before=$(window_size)
  shot windowed

  # The 1280 x 1024 screen fits the picture four times: 1024 x 1024 at (128, 0).
  tap F11
  wait_for 5 bash -c "xwininfo -id $WIN | grep -q 'Width: 1280'" || fail "F11 left the window at $(window_size)"
  sleep 0.3
  expect_eq "fullscreen size" "1280x1024" "$(window_size)"
  shot full
  expect_eq "left bar" 0 "$(region_max full 128x1024+0+0)"
  expect_eq "right bar" 0 "$(region_max full 128x1024+1152+0)"
  expect_eq "4 x 4 blocks of the picture at (128, 0), largest difference" 0 \
    "$(blocks_off full 1024x1024+128+0 4)"
  aligned_at full 128 0 4 windowed

  tap F11
  wait_for 5 bash -c "xwininfo -id $WIN | grep -q 'Width: 256'" || fail "a second F11 left the window at $(window_size)"
  sleep 0.3
  expect_eq "size after leaving fullscreen" "$before" "$(window_size)"
  shot windowed_again
  aligned_at windowed_again 0 0 1 windowed

  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

case_launch() {
  game_start "$PROLLO"
  window_wait
  sleep 1                # the player drops onto the floor and comes to rest
  press_charge space
  # Just before the second press the line is still cyan and long: its length
  # is 19 (1 - charge) + 3, so the charge is well short of full and a launch
  # seen soon after the press comes from the press, not from a full charge
  # firing by itself.
  after_press 750
  shot before_press
  after_press 850
  local pressed
  pressed=$(date +%s%N)
  tap space
  local i ms=()
  for i in 1 2 3 4 5 6 7 8; do
    shot "flight$i"
    ms+=($(( ($(date +%s%N) - pressed) / 1000000 )))
    sleep 0.08
  done

  check_charging space
  local region
  region=$(sprite_region)
  [[ $(count_lit charging "$region") -gt 0 ]] || fail "no sprite at $region while charging"
  local bw bh bx by
  read -r bw bh bx by < <(line_box before_press $CYAN)
  [[ -n "${bh:-}" ]] || fail "the charge ended before the second press"
  (( bh >= 9 )) || fail "the charge is nearly full (line of $bh pixels) before the second press"

  # The rise is read from the lower end of the flying (purple) line.
  local box first="" top=$LINE_BOTTOM highest=""
  for i in 1 2 3 4 5 6 7 8; do
    box=$(line_box "flight$i" $PURPLE)
    [[ -n "$box" ]] || continue
    [[ -n "$first" ]] || first=${ms[i - 1]}
    read -r bw bh bx by <<<"$box"
    expect_eq "flying line column" "$LINE_X" "$bx"
    if (( by + bh - 1 < top )); then top=$(( by + bh - 1 )); highest=flight$i; fi
  done
  [[ -n "$first" && $first -le 500 ]] ||
    fail "no flying (purple) line within 500 ms of the second press (first seen: ${first:-never} ms)"
  (( LINE_BOTTOM - top >= 12 )) || fail "the player rose only $(( LINE_BOTTOM - top )) pixels"
  expect_eq "lit pixels left at the resting place ($highest)" 0 "$(count_lit "$highest" "$region")"
  note "launch: in flight $first ms after the press, rose $(( LINE_BOTTOM - top )) display pixels"

  # SDL turns the interrupt into a quit request: a normal end.
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code after SIGINT" 0 "$GAME_RC"
}

case_bind() {
  watch_start
  game_start "$PROLLO"
  window_wait
  sleep 1
  local known
  known=$(windows_created)
  tap F1
  wait_for 5 bash -c "[ \$(grep -c '^created' '$SCRATCH/windows.log') -gt $known ]" ||
    fail "F1 opened no second window"
  local menu
  menu=$(grep '^created' "$SCRATCH/windows.log" | tail -n 1 | cut -d' ' -f2)
  wait_for 5 bash -c "xwininfo -id $menu | grep -q IsViewable" || fail "the binding window was never shown"
  sleep 0.2
  expect_log "entering bind menu"
  expect_eq "binding window size" "256x256" "$(xwininfo -id "$menu" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
  shot menu "$menu"
  expect_eq "binding window background" DCDCC8 "$(hex_at menu 2 2)"

  # The sixth key-down closes the window, so its key-up finds none.
  local key
  for key in w s a d j k; do tap "$key" "$menu" 2>/dev/null; sleep 0.05; done
  wait_for 5 bash -c "! xwininfo -id $menu" || fail "the binding window stayed open after six keys"
  expect_log "leaving bind menu"
  local n=0 name
  for name in W S A D J K; do
    expect_log "bound key $name to button $n"
    n=$(( n + 1 ))
  done

  # In binding order (left, right, up, down, A, B): S now turns right, J is
  # the action key, and Space belongs to no button.
  sleep 0.3
  tap space
  sleep 0.2
  charging_shot after_space && fail "Space still starts a charge after rebinding"
  press_charge j
  xdotool keydown --window "$WIN" s
  after_press 750
  xdotool keyup --window "$WIN" s
  after_press 800
  shot turned
  after_press 850
  tap j
  sleep 0.05
  shot launched

  check_charging j
  local bw bh bx by
  read -r bw bh bx by < <(line_box turned $CYAN)
  [[ -n "${bw:-}" ]] || fail "the charge ended while turning"
  (( bw > 1 && bx >= LINE_X )) || fail "holding S did not turn the aim right (line box ${bw}x$bh+$bx+$by)"
  [[ -n "$(line_box launched $PURPLE 100)" ]] || fail "J did not launch the player"

  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

# Keys the binding window must not bind, under a window manager: Alt+Tab
# and Alt+F4 (the window manager takes the Tab and the F4), and a key pressed
# in the game window while the binding window is open. Keys go to whichever
# window has the keyboard, as a person's do (XTEST, no --window).
key_press() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
focus_on() { wait_for 5 bash -c "[ \$(xdotool getwindowfocus) = $1 ]"; }

case_bind_focus() {
  need_tools openbox xprop
  wm_start
  game_start "$PROLLO"
  window_wait
  focus_on "$WIN" || fail "the game window never had the keyboard"
  key_press F1
  # Found by its title, which the window list shows.
  local menu=""
  wait_for 5 bash -c "xdotool search --onlyvisible --name '^Prollo: bind keys\$'" ||
    fail "F1 opened no window titled \"Prollo: bind keys\""
  menu=$(xdotool search --onlyvisible --name '^Prollo: bind keys$' | head -n 1)
  focus_on "$menu" || fail "the binding window never had the keyboard"
  sleep 0.3

  xdotool keydown alt
  sleep 0.1
  xdotool key Tab
  sleep 0.1
  xdotool keyup alt
  focus_on "$WIN" || fail "Alt+Tab left the keyboard with $(xdotool getwindowfocus)"
  sleep 0.4
  key_press space
  sleep 0.4
  log_has "bound key" && fail "Alt+Tab or Space in the game window bound a key: $(grep 'bound key' "$SCRATCH/game.log")"
  xwininfo -id "$menu" | grep -q IsViewable || fail "the binding window closed"

  # Back in the binding window, a modifier pressed alone still binds.
  xdotool windowactivate "$menu"
  focus_on "$menu" || fail "the binding window did not take the keyboard back"
  sleep 0.4
  key_press Shift_L
  key_press w
  wait_for 5 log_has "bound key W to button 1" || fail "W was not bound after Left Shift"
  expect_log "bound key Left Shift to button 0"

  xdotool keydown alt
  sleep 0.1
  xdotool key F4
  sleep 0.1
  xdotool keyup alt
  wait_for 5 bash -c "! xwininfo -id $menu" || fail "Alt+F4 did not close the binding window"
  wait_for 5 log_has "leaving bind menu" || fail "the binding window did not end"
  expect_log "leaving bind menu"
  expect_eq "keys bound" 2 "$(grep -c 'bound key' "$SCRATCH/game.log")"

  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

# The floor on the window's size as the window manager reads it, under the
# renderers SDL takes on a player's desktop: its first accelerated one
# (OpenGL here) and the software one with SDL's window-surface
# acceleration as it comes. Either makes SDL replace the window it made.
case_min_size() {
  need_tools openbox xprop
  wm_start
  local renderer hints w h
  for renderer in default software; do
    if [[ $renderer == default ]]; then unset SDL_RENDER_DRIVER; else export SDL_RENDER_DRIVER=software; fi
    game_start "$PROLLO"
    window_wait
    hints=$(xprop -id "$WIN" WM_NORMAL_HINTS)
    note "$renderer renderer: $(echo "$hints" | grep -i 'minimum' || echo 'no minimum size')"
    grep -q 'minimum size: 256 by 256' <<<"$hints" || fail "$renderer renderer: no 256 x 256 minimum size: $hints"
    # The window manager keeps to it.
    xdotool windowsize "$WIN" 250 300
    sleep 0.5
    read -r w h < <(window_size | tr x ' ')
    (( w >= 256 && h >= 256 )) || fail "$renderer renderer: the window shrank to ${w}x$h"
    close_request "$WIN"
    game_wait 10
    expect_eq "exit code ($renderer renderer)" 0 "$GAME_RC"
  done
}

# on_screen WHAT LEFT RIGHT TOP BOTTOM: the window with a frame of these
# edges lies wholly on the 1280 x 1024 screen.
on_screen() {
  local x y w h
  x=$(xwininfo -id "$WIN" | awk '/Absolute upper-left X/{print $4}')
  y=$(xwininfo -id "$WIN" | awk '/Absolute upper-left Y/{print $4}')
  read -r w h < <(window_size | tr x ' ')
  note "$1: ${w}x$h at ($x, $y), frame edges left $2 right $3 top $4 bottom $5"
  (( x - $2 >= 0 && y - $4 >= 0 && x + w + $3 <= 1280 && y + h + $5 <= 1024 )) ||
    fail "$1: the window ${w}x$h at ($x, $y) with its frame ($2 $3 $4 $5) leaves the 1280 x 1024 screen"
}

# --scale asks for more than the screen holds: the window opens at the
# largest whole scale at which it fits, title bar and frame included.
case_scale_fit() {
  need_tools openbox xprop
  # No window manager, no frame: 1024 x 1024 is the most that fits.
  game_start "$PROLLO" --scale 16
  window_wait
  expect_eq "--scale 16 without a window manager" 1024x1024 "$(window_size)"
  on_screen "--scale 16 without a window manager" 0 0 0 0
  close_request "$WIN"
  game_wait 10

  wm_start
  local asked extents left right top bottom k
  for asked in 16 5; do
    game_start "$PROLLO" --scale "$asked"
    window_wait
    extents=$(xprop -id "$WIN" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    read -r left right top bottom <<<"$extents"
    [[ -n "${bottom:-}" ]] || fail "--scale $asked: the window manager gave no frame extents"
    k=$(( (1280 - left - right) / 256 < (1024 - top - bottom) / 256 ? (1280 - left - right) / 256 : (1024 - top - bottom) / 256 ))
    (( k > asked )) && k=$asked
    expect_eq "--scale $asked under a window manager" "$(( 256 * k ))x$(( 256 * k ))" "$(window_size)"
    on_screen "--scale $asked" "$left" "$right" "$top" "$bottom"
    close_request "$WIN"
    game_wait 10
    expect_eq "exit code (--scale $asked)" 0 "$GAME_RC"
  done
}

# Bytes of the raw mix from offset $2 for $3 bytes that are not zero.
audio_lit() { tail -c +$(( $2 + 1 )) "$1" | head -c "$3" | tr -d '\0' | wc -c; }

case_sound() {
  local audio="$SCRATCH/mix.raw"
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio"
  game_start "$PROLLO"
  window_wait
  sleep 1.5              # the landing bounces are over
  local s0 s1 s2
  s0=$(stat -c %s "$audio")
  [[ $(audio_lit "$audio" 0 "$s0") -gt 0 ]] || fail "the landing on the floor put no bounce into the mix"
  sleep 0.5
  s1=$(stat -c %s "$audio")
  (( s1 > s0 )) || fail "the disk audio file does not grow"
  expect_eq "lit bytes while the player rests" 0 "$(audio_lit "$audio" "$s0" $(( s1 - s0 )))"
  tap space
  sleep 0.4
  s2=$(stat -c %s "$audio")
  [[ $(audio_lit "$audio" "$s1" $(( s2 - s1 ))) -gt 0 ]] || fail "starting a charge put no sound into the mix"
  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

# Start-up faults: each ends the run with exit code 1 and its message. A bad
# map ends it before the framework starts, so no window may appear; a sound
# is loaded after the window exists.
#
#   name        what is wrong                         message                 window
#   no_map      no res/map.tmj in the working         filebuf_read failed     none
#               directory (the executable's res/
#               still has one)
#   empty_map   res/map.tmj is empty                  filebuf_read failed     none
#   map_is_dir  res/map.tmj is a directory            filebuf_read failed     none
#   bad_json    res/map.tmj is no JSON                the text from the fault none
#   no_shot     res/shot.wav missing beside the exe   res/shot.wav:           yes
#   no_charge   res/charge.wav missing                res/charge.wav:         yes
#   no_bounce   res/bounce.wav missing                res/bounce.wav:         yes
case_fault() {
  local exe=$PROLLO message window=no sounds=""
  case $1 in
    no_map)     rm "$SCRATCH/run/res/map.tmj"; message="filebuf_read failed"
                [[ -f "$(dirname "$PROLLO")/res/map.tmj" ]] || fail "no map beside the executable" ;;
    empty_map)  : >"$SCRATCH/run/res/map.tmj"; message="filebuf_read failed" ;;
    map_is_dir) rm "$SCRATCH/run/res/map.tmj"; mkdir "$SCRATCH/run/res/map.tmj"
                message="filebuf_read failed" ;;
    bad_json)   printf '{"layers": oops}' >"$SCRATCH/run/res/map.tmj"; message="oops}" ;;
    no_shot)    sounds=0;  message="res/shot.wav: " ;;
    no_charge)  sounds=1;  message="res/charge.wav: " ;;
    no_bounce)  sounds=2;  message="res/bounce.wav: " ;;
    *)          fail "unknown fault $1" ;;
  esac
  if [[ -n "$sounds" ]]; then
    exe=$(exe_copy "$PROLLO")
    rm "$SCRATCH/bin/${message%: }"
    window=yes
  fi
  x_start
  watch_start
  game_start "$exe"
  game_wait 20
  expect_eq "exit code" 1 "$GAME_RC"
  expect_log "$message"
  case $1 in
    no_map | empty_map | map_is_dir)
      grep -q '^filebuf_read: ' "$SCRATCH/game.log" || fail "no system message with the prefix filebuf_read" ;;
  esac
  sleep 0.2
  if [[ $window == no ]]; then
    expect_eq "windows created" 0 "$(windows_created)"
  else
    [[ $(windows_created) -gt 0 ]] || fail "no window opened before the sounds were loaded"
    # Sounds load in order and stop at the first failure.
    local id
    for (( id = 0; id < 3; id++ )); do
      if (( id < sounds )); then
        expect_log "destroyed sound $id"
      elif log_has "destroyed sound $id"; then
        fail "sound $id was loaded after an earlier one failed"
      fi
    done
  fi
}

# Missing images leave the game running: it logs the load and draws on.
#   name        missing beside the exe   what the picture shows
#   no_tset     res/tset.bmp             no tiles: little but the player and its line
#   no_player   res/player.bmp           tiles and the line, no sprite
case_image() {
  local file
  case $1 in
    no_tset)   file=res/tset.bmp ;;
    no_player) file=res/player.bmp ;;
    *)         fail "unknown image case $1" ;;
  esac
  local exe
  exe=$(exe_copy "$PROLLO")
  rm "$SCRATCH/bin/$file"
  x_start
  game_start "$exe"
  window_wait
  sleep 1
  press_charge space
  check_charging space
  expect_log "$file: "
  local lit sprite
  lit=$(count_lit charging 256x256+0+0)
  sprite=$(count_lit charging "$(sprite_region)")
  case $1 in
    no_tset)
      (( lit < 200 )) || fail "without a tile set the picture still has $lit lit pixels"
      (( sprite > 0 )) || fail "without a tile set the sprite is gone too" ;;
    no_player)
      (( lit > 1000 )) || fail "the tiles are missing ($lit lit pixels)"
      expect_eq "lit pixels where the sprite would be" 0 "$sprite" ;;
  esac
  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

# --- a player's desktop: installed, packaged, options, no sound, no display ---

# started_elsewhere EXE: the installed command from a directory with no res/
# in it and a home of its own: the campaign's window opens on its pack, and
# on SIGINT the game ends with exit 0 and the campaign's summary, having
# made its data folder in that home and written nothing into it. With the
# player's --map it plays that one level and leaves a second fresh home
# empty. EXE is <root>/bin/prollo: the window's class is the StartupWMClass
# of <root>'s desktop entry, so a dock ties the window to the entry's icon.
started_elsewhere() {
  need_tools xprop
  local exe=$1 home class wm_class
  local entry="${1%/bin/prollo}/share/applications/org.prollo.Prollo.desktop"
  rm -rf "$SCRATCH/run/res"
  for home in campaign map; do
    rm -rf "$SCRATCH/home-$home"
    mkdir -p "$SCRATCH/home-$home"
  done
  (unset XDG_DATA_HOME; export HOME="$SCRATCH/home-campaign"
   cd "$SCRATCH/run" && exec "$exe" >"$SCRATCH/game.out" 2>"$SCRATCH/game.log") &
  GAME_PID=$!
  window_wait
  class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  wm_class=$(xprop -id "$WIN" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
  [[ -n "$class" && "$class" == "$wm_class" ]] ||
    fail "the window's class is '$wm_class', the desktop entry's StartupWMClass '$class'"
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code after SIGINT" 0 "$GAME_RC"
  grep -Eq '^played [0-9]+:[0-9]{2}, 0 shots fired, 0 levels finished, no row reached, not won$' "$SCRATCH/game.out" ||
    fail "no campaign summary on stdout: $(cat "$SCRATCH/game.out")"
  [[ -d "$SCRATCH/home-campaign/.local/share/prollo" ]] || fail "the campaign made no data folder in its home"
  [[ -z "$(find "$SCRATCH/home-campaign/.local/share/prollo" -mindepth 1)" ]] ||
    fail "the campaign wrote $(find "$SCRATCH/home-campaign" -type f) before anything was finished"
  (unset XDG_DATA_HOME; export HOME="$SCRATCH/home-map"
   cd "$SCRATCH/run" && exec "$exe" --map "$MAP" >"$SCRATCH/game.out" 2>"$SCRATCH/game.log") &
  GAME_PID=$!
  window_wait
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code of --map after SIGINT" 0 "$GAME_RC"
  grep -Eq '^played [0-9]+:[0-9]{2}, 0 shots fired, highest row [0-9]+ of 64, not won$' "$SCRATCH/game.out" ||
    fail "--map: no summary of its one level: $(cat "$SCRATCH/game.out")"
  [[ -z "$(find "$SCRATCH/home-map" -mindepth 1)" ]] || fail "--map wrote $(find "$SCRATCH/home-map" -mindepth 1)"
}

# validate_desktop ROOT: the desktop entry and the metainfo pass their
# validators, and every icon size is there.
validate_desktop() {
  local root=$1 size
  need_tools desktop-file-validate appstreamcli
  desktop-file-validate "$root/share/applications/org.prollo.Prollo.desktop" ||
    fail "desktop-file-validate refused the desktop entry"
  appstreamcli validate --no-net "$root/share/metainfo/org.prollo.Prollo.metainfo.xml" >"$SCRATCH/appstream.log" 2>&1 ||
    fail "appstreamcli refused the metainfo: $(cat "$SCRATCH/appstream.log")"
  for size in 16 32 48 64 128 256; do
    [[ "$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x$size/apps/org.prollo.Prollo.png")" == "${size}x$size" ]] ||
      fail "no ${size} px icon"
  done
}

# tiled_kit GAME_DIR: the Tiled project installed beside the game is what
# Tiled reads, and its commands run that game and the levelcheck beside it
# (on a level left in one shot, whose check is quick; the shipped level is
# Content.TiledProjectCommandsRun's).
tiled_kit() {
  [[ -x "$1/levelcheck" ]] || fail "no levelcheck beside the game in $1"
  python3 "$SOURCE_DIR/tests/tiled_project.py" project "$SOURCE_DIR" "$1" --quick >"$SCRATCH/tiled.log" 2>&1 ||
    fail "the installed Tiled project: $(tail -n 5 "$SCRATCH/tiled.log")"
}

case_install() {
  local prefix="$SCRATCH/prefix"
  cmake --install "$BUILD_DIR" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$SCRATCH/install.log")"
  validate_desktop "$prefix"
  started_elsewhere "$prefix/bin/prollo"
  tiled_kit "$prefix/lib/prollo"
}

case_deb() {
  need_tools dpkg-deb dpkg-shlibdeps cpack
  local deb
  PROLLO_JOBS=4 "$SOURCE_DIR/script/package" "$BUILD_DIR/package" >"$SCRATCH/package.log" 2>&1 ||
    fail "script/package failed: $(tail -n 5 "$SCRATCH/package.log")"
  deb=$(ls "$BUILD_DIR"/package/prollo_*_amd64.deb) || fail "no prollo_<version>_amd64.deb"
  local depends lib
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libsdl2-2.0-0 libsdl2-mixer-2.0-0 libcjson1 zlib1g libzstd1 libc6; do
    [[ "$depends" == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
  done
  dpkg-deb -x "$deb" "$SCRATCH/root" || fail "dpkg-deb -x failed"
  validate_desktop "$SCRATCH/root/usr"
  started_elsewhere "$SCRATCH/root/usr/bin/prollo"
  tiled_kit "$SCRATCH/root/usr/lib/prollo"
}

# --fullscreen opens on the whole 1280 x 1024 screen; F11 leaves it.
case_fullscreen_option() {
  need_tools openbox xprop
  wm_start
  game_start "$PROLLO" --fullscreen
  window_wait
  wait_for 5 bash -c "xwininfo -id $WIN | grep -q 'Width: 1280'" || fail "--fullscreen opened at $(window_size)"
  tap F11
  wait_for 5 bash -c "xwininfo -id $WIN | grep -q 'Width: 256'" || fail "F11 left the window at $(window_size)"
  close_request "$WIN"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
}

# The command line on the real executable: what goes where and the exit code.
case_options() {
  local out="$SCRATCH/opt.out" err="$SCRATCH/opt.err" rc
  run_opts() { (cd "$SCRATCH/run" && "$PROLLO" "$@" >"$out" 2>"$err"); rc=$?; }
  run_opts --help
  expect_eq "--help exit code" 0 "$rc"
  grep -q '^Usage: prollo' "$out" || fail "--help printed no usage on stdout"
  [[ ! -s "$err" ]] || fail "--help wrote to stderr"
  run_opts --version
  expect_eq "--version exit code" 0 "$rc"
  grep -Eq '^prollo [0-9]+\.[0-9]+\.[0-9]+$' "$out" || fail "--version printed $(cat "$out")"
  for bad in --bogus "--scale 0" "--scale x" --map level.tmj "--map="; do
    # shellcheck disable=SC2086  # the words of one case
    run_opts $bad
    expect_eq "exit code of $bad" 2 "$rc"
    grep -q '^Usage: prollo' "$err" || fail "$bad: no usage on stderr"
    [[ ! -s "$out" ]] || fail "$bad wrote to stdout"
  done
  # A level elsewhere, named on the command line, in a window twice the size.
  mkdir -p "$SCRATCH/levels"
  mv "$SCRATCH/run/res/map.tmj" "$SCRATCH/levels/mine.tmj"
  game_start "$PROLLO" --map "$SCRATCH/levels/mine.tmj" --scale 2
  window_wait
  expect_eq "window at --scale 2" "512x512" "$(window_size)"
  # The floor is for the window manager to keep: it is the picture at scale 1.
  xprop -id "$WIN" WM_NORMAL_HINTS | grep -q 'minimum size: 256 by 256' ||
    fail "no 256 x 256 minimum size: $(xprop -id "$WIN" WM_NORMAL_HINTS)"
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
  # A map that cannot be read is named.
  game_start "$PROLLO" --map "$SCRATCH/levels/none.tmj"
  game_wait 20
  expect_eq "exit code without the map" 1 "$GAME_RC"
  expect_log "cannot load the level $SCRATCH/levels/none.tmj"
  # A practice row the level does not have: one line, no window, exit 2.
  game_start "$PROLLO" --map "$SCRATCH/levels/mine.tmj" --start-row 9999
  game_wait 20
  expect_eq "exit code of a row outside the level" 2 "$GAME_RC"
  expect_log "row 9999 is outside the level"
}

# No device opens (a disk file in a folder that does not exist): the game
# plays silent, saying so once, and ends normally.
case_no_audio() {
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$SCRATCH/no-such-dir/mix.raw"
  game_start "$PROLLO"
  window_wait
  tap space
  sleep 0.3
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
  expect_eq "lines about the missing device" 1 "$(grep -c 'no audio device, playing without sound' "$SCRATCH/game.log")"
}

# No display and no driver asked for: one line naming what to check, exit 1.
# Asked for by name, the windowless drivers still run the game.
case_no_display() {
  (unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; cd "$SCRATCH/run" && exec "$PROLLO" >"$SCRATCH/game.out" 2>"$SCRATCH/game.log") &
  GAME_PID=$!
  game_wait 20
  expect_eq "exit code without a display" 1 "$GAME_RC"
  expect_log "no display found"
  local var
  for var in DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; do
    grep 'no display found' "$SCRATCH/game.log" | grep -q "$var" || fail "the message does not name $var"
  done
  local driver
  for driver in offscreen dummy; do
    (unset DISPLAY WAYLAND_DISPLAY; export SDL_VIDEODRIVER=$driver
     [[ $driver == dummy ]] && export SDL_RENDER_DRIVER=software
     cd "$SCRATCH/run" && exec "$PROLLO" >"$SCRATCH/game.out" 2>"$SCRATCH/game.log") &
    GAME_PID=$!
    sleep 1.5
    game_alive || fail "SDL_VIDEODRIVER=$driver: the game ended: $(tail -n 3 "$SCRATCH/game.log")"
    kill -INT "$GAME_PID"
    game_wait 10
    expect_eq "exit code on SDL_VIDEODRIVER=$driver" 0 "$GAME_RC"
  done
}

# R after a launch puts a fresh player on the spawn; the summary counts the
# shot.
case_restart() {
  game_start "$PROLLO"
  window_wait
  sleep 1
  press_charge space
  after_press 850
  tap space
  sleep 0.4
  shot flying
  [[ -n "$(line_box flying $PURPLE 100)" ]] || fail "the player did not launch"
  tap r
  wait_for 5 grep -q 'level restarted' "$SCRATCH/game.log" || fail "R did not restart the level"
  sleep 1
  shot restarted
  [[ -z "$(line_box restarted $PURPLE 100)" ]] || fail "still flying after the restart"
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code" 0 "$GAME_RC"
  grep -Eq '^played 0:[0-9]{2}, 1 shot fired, highest row [0-9]+ of 64, not won$' "$SCRATCH/game.out" ||
    fail "summary: $(cat "$SCRATCH/game.out")"
}

# A run played with real keys and recorded plays back, unpaced and without
# a window manager's help, to the same summary line and the same end state.
case_replay() {
  game_start "$PROLLO" --record "$SCRATCH/run.replay"
  window_wait
  sleep 0.5
  xdotool keydown Right; sleep 0.3; xdotool keyup Right
  press_charge space
  after_press 600
  tap space
  sleep 1.2
  tap r
  sleep 0.3
  xdotool keydown Left; sleep 0.2; xdotool keyup Left
  tap space
  sleep 0.4
  tap space
  sleep 1
  kill -INT "$GAME_PID"
  game_wait 10
  expect_eq "exit code of the recorded run" 0 "$GAME_RC"
  local recorded summary
  recorded=$(sed -n 's/.*recorded \([0-9]*\) updates.*(end state \([0-9a-f]*\)).*/\1 \2/p' "$SCRATCH/game.log")
  [[ -n "$recorded" ]] || fail "no recording line in the log"
  summary=$(cat "$SCRATCH/game.out")
  [[ "$summary" == played*", 2 shots fired, "* ]] || fail "recorded summary: $summary"
  game_start "$PROLLO" --replay "$SCRATCH/run.replay" --replay-speed 0
  game_wait 30
  expect_eq "exit code of the replay" 0 "$GAME_RC"
  expect_eq "summary of the replay" "$summary" "$(cat "$SCRATCH/game.out")"
  expect_eq "updates and end state of the replay" "$recorded" \
    "$(sed -n 's/.*played as recorded: \([0-9]*\) updates, end state \([0-9a-f]*\).*/\1 \2/p' "$SCRATCH/game.log")"
}

case $CASE in
  window | fullscreen | fullscreen_option | launch | bind | bind_focus | sound | install | deb | options \
  | no_audio | restart | min_size | scale_fit | replay)
    x_start
    "case_$CASE" ;;
  no_display) case_no_display ;;
  fault.*) case_fault "${CASE#fault.}" ;;
  image.*) case_image "${CASE#image.}" ;;
  *) fail "unknown case $CASE" ;;
esac
note "$CASE passed"
