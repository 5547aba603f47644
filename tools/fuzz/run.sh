#!/usr/bin/env bash
# Runs built libFuzzer targets side by side for a bounded time and judges
# this run alone (script/fuzz builds them and calls this):
#   tools/fuzz/run.sh BIN_DIR OUT_DIR SECONDS TARGET...
# BIN_DIR holds fuzz_<target>; new inputs go to OUT_DIR/<target>/corpus/,
# findings to OUT_DIR/<target>/crashes/. A finding from an earlier run that
# is still lying there is named but not counted: only what this run wrote
# fails it. A target that never got going (a missing dictionary, a bad
# option, a crash on the committed seeds before the first line of stats)
# fails it too, as does one that stopped early without leaving an input.
# The last line printed is the verdict; the exit status is 0 when every
# target ran its time and found nothing, 1 otherwise.
set -uo pipefail
if [[ $# -lt 4 ]]; then
  echo "usage: tools/fuzz/run.sh BIN_DIR OUT_DIR SECONDS TARGET..." >&2
  exit 2
fi
bin=$1 out=$2 seconds=$3
shift 3
targets=("$@")
repo=$(cd "$(dirname "$0")/../.." && pwd)

# What system libraries keep after SDL_Quit is not the game's (the suite's
# own list).
export LSAN_OPTIONS=suppressions=$repo/tests/lsan.supp:print_suppressions=0

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  # Whatever this run leaves in crashes/ is newer than this mark.
  touch "$out/$t/crashes/.run-started"
  opts=(-max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048
        -artifact_prefix="$out/$t/crashes/")
  # The game's input opens with a level file, so the map's words help it too.
  [[ $t == map || $t == game ]] && opts+=(-dict="$repo/tools/fuzz/map.dict")
  echo "fuzz: $t for ${seconds}s (log in $out/$t/log)"
  # New inputs land in the first directory; the committed seeds are only read.
  "$bin/fuzz_$t" "${opts[@]}" "$out/$t/corpus" "$repo/tools/fuzz/corpus/$t" >"$out/$t/log" 2>&1 &
  pids+=($!)
done
codes=()
for p in "${pids[@]}"; do
  wait "$p"
  codes+=($?)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]} code=${codes[$i]}
  log="$out/$t/log" crashes="$out/$t/crashes"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[^ ]+' || true)
  new=$(find "$crashes" -type f ! -name .run-started -newer "$crashes/.run-started" | sort)
  old=$(find "$crashes" -type f ! -name .run-started ! -newer "$crashes/.run-started" | wc -l)
  found=0
  [[ -n $new ]] && found=$(wc -l <<<"$new")
  rm -f "$crashes/.run-started"

  ran=1
  [[ ${execs:-} =~ ^[0-9]+$ && $execs -gt 0 ]] || ran=0
  if [[ $found -gt 0 ]]; then
    # Also when it fell over on its first inputs, before any stats.
    echo "fuzz: $t: ${execs:-?} executions (${rate:-?}/s), ${last:-no coverage line}, $found new finding(s)"
    sed 's/^/  /' <<<"$new"
    grep -E 'ERROR|SUMMARY|fuzz_'"$t"':' "$log" | head -5 | sed 's/^/  /'
    failed+=("$t found $found input(s)")
  elif [[ $ran -eq 0 ]]; then
    echo "fuzz: $t did not run (exit status $code); the end of its log:"
    tail -n 5 "$log" | sed 's/^/  /'
    failed+=("$t did not run")
  else
    echo "fuzz: $t: $execs executions (${rate:-?}/s), ${last:-no coverage line}, 0 new finding(s)"
    if [[ $code -ne 0 ]]; then
      echo "  stopped with exit status $code and left no input; see $log"
      failed+=("$t stopped with status $code")
    fi
  fi
  if [[ $old -gt 0 ]]; then
    echo "  ($old older file(s) in $crashes from earlier runs, not counted: add them to" \
         "tools/fuzz/corpus/$t/ once fixed, then remove them)"
  fi
done

if [[ ${#failed[@]} -eq 0 ]]; then
  echo "fuzz: passed: ${targets[*]} ran ${seconds}s each and found nothing"
  exit 0
fi
summary=$(printf '%s; ' "${failed[@]}")
echo "fuzz: FAILED: ${summary%; }"
exit 1
