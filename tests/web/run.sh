#!/usr/bin/env bash
# The web page in headless chromium against the desktop game's frames
# (tests/web/webtest.py says what it checks).
#   tests/web/run.sh [--build] [--webref BIN] [--prollo BIN] [--keep DIR]
# --build runs script/web first; without it the page must be in build-web/.
# Without --webref, the desktop's frames come from a Release build of the
# webref tool in build-webref/, beside the desktop game that plays the
# page's recording back.
set -euo pipefail
cd "$(dirname "$0")/../.."

webref=
prollo=
pass=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) script/web ;;
    --webref) webref=${2:?}; shift ;;
    --prollo) prollo=${2:?}; shift ;;
    --keep) pass+=(--keep "${2:?}"); shift ;;
    *) echo "tests/web/run.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

if [[ ! -f build-web/index.html ]]; then
  echo "tests/web/run.sh: no page in build-web/: run script/web (or pass --build)" >&2
  exit 1
fi
if [[ -z "$webref" ]]; then
  cmake -S . -B build-webref -DCMAKE_BUILD_TYPE=Release -DPROLLO_TESTS=OFF -DPROLLO_TOOLS=ON >/dev/null
  cmake --build build-webref --target webref prollo -j "$(nproc)" >/dev/null
  webref=build-webref/bin/webref
  prollo=${prollo:-build-webref/bin/prollo}
fi
[[ -n "$prollo" ]] && pass+=(--prollo "$prollo")
exec python3 tests/web/webtest.py --page build-web --webref "$webref" "${pass[@]}"
