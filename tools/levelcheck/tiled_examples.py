#!/usr/bin/env python3
"""Every example map that ships with the installed Tiled, saved by Tiled as
JSON and loaded by the game: each must load exactly the cells Tiled saved
(checked against the example's own TMX, decoded here independently), or be
refused with a line that names what to change in Tiled. Prints the table of
what happens to each.

  tiled_examples.py LEVELCHECK [EXAMPLES_DIR]

Exit status 0 when every example passes, 1 otherwise, 77 when Tiled or its
examples are not installed.
"""

import base64
import glob
import gzip
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

LEVELCHECK = sys.argv[1]
EXAMPLES = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/doc/tiled/examples"
# Lines that name a fix in Tiled: the game's second lines and levelcheck's.
FIXES = ("in Tiled", "Tiled's Layers list")


def first_layer_cells(root):
    """(width, height, cells, format) of the TMX's first layer, decoded
    without the game's code; cells None when they are not a plain grid."""
    layer = next(iter(root.findall("./layer") + root.findall("./objectgroup") + root.findall("./imagelayer") +
                      root.findall("./group")), None)
    # The file order, not the tag order, decides which layer is first.
    for child in root:
        if child.tag in ("layer", "objectgroup", "imagelayer", "group"):
            layer = child
            break
    if layer is None or layer.tag != "layer":
        return None, None, None, f"{layer.tag if layer is not None else 'no'} layer first"
    w, h = int(layer.get("width")), int(layer.get("height"))
    data = layer.find("data")
    enc, comp = data.get("encoding") or "xml", data.get("compression") or ""
    fmt = {"xml": "XML", "csv": "CSV"}.get(enc, f"Base64 ({comp or 'uncompressed'})")
    if data.find("chunk") is not None:
        return w, h, None, fmt + ", infinite"
    if enc == "csv":
        cells = [int(v) for v in data.text.replace("\n", "").split(",") if v.strip()]
    elif enc == "base64":
        raw = base64.b64decode("".join(data.text.split()))
        raw = {"zlib": zlib.decompress, "gzip": gzip.decompress, "": lambda b: b}[comp](raw)
        cells = list(struct.unpack(f"<{len(raw) // 4}I", raw))
    else:
        cells = [int(t.get("gid") or 0) for t in data.findall("tile")]
    return w, h, cells, fmt


def summary(lints):
    """levelcheck's lint lines in a few words each."""
    words, ignored = [], 0
    for l in lints:
        n = l.split()[0]
        if "flipped" in l:
            words.append(f"{n} flipped")
        elif "neither draws" in l:
            words.append(f"{n} cells not drawn")
        elif "drawn as brick" in l:
            words.append(f"{n} brick-like")
        elif "spawn cells" in l:
            words.append(f"{n} spawns")
        elif "starts at gid" in l:
            words.append("first gid not 1")
        elif "first tile set is" in l:
            words.append("tile set not tset.bmp")
        elif "is ignored" in l:
            ignored += 1
        else:
            words.append(l)
    if ignored:
        words.append(f"{ignored} more tile layer{'s' if ignored > 1 else ''} ignored")
    return words


def plain_map(w, h, cells):
    data = struct.pack(f"<{len(cells)}I", *cells)
    return json.dumps({"layers": [{"width": w, "height": h, "data": base64.b64encode(data).decode()}]})


def main():
    if not shutil.which("tiled") or not os.path.isdir(EXAMPLES):
        print("Tiled or its examples are not installed: nothing to check")
        return 77
    work = tempfile.mkdtemp(prefix="tiled-examples-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=work, XDG_RUNTIME_DIR=work, XDG_CONFIG_HOME=work)
    rows, bad = [], 0
    try:
        copy = os.path.join(work, "examples")
        shutil.copytree(EXAMPLES, copy)
        maps = sorted(glob.glob(os.path.join(copy, "**", "*.tmx"), recursive=True) +
                      glob.glob(os.path.join(copy, "**", "*.tmx.gz"), recursive=True))
        for tmx in maps:
            name = os.path.relpath(tmx, copy)
            if tmx.endswith(".gz"):
                with gzip.open(tmx) as f, open(tmx[:-3], "wb") as out:
                    out.write(f.read())
                tmx = tmx[:-3]
            # External tile sets may be gzipped as well.
            for tsx in glob.glob(os.path.join(os.path.dirname(tmx), "*.tsx.gz")):
                with gzip.open(tsx) as f, open(tsx[:-3], "wb") as out:
                    out.write(f.read())
            saved = tmx[:-4] + ".tmj"
            p = subprocess.run(["tiled", "--export-map", "json", tmx, saved], env=env, capture_output=True,
                               text=True)
            w, h, cells, fmt = first_layer_cells(ET.parse(tmx).getroot())
            if p.returncode != 0 or not os.path.exists(saved):
                rows.append((name, fmt, "Tiled could not export it: " + (p.stderr.strip() or "?")))
                continue
            lint = subprocess.run([LEVELCHECK, "--lint", saved], capture_output=True, text=True)
            log = [l.removeprefix("INFO: ") for l in lint.stderr.splitlines() if l.startswith("INFO: ")
                   and "destroyed" not in l]
            lints = [l.removeprefix("lint: ") for l in lint.stdout.splitlines()
                     if l.startswith("lint: ") and l != "lint: nothing found"]
            if lint.returncode == 0:
                ref = os.path.join(work, "reference.tmj")
                open(ref, "w").write(plain_map(w, h, (cells + [0] * (w * h))[:w * h]))
                same = subprocess.run([LEVELCHECK, "--same-cells", saved, ref], capture_output=True, text=True)
                ok = cells is not None and same.returncode == 0
                what = (f"loads its {w} x {h} cells exactly as saved" if ok else
                        "loads cells other than Tiled saved: " + same.stdout.strip())
            else:
                ok = any(any(f in l for f in FIXES) for l in log)
                what = "refused: " + " / ".join(f'"{l}"' for l in log)
            if lints:
                what += "; lint: " + ", ".join(summary(lints))
            bad += not ok
            rows.append((name, fmt, ("" if ok else "FAIL: ") + what))
    finally:
        shutil.rmtree(work)
    print("| example map | first layer's format | what the game does |")
    print("| --- | --- | --- |")
    for r in rows:
        print(f"| {r[0]} | {r[1]} | {r[2]} |")
    print(f"\n{len(rows)} example maps, {bad} failing")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
