#!/usr/bin/env bash
# What the game writes in the player's home, each run in a fresh one:
# nothing at all without options or with --map (no data folder is even
# made); the campaign makes its data folder and writes nothing into it
# until there is something to keep; a refused pack ends with exit 1 and one
# line before anything is made.
#
#   campaign_home.sh PROLLO MAP
set -u
PROLLO=${1:?executable}
MAP=${2:?map}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/prollo-home.XXXXXX") || exit 1
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# play NAME SECONDS ARGS...: the game in a fresh home $SCRATCH/NAME, from an
# empty working directory, ended by SIGINT after SECONDS (0: left to end by
# itself). RC, OUT and ERR hold what it did.
play() {
  local name=$1 seconds=$2
  shift 2
  mkdir -p "$SCRATCH/$name" "$SCRATCH/cwd-$name"
  (unset XDG_DATA_HOME XDG_CONFIG_HOME; export HOME="$SCRATCH/$name"
   cd "$SCRATCH/cwd-$name" && exec "$PROLLO" "$@" >"$SCRATCH/$name.out" 2>"$SCRATCH/$name.err") &
  local pid=$!
  if (( seconds > 0 )); then
    sleep "$seconds"
    kill -INT "$pid" 2>/dev/null
  fi
  wait "$pid"
  RC=$?
  OUT=$(cat "$SCRATCH/$name.out")
  ERR=$(cat "$SCRATCH/$name.err")
}

# The working directory of the bare game holds its level, as it expects.
mkdir -p "$SCRATCH/cwd-bare/res"
cp "$MAP" "$SCRATCH/cwd-bare/res/map.tmj"
play bare 2
[[ $RC -eq 0 ]] || fail "bare game: exit $RC: $ERR"
[[ $OUT =~ ^played\ [0-9]+:[0-9]{2},\ 0\ shots\ fired,\ highest\ row\ [0-9]+\ of\ [0-9]+,\ not\ won$ ]] ||
  fail "bare game: summary '$OUT'"
[[ -z "$(find "$SCRATCH/bare" -mindepth 1)" ]] || fail "bare game wrote $(find "$SCRATCH/bare" -mindepth 1)"

play map 2 --map "$MAP"
[[ $RC -eq 0 ]] || fail "--map: exit $RC: $ERR"
[[ -z "$(find "$SCRATCH/map" -mindepth 1)" ]] || fail "--map wrote $(find "$SCRATCH/map" -mindepth 1)"

play campaign 2 --campaign
[[ $RC -eq 0 ]] || fail "--campaign: exit $RC: $ERR"
[[ $OUT =~ ^played\ [0-9]+:[0-9]{2},\ 0\ shots\ fired,\ 0\ levels\ finished,\ no\ row\ reached,\ not\ won$ ]] ||
  fail "--campaign: summary '$OUT'"
[[ -d "$SCRATCH/campaign/.local/share/prollo" ]] || fail "--campaign made no data folder"
[[ -z "$(find "$SCRATCH/campaign/.local/share/prollo" -mindepth 1)" ]] ||
  fail "--campaign wrote $(find "$SCRATCH/campaign/.local/share/prollo" -mindepth 1) before anything was finished"

play map_wins 2 --campaign --map "$MAP"
[[ $OUT == *" of 64, not won" ]] || fail "--campaign --map: summary '$OUT'"
[[ -z "$(find "$SCRATCH/map_wins" -mindepth 1)" ]] || fail "--campaign --map wrote $(find "$SCRATCH/map_wins" -mindepth 1)"

play refused 0 --pack "$SCRATCH/none.json"
[[ $RC -eq 1 ]] || fail "a missing pack: exit $RC"
[[ $ERR == *"pack $SCRATCH/none.json: cannot read it (No such file or directory)"* ]] || fail "a missing pack: $ERR"
[[ $(grep -c 'pack ' "$SCRATCH/refused.err") -eq 1 ]] || fail "a missing pack: not one line: $ERR"
[[ -z "$OUT" ]] || fail "a refused pack printed '$OUT'"
[[ -z "$(find "$SCRATCH/refused" -mindepth 1)" ]] || fail "a refused pack made $(find "$SCRATCH/refused" -mindepth 1)"
echo "campaign_home: passed"
