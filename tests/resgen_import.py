#!/usr/bin/env python3
"""resgen.py --import against maps the editor (or a slip) can produce: every
import that would lose the level is refused with a message and leaves
level.txt byte for byte as it was; good maps in every layer format import
the level; and the cells resgen reads are the cells the game reads, checked
through the game's own loader (levelcheck --same-cells).

  resgen_import.py RESGEN LEVELCHECK
"""

import base64
import ctypes
import ctypes.util
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

RESGEN, LEVELCHECK = sys.argv[1], sys.argv[2]
sys.dont_write_bytecode = True  # the work tree stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(RESGEN)))
import resgen  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def zstd(data):
    lib = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
    lib.ZSTD_compressBound.restype = ctypes.c_size_t
    lib.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
    lib.ZSTD_compress.restype = ctypes.c_size_t
    lib.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
    out = ctypes.create_string_buffer(lib.ZSTD_compressBound(len(data)))
    n = lib.ZSTD_compress(out, len(out), data, len(data), 3)
    return out.raw[:n]


def pack(data, compression):
    if compression in ("zlib", "gzip"):
        c = zlib.compressobj(wbits=31 if compression == "gzip" else 15)
        return c.compress(data) + c.flush()
    return zstd(data) if compression == "zstd" else data


def cells_bytes(cells):
    return struct.pack(f"<{len(cells)}I", *[c & 0xFFFFFFFF for c in cells])


def tile_layer(cells, w, h, compression="", name="level", text=None):
    layer = {"type": "tilelayer", "name": name, "width": w, "height": h, "encoding": "base64",
             "compression": compression,
             "data": text if text is not None else base64.b64encode(pack(cells_bytes(cells), compression)).decode()}
    return layer


def tiled_map(*layers, **root):
    m = {"infinite": False, "tilesets": [{"firstgid": 1, "image": "tset.bmp"}], "layers": list(layers)}
    m.update(root)
    return json.dumps(m)


