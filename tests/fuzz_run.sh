#!/usr/bin/env bash
# tools/fuzz/run.sh judges this run only: stand-in fuzzers that print what
# libFuzzer prints (or fail to start) show that a finding left by an earlier
# run is not counted, that one written now is, and that a fuzzer that never
# ran fails the run instead of passing with "? executions".
set -uo pipefail
runner=$(cd "$(dirname "$0")/.." && pwd)/tools/fuzz/run.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/prollo-fuzzrun.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# stub NAME BEHAVIOUR: bin/fuzz_NAME. ran: stats and exit 0; crash: writes an
# input to the artifact prefix, stats, exit 1; early: the same on its first
# input, before any stats; norun: the words libFuzzer says for a missing
# dictionary, exit 1.
stub() {
  mkdir -p "$work/bin"
  cat >"$work/bin/fuzz_$1" <<EOF
#!/usr/bin/env bash
prefix=""
for a in "\$@"; do [[ \$a == -artifact_prefix=* ]] && prefix=\${a#-artifact_prefix=}; done
case $2 in
  norun) echo "ParseDictionaryFile: file does not exist or is empty"; exit 1 ;;
  crash) echo "==1== ERROR: libFuzzer: deadly signal"; echo crash >"\${prefix}crash-0001" ;;
  early) echo "==1== ERROR: libFuzzer: deadly signal"; echo crash >"\${prefix}crash-0002"; exit 1 ;;
esac
echo "#1024	DONE   cov: 12 ft: 34 corp: 5/60b exec/s: 1000 rss: 30Mb"
echo "stat::number_of_executed_units: 1024"
echo "stat::average_exec_per_sec:     1000"
[[ $2 == crash ]] && exit 1
exit 0
EOF
  chmod +x "$work/bin/fuzz_$1"
}

# expect WHAT STATUS VERDICT_PATTERN TARGET...: runs the runner on fresh
# stubs, checks its exit status and its last line.
expect() {
  local what=$1 status=$2 pattern=$3
  shift 3
  local out rc
  out=$("$runner" "$work/bin" "$work/out" 1 "$@" 2>&1)
  rc=$?
  local last
  last=$(tail -n 1 <<<"$out")
  if [[ $rc -ne $status || ! $last =~ $pattern ]]; then
    echo "FAIL: $what: exit status $rc (want $status), last line: $last (want /$pattern/)"
    sed 's/^/  | /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok: $what: $last"
  fi
}

stub quiet ran
stub found crash
stub broken norun
stub seeds early

expect "a clean run passes" 0 '^fuzz: passed: quiet ' quiet
mkdir -p "$work/out/quiet/crashes"
echo old >"$work/out/quiet/crashes/crash-from-last-week"
touch -d '1 week ago' "$work/out/quiet/crashes/crash-from-last-week"
expect "a finding left by an earlier run is not counted" 0 '^fuzz: passed: quiet ' quiet
expect "a finding of this run fails it" 1 '^fuzz: FAILED: found found 1 input' found
expect "the same finding again fails the next run too" 1 '^fuzz: FAILED: found found 1 input' found
expect "a fuzzer that never ran fails the run" 1 '^fuzz: FAILED: broken did not run$' broken
expect "a finding on the first inputs is a finding" 1 '^fuzz: FAILED: seeds found 1 input' seeds
expect "every failing target is named, a clean one is not" 1 \
  '^fuzz: FAILED: found found 1 input\(s\); broken did not run$' quiet found broken
[[ -f "$work/out/quiet/crashes/crash-from-last-week" ]] || {
  echo "FAIL: the earlier finding was removed"
  failures=$((failures + 1))
}
exit $((failures > 0))
