#!/usr/bin/env bash
# Option sets that cannot build what they ask for refuse to configure, with
# the way out in the message, instead of failing later or building nothing:
# the suite and the fuzz targets both need the development tools.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/prollo-options.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
for opts in "-DPROLLO_TESTS=ON -DPROLLO_TOOLS=OFF" "-DPROLLO_TESTS=OFF -DPROLLO_FUZZ=ON -DPROLLO_TOOLS=OFF"; do
  rm -rf "$work/build"
  # shellcheck disable=SC2086
  out=$(cmake -S "$repo" -B "$work/build" $opts 2>&1)
  rc=$?
  if [[ $rc -eq 0 || $out != *"needs the development tools"*"-DPROLLO_TOOLS=ON"* ]]; then
    echo "FAIL: cmake $opts: exit status $rc, and no word of the tools:"
    tail -n 8 <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok: cmake $opts refuses: $(grep -m1 'needs the development tools' <<<"$out" | sed 's/^ *//')"
  fi
done
exit $((failures > 0))