level_txt = os.path.join(os.path.dirname(os.path.abspath(RESGEN)), "level.txt")
cells = [v for row in resgen.load_level(level_txt) for v in row]
W, H = resgen.MAP_COLUMNS, len(cells) // resgen.MAP_COLUMNS
work = tempfile.mkdtemp(prefix="resgen-import-")
try:
    def run_import(text):
        mp = os.path.join(work, "map.tmj")
        with open(mp, "w" if isinstance(text, str) else "wb") as f:
            f.write(text)
        target = os.path.join(work, "level.txt")
        shutil.copyfile(level_txt, target)
        before = open(target, "rb").read()
        p = subprocess.run([sys.executable, RESGEN, "--import", mp, "--level", target],
                           capture_output=True, text=True)
        return p, before, open(target, "rb").read()

    walls = [resgen.SOLID if v == resgen.SOLID else 0 for v in cells]
    unknown = [40] * (W * H)
    flipped = list(cells)
    flipped[5] = 0x80000001 - (1 << 32)
    cut = base64.b64encode(cells_bytes(cells)).decode()
    refusals = [
        ("a background layer first", tiled_map(tile_layer([0] * (W * H), W, H, name="background"),
                                               tile_layer(cells, W, H)),
         "the first layer holds only empty cells (the game reads only the lowest layer; the tile layers "
         "above it: 'level')"),
        ("an infinite map", tiled_map({"type": "tilelayer", "name": "level", "width": 16, "height": 16,
                                       "chunks": [], "startx": 0, "starty": 0}, infinite=True),
         "the map is infinite: in Tiled, open Map > Map Properties and uncheck Infinite"),
        ("an object layer first", tiled_map({"type": "objectgroup", "name": "things", "objects": []}),
         "no 'width' element in layer; the first layer, 'things', is an object layer"),
        ("CSV", tiled_map({"type": "tilelayer", "width": W, "height": H, "data": cells}),
         "Tile Layer Format to Base64"),
        ("no spawn", tiled_map(tile_layer(walls, W, H)), "the level has no spawn"),
        ("all unknown", tiled_map(tile_layer(unknown, W, H)), "no cell of the first layer has a character"),
        ("a flipped tile", tiled_map(tile_layer(flipped, W, H)), "flipped or rotated tiles"),
        ("data cut by a line break", tiled_map(tile_layer(cells, W, H, text=cut[:400] + "\n" + cut[400:])),
         "the layer's data ends after 75 of 1024 cells"),
        ("a broken zlib stream", tiled_map(tile_layer(cells, W, H, "zlib", text=base64.b64encode(
            pack(cells_bytes(cells), "zlib")[:-9]).decode())), "layer data is not valid zlib data"),
        ("an unknown compression", tiled_map(tile_layer(cells, W, H, "lz4", text="AAAA")),
         "layer compression 'lz4' is not supported"),
        ("the wrong size", tiled_map(tile_layer(cells[:W * 10], W, 10)), "the map is 16 x 10"),
        ("not JSON", '{"layers": [\n  oops]}', "not valid JSON at line 2, column 3"),
        ("a TMX file", '<?xml version="1.0"?>\n<map/>\n', "it is an XML map (TMX)"),
        ("an empty file", "", "it is empty"),
    ]
    for what, text, says in refusals:
        p, before, after = run_import(text)
        check(p.returncode != 0, f"{what}: exit status {p.returncode}")
        check(after == before, f"{what}: level.txt changed")
        check("Traceback" not in p.stderr, f"{what}: a traceback\n{p.stderr}")
        check(says in p.stderr and "is left as it was" in p.stderr, f"{what}: said {p.stderr!r}")

    changed = list(cells)
    changed[W * 30 + 7] = resgen.CRYSTAL
    for compression in ("", "zlib", "gzip", "zstd"):
        what = f"a good map, compression '{compression}'"
        p, before, after = run_import(tiled_map(tile_layer(changed, W, H, compression)))
        check(p.returncode == 0, f"{what}: exit status {p.returncode}: {p.stderr}")
        rows = [line.split(";", 1)[0].rstrip() for line in after.decode().split("\n")]
        rows = [r for r in rows if r]
        check(rows[30][7] == "*", f"{what}: the changed cell did not arrive")
        check([r for i, r in enumerate(rows) if i != 30] ==
              [r for i, r in enumerate(l.split(";", 1)[0].rstrip() for l in before.decode().split("\n")
                                         if l.split(";", 1)[0].strip()) if i != 30],
              f"{what}: other rows changed")
        check(not [f for f in os.listdir(work) if f.startswith(".level-")], f"{what}: a temporary file stayed")

    # The same cells as the game, on texts where a reader could go astray:
    # resgen's cells are written back as plain base64 and both files are
    # loaded by the game's own loader.
    data = cells_bytes(list(range(1, 40)))
    b64 = base64.b64encode(data).decode()
    odd = [
        ("longer than the grid", tiled_map(tile_layer(list(range(1, 40)), 4, 3))),
        ("a pad, then more text", tiled_map(tile_layer(None, 4, 3, text=b64[:8] + "AQ==" + b64[8:]))),
        ("a malformed group", tiled_map(tile_layer(None, 4, 3, text=b64[:10] + "-" + b64[11:]))),
        ("a partial last group", tiled_map(tile_layer(None, 4, 3, text=b64[:22]))),
        ("an escaped zero byte", tiled_map(tile_layer(None, 4, 3, text=b64[:8] + "\0" + b64[8:]))),
        ("keys in capitals, twice", '{"LAYERS": [{"Width": 3.9, "HEIGHT": 2, "height": 5, "Data": "%s"}]}' % b64),
        ("byte-order mark, trailing text", "\ufeff" + tiled_map(tile_layer(list(range(7)), 2, 2)) + " ]]"),
        ("zlib longer than the grid", tiled_map(tile_layer(list(range(1, 40)), 3, 3, "zlib"))),
        ("gzip shorter than the grid", tiled_map(tile_layer(list(range(1, 5)), 3, 3, "gzip"))),
        ("zstd longer than the grid", tiled_map(tile_layer(list(range(1, 40)), 5, 2, "zstd"))),
    ]
    for what, text in odd:
        mp, plain = os.path.join(work, "odd.tmj"), os.path.join(work, "plain.tmj")
        open(mp, "w", encoding="utf-8").write(text)
        w, h, got, _, _ = resgen.game_cells(mp)
        open(plain, "w").write(tiled_map(tile_layer(got, w, h)))
        p = subprocess.run([LEVELCHECK, "--same-cells", mp, plain], capture_output=True, text=True)
        check(p.returncode == 0, f"{what}: the game reads other cells than resgen: {p.stdout}{p.stderr}")
finally:
    shutil.rmtree(work)

print(f"{len(failures)} failures" if failures else "resgen --import: every case as expected")
sys.exit(1 if failures else 0)
