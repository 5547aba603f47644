#!/usr/bin/env bash
# One level's proof, res/NAME.replay beside res/NAME.tmj:
#   run.sh current CHECKER MAP PROOF OUT [LEVELCHECK OPTIONS]
#       the checker exports the level's route to OUT; it must be PROOF byte
#       for byte (a proof out of date: script/proofs writes them again);
#       the route it printed goes to PROLLO_ROUTE_FILE too, when set
#   run.sh wins GAME MAP PROOF
#       the game plays PROOF on MAP unpaced: it must play as recorded (exit
#       0) and end the game through the top (", won")
set -uo pipefail
mode=${1:-}
case "$mode" in
  current)
    [[ $# -ge 5 ]] || { echo "usage: run.sh current CHECKER MAP PROOF OUT [OPTIONS]" >&2; exit 2; }
    checker=$2 map=$3 proof=$4 out=$5
    shift 5
    mkdir -p "$(dirname "$out")"
    rm -f "$out"
    # The route it prints is kept where PROLLO_ROUTE_FILE says, when it
    # says: the whole pack's climb plays those routes.
    "$checker" "$@" --export-replay "$out" "$map" 2>/dev/null | tee "${PROLLO_ROUTE_FILE:-/dev/null}"
    status=${PIPESTATUS[0]}
    if [[ $status -ne 0 ]]; then
      echo "levelcheck found no route to export on $map (exit $status)"
      exit 1
    fi
    if [[ ! -f "$proof" ]]; then
      echo "$proof: missing; script/proofs writes it"
      exit 1
    fi
    if ! cmp -s "$out" "$proof"; then
      echo "$proof: out of date ($(stat -c %s "$proof") bytes; the checker now exports" \
           "$(stat -c %s "$out") bytes, in $out); script/proofs writes it again"
      exit 1
    fi
    echo "$proof: current"
    ;;
  wins)
    [[ $# -eq 4 ]] || { echo "usage: run.sh wins GAME MAP PROOF" >&2; exit 2; }
    game=$2 map=$3 proof=$4
    err=$(mktemp)
    trap 'rm -f "$err"' EXIT
    out=$("$game" --map "$map" --replay "$proof" --replay-speed 0 2>"$err")
    status=$?
    summary=$(printf '%s\n' "$out" | tail -n 1)
    verdict=$(grep '^replay: ' "$err")
    echo "$summary"
    echo "$verdict"
    if [[ $status -ne 0 ]]; then
      grep -v '^INFO: ' "$err" | tail -n 20
      echo "the game exited $status playing $proof"
      exit 1
    fi
    if [[ "$summary" != *", won" ]]; then
      echo "the proof did not end the game through the top"
      exit 1
    fi
    ;;
  *)
    echo "usage: run.sh current|wins ..." >&2
    exit 2
    ;;
esac
