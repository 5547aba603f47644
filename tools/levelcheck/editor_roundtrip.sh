#!/usr/bin/env bash
# Saves the map through the map editor and checks that the game reads the
# same cells back from what the editor wrote.
#   editor_roundtrip.sh LEVELCHECK RESDIR
# Exit status 77 when the editor is not installed.
set -euo pipefail
levelcheck=$1
res=$2

if ! command -v tiled >/dev/null 2>&1; then
  echo "tiled is not installed: nothing to check"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$res/map.tmj" "$res/tset.bmp" "$work/"
# Headless, and with its settings kept out of the user's home.
QT_QPA_PLATFORM=offscreen HOME="$work" XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work" \
  tiled --export-map json "$work/map.tmj" "$work/saved.tmj"
if [[ ! -s "$work/saved.tmj" ]]; then
  echo "the editor wrote nothing"
  exit 1
fi
# The game reads only base64 cells; an editor that rewrote them as a JSON
# array would make the level unreadable, and levelcheck refuses it below.
"$levelcheck" --same-cells "$work/map.tmj" "$work/saved.tmj"
