#!/usr/bin/env bash
# script/levelcheck when levelcheck cannot be built (here: a cmake that
# fails): its own exit status, 125, which levelcheck never uses, and a line
# that says so, never levelcheck's "no route" (2).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
fake=$(mktemp -d "${TMPDIR:-/tmp}/prollo-lcscript.XXXXXX") || exit 1
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho "cmake: made to fail" >&2\nexit 1\n' >"$fake/cmake"
chmod +x "$fake/cmake"
err=$(PATH="$fake:$PATH" "$repo/script/levelcheck" "$repo/res/map.tmj" 2>&1 >/dev/null)
rc=$?
if [[ $rc -ne 125 || $err != *"levelcheck could not be built"* ]]; then
  echo "FAIL: exit status $rc (want 125); stderr:"
  echo "$err"
  exit 1
fi
echo "ok: a failed build exits 125: $(tail -n 1 <<<"$err")"
