#!/usr/bin/env python3
"""Makes every file in res/ (and the level picture in docs/, the desktop
icons in dist/icons/) from the readable sources beside this script:

  art.txt     pixel art as text grids with palettes
  sounds.ini  synthesis parameters of the sound effects
  level.txt   the first level made, one character per cell (res/map.tmj)
  levels/     the pack's other levels, written alike (res/levels/*.tmj)
  pack.txt    the shipped pack: its name, its levels' sources and names
              (res/pack.json)
  font.txt    the pixel font, every printable ASCII character drawn as
              rows of '#' and '.' (res/font.bmp, src/game/font_layout.hpp)
  starter.txt the starter map for a new level, in the same characters

and res/tset.tsx, the Tiled project's tile set file, which says what each
tile of res/tset.bmp paints, from the same constants the sheet is made from.

  resgen.py [--out DIR]   writes DIR/res/*, DIR/docs/level.png,
                          DIR/dist/icons/*.png and the font's layout header
                          (DIR defaults to the repository root)
  resgen.py --check       builds everything into a temporary directory and
                          compares it with the repository's files; exit
                          status 1 on any difference, or on a file in res/
                          that resgen does not make (other than a level's
                          proof, res/NAME.replay beside a level of the pack
                          res/NAME.tmj, which script/proofs writes and the
                          suite checks)
  resgen.py --import MAP [--level FILE]
                          takes the cells of a map saved by the editor back
                          into level.txt (or FILE; comments stay with their
                          rows). The map is read exactly as the game reads
                          it, compressed layers included; an import that
                          would lose the level is refused and the file is
                          left as it was. It is only ever replaced whole.
  resgen.py --help        prints this and exits

Only the standard library is used (zstd layers are read through the
system's libzstd), and the output depends on nothing but the sources: no
time stamps, no unseeded randomness.
"""

import base64
import configparser
import ctypes
import ctypes.util
import json
import math
import os
import shutil
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

TILE = 16
SHEET_COLUMNS = 10
SHEET_ROWS = 4
STEPS = 10  # the map runs every animated cell through ten tiles

SOLID, GRASS, CRYSTAL, SPAWN = 1, 11, 21, 31
LEGEND = {".": 0, "#": SOLID, '"': GRASS, "*": CRYSTAL, "S": SPAWN}
MAP_COLUMNS = 16

RATE = 44100
PEAK = 10 ** (-1 / 20)  # -1 dBFS



# --- sources ----------------------------------------------------------------

def load_art(path):
    """Returns {grid name: rows of (r, g, b, a) byte tuples}."""
    palettes, grids = {}, {}
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "palette" and len(words) == 2:
            colours = {".": (0, 0, 0, 0)}
            while i < len(lines) and lines[i].strip():
                char, hexrgb = lines[i].split()
                colours[char] = tuple(bytes.fromhex(hexrgb)) + (255,)
                i += 1
            palettes[words[1]] = colours
        elif words[0] == "grid" and len(words) == 3:
            colours = palettes[words[2]]
            rows = []
            while i < len(lines) and lines[i].strip():
                rows.append([colours[c] for c in lines[i].strip()])
                i += 1
            if len({len(r) for r in rows}) != 1:
                sys.exit(f"{path}: grid {words[1]} has rows of different widths")
            grids[words[1]] = rows
        else:
            sys.exit(f"{path}:{i}: cannot read '{lines[i - 1]}'")
    return grids


def load_level(path):
    """Returns the cells row by row, top row first; ';' starts a comment.
    Any number of rows, each 16 cells, and exactly one spawn."""
    rows = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        text = line.split(";", 1)[0].rstrip()
        if not text:
            continue
        if len(text) != MAP_COLUMNS or any(c not in LEGEND for c in text):
            sys.exit(f"{path}:{number}: a row is {MAP_COLUMNS} of {''.join(LEGEND)}")
        rows.append([LEGEND[c] for c in text])
    spawns = sum(row.count(SPAWN) for row in rows)
    if not rows or spawns != 1:
        sys.exit(f"{path}: {len(rows)} rows and {spawns} spawns; a level has rows and one spawn (S)")
    return rows


def load_pack(path):
    """(the pack's name, [(level source, level name)]) from pack.txt: a line
    'pack NAME', then one line a level, its source (relative to this
    folder) and its name."""
    name, levels = None, []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        text = line.split(";", 1)[0].strip()
        if not text:
            continue
        words = text.split(None, 1)
        if len(words) != 2:
            sys.exit(f"{path}:{number}: want 'pack NAME' or 'SOURCE NAME'")
        if name is None:
            if words[0] != "pack":
                sys.exit(f"{path}:{number}: the first line is 'pack NAME'")
            name = words[1]
        else:
            levels.append((words[0], words[1]))
    if name is None or not levels:
        sys.exit(f"{path}: a pack has a name and at least one level")
    return name, levels


def level_map(source):
    """Where a level source's map goes, relative to res/: level.txt stays
    the level the game plays without options, res/map.tmj; levels/NAME.txt
    becomes levels/NAME.tmj."""
    if source == "level.txt":
        return "map.tmj"
    folder, base = os.path.split(source)
    if folder != "levels" or not base.endswith(".txt"):
        sys.exit(f"pack.txt: level source '{source}' is neither level.txt nor levels/NAME.txt")
    return "levels/" + base[:-4] + ".tmj"


def pack_json(name, levels):
    """The pack as the game reads it: keys in the order written, map paths
    relative to res/, where the pack lies."""
    root = {"name": name, "levels": [{"name": n, "map": level_map(s)} for s, n in levels]}
    return (json.dumps(root, indent=1, ensure_ascii=False) + "\n").encode("utf-8")


# --- the font -------------------------------------------------------------------

FONT_FIRST, FONT_LAST = 32, 126       # every printable ASCII character
FONT_GLYPH_W, FONT_GLYPH_H = 5, 8     # seven rows down to the baseline, one below
FONT_CELL_W, FONT_CELL_H = 6, 8       # a column between letters
FONT_COLUMNS = 16
FONT_HEADER = "src/game/font_layout.hpp"


def load_font(path):
    """{character code: rows of booleans}, every character from 32 to 126
    drawn once, each 5 wide and 7 or 8 rows tall."""
    glyphs, current, where = {}, None, {}
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        text = line.rstrip("\n")
        if text.startswith(";"):
            continue
        if text.startswith(": "):
            name = text[2:]
            char = " " if name == "space" else name
            if len(char) != 1 or not FONT_FIRST <= ord(char) <= FONT_LAST:
                sys.exit(f"{path}:{number}: ': C' names one printable ASCII character (or 'space')")
            if ord(char) in glyphs:
                sys.exit(f"{path}:{number}: '{char}' is drawn twice")
            current = glyphs[ord(char)] = []
            where[ord(char)] = number
        elif text.strip():
            if current is None or len(text) != FONT_GLYPH_W or set(text) - set("#."):
                sys.exit(f"{path}:{number}: a glyph row is {FONT_GLYPH_W} of '#' and '.', after ': C'")
            current.append([c == "#" for c in text])
        else:
            current = None
    missing = [chr(c) for c in range(FONT_FIRST, FONT_LAST + 1) if c not in glyphs]
    if missing:
        sys.exit(f"{path}: no glyph for {''.join(missing)!r}")
    for code, rows in glyphs.items():
        if len(rows) not in (FONT_GLYPH_H - 1, FONT_GLYPH_H):
            sys.exit(f"{path}:{where[code]}: '{chr(code)}' has {len(rows)} rows, want 7 (or 8 with a descender)")
        rows += [[False] * FONT_GLYPH_W] * (FONT_GLYPH_H - len(rows))
    return glyphs


def font_sheet(glyphs):
    """White glyphs on clear pixels, so that the drawing colour tints them."""
    count = FONT_LAST - FONT_FIRST + 1
    rows = -(-count // FONT_COLUMNS)
    clear = (0, 0, 0, 0)
    sheet = [[clear] * (FONT_CELL_W * FONT_COLUMNS) for _ in range(FONT_CELL_H * rows)]
    for code, glyph in glyphs.items():
        i = code - FONT_FIRST
        ox, oy = FONT_CELL_W * (i % FONT_COLUMNS), FONT_CELL_H * (i // FONT_COLUMNS)
        for y, row in enumerate(glyph):
            for x, lit in enumerate(row):
                if lit:
                    sheet[oy + y][ox + x] = WHITE
    return sheet


def font_header():
    rows = -(-(FONT_LAST - FONT_FIRST + 1) // FONT_COLUMNS)
    return f"""// Made by tools/resgen/resgen.py from tools/resgen/font.txt: change the
// font there and run the script, never this file.
//
// Where each character lies in res/font.bmp: white glyphs on clear pixels
// (the drawing colour tints them), one cell per character from
// CFG_FONT_FIRST to CFG_FONT_LAST, CFG_FONT_COLUMNS cells to a row from the
// top left. Character c is the cell at column (c - CFG_FONT_FIRST) %
// CFG_FONT_COLUMNS and row (c - CFG_FONT_FIRST) / CFG_FONT_COLUMNS. A glyph
// fills the top left CFG_FONT_GLYPH_W x CFG_FONT_GLYPH_H pixels of its cell;
// the baseline is under its row CFG_FONT_ASCENT - 1, and only descenders
// reach below it. Drawn CFG_FONT_CELL_W pixels apart, letters keep a clear
// column between them; lines want CFG_FONT_LINE pixels.
#pragma once

static const char* const CFG_FONT_IMAGE = "res/font.bmp";
static const int CFG_FONT_FIRST = {FONT_FIRST};   // ' '
static const int CFG_FONT_LAST = {FONT_LAST};   // '~'
static const int CFG_FONT_COLUMNS = {FONT_COLUMNS};
static const int CFG_FONT_ROWS = {rows};
static const int CFG_FONT_CELL_W = {FONT_CELL_W};
static const int CFG_FONT_CELL_H = {FONT_CELL_H};
static const int CFG_FONT_GLYPH_W = {FONT_GLYPH_W};
static const int CFG_FONT_GLYPH_H = {FONT_GLYPH_H};
static const int CFG_FONT_ASCENT = {FONT_GLYPH_H - 1};
static const int CFG_FONT_LINE = {FONT_CELL_H + 1};
""".encode("ascii")


# --- tile animation ------------------------------------------------------------

def lighten(colour, towards, amount):
    r, g, b, a = colour
    return (round(r + (towards[0] - r) * amount),
            round(g + (towards[1] - g) * amount),
            round(b + (towards[2] - b) * amount), a)


# The map shows step (tick / 4 - x - y) mod 10 of a cell, so a cell lags its
# left and upper neighbours by one step. A band along x + y = 16 * step that
# repeats every 160 pixels of x + y therefore lines up across every wall: one
# sheen sweeping down and to the right, 16 pixels along a wall every step.
# Any period that divides 10 steps x 16 pixels would line up; 160 gives one
# sheen per ten cells.
SHEEN_PERIOD = 160
SHEEN = {0: 0.25, 1: 0.55, 2: 0.8, 3: 0.55, 4: 0.3, 5: 0.12}  # profile across the band
SHEEN_COLOUR = (200, 225, 255)
MORTAR = (0x0B, 0x0D, 0x1C, 255)


def brick_steps(brick):
    tiles = []
    for step in range(STEPS):
        tile = []
        for y, row in enumerate(brick):
            out = []
            for x, colour in enumerate(row):
                amount = SHEEN.get((x + y - 16 * step) % SHEEN_PERIOD, 0.0)
                if colour == MORTAR:
                    amount *= 0.4  # the joints are recessed: they catch less
                out.append(lighten(colour, SHEEN_COLOUR, amount))
            tile.append(out)
        tiles.append(tile)
    return tiles


GRASS_SWAY = 2.4   # pixels at the tips
GRASS_HEIGHT = 11  # rows from the root to the tallest tip


def grass_steps(grass):
    tiles = []
    for step in range(STEPS):
        swing = math.sin(2 * math.pi * step / STEPS)
        tile = []
        for y, row in enumerate(grass):
            height = (len(grass) - 1 - y) / GRASS_HEIGHT
            shift = round(GRASS_SWAY * swing * height ** 1.5)
            out = [(0, 0, 0, 0)] * len(row)
            for x, colour in enumerate(row):
                if 0 <= x + shift < len(row):
                    out[x + shift] = colour
            tile.append(out)
        tiles.append(tile)
    return tiles


# Sparkles at the prisms' tips: (x, y, size for each step). Size 1 is a point,
# 2 a small cross, 3 a cross with long arms.
SPARKLES = [(8, 2, [0, 1, 2, 3, 2, 1, 0, 0, 0, 0]),
            (2, 5, [0, 0, 0, 0, 0, 0, 1, 2, 1, 0]),
            (14, 7, [0, 0, 0, 1, 0, 0, 0, 0, 0, 0])]
CRYSTAL_GLOW = (228, 220, 255)
WHITE = (255, 255, 255, 255)


def crystal_steps(crystal):
    tiles = []
    for step in range(STEPS):
        # The whole cluster brightens a little while the big sparkle shines.
        glow = 0.18 * (1 + math.cos(2 * math.pi * (step - 3) / STEPS)) / 2
        tile = [[c if c[3] == 0 else lighten(c, CRYSTAL_GLOW, glow) for c in row]
                for row in crystal]
        for sx, sy, sizes in SPARKLES:
            size = sizes[step]
            if size == 0:
                continue
            tile[sy][sx] = WHITE
            for arm in range(1, size):
                colour = WHITE if arm == 1 else lighten(WHITE, (176, 156, 255), 0.5)
                for dx, dy in ((arm, 0), (-arm, 0), (0, arm), (0, -arm)):
                    if 0 <= sx + dx < TILE and 0 <= sy + dy < TILE:
                        tile[sy + dy][sx + dx] = colour
        tiles.append(tile)
    return tiles


def tile_sheet(art):
    blank = [[(0, 0, 0, 0)] * TILE for _ in range(TILE)]
    tiles = (brick_steps(art["brick"]) + grass_steps(art["grass"]) +
             crystal_steps(art["crystal"]) + [art["spawn"]] +
             [blank] * (SHEET_COLUMNS * SHEET_ROWS - 3 * STEPS - 1))
    sheet = [[None] * (TILE * SHEET_COLUMNS) for _ in range(TILE * SHEET_ROWS)]
    for n, tile in enumerate(tiles):
        ox, oy = TILE * (n % SHEET_COLUMNS), TILE * (n // SHEET_COLUMNS)
        for y in range(TILE):
            for x in range(TILE):
                sheet[oy + y][ox + x] = tile[y][x]
    return sheet


# --- file formats ------------------------------------------------------------

def bmp(pixels):
    """32-bit BMP with a V4 header and an alpha mask, bottom-up rows."""
    height, width = len(pixels), len(pixels[0])
    body = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            body += bytes((b, g, r, a))
    header = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3,
                         len(body), 2835, 2835, 0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += b"BGRs" + bytes(36) + bytes(12)  # sRGB; no endpoints or gamma
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + bytes(body)


def png(pixels):
    """8-bit RGB PNG, or RGBA when the pixels carry alpha; the deflate
    stream comes from zlib."""
    height, width = len(pixels), len(pixels[0])
    channels = len(pixels[0][0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                       6 if channels == 4 else 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def wav(samples):
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" +
            b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def tmj(cells):
    """A whole map as the editor saves it: one uncompressed base64 layer and
    one embedded tile set, whose tile n paints cell value n + 1."""
    rows = len(cells)
    data = b"".join(struct.pack("<I", v) for row in cells for v in row)
    tileset = {
        "columns": SHEET_COLUMNS, "firstgid": 1, "image": "tset.bmp",
        "imageheight": TILE * SHEET_ROWS, "imagewidth": TILE * SHEET_COLUMNS,
        "margin": 0, "name": "tset", "spacing": 0,
        "tilecount": SHEET_COLUMNS * SHEET_ROWS,
        "tileheight": TILE, "tilewidth": TILE,
    }
    layer = {
        "data": base64.b64encode(data).decode("ascii"), "encoding": "base64",
        "height": rows, "id": 1, "name": "level", "opacity": 1,
        "type": "tilelayer", "visible": True, "width": MAP_COLUMNS, "x": 0, "y": 0,
    }
    root = {
        "compressionlevel": -1, "height": rows, "infinite": False,
        "layers": [layer], "nextlayerid": 2, "nextobjectid": 1,
        "orientation": "orthogonal", "renderorder": "right-down",
        "tiledversion": "1.8.2", "tileheight": TILE, "tilesets": [tileset],
        "tilewidth": TILE, "type": "map", "version": "1.8", "width": MAP_COLUMNS,
    }
    return (json.dumps(root, indent=1, sort_keys=True) + "\n").encode("ascii")


# --- the Tiled project: its tile set and the starter map -------------------------

# What each tile paints, for the editor: tile n paints cell value n + 1, and
# the game draws a cell v of 1 to LAST_DRAWN as the ten tiles v - 1 to v + 8
# in turn, one every STEP_MS, collides only with SOLID, and spawns the player
# on SPAWN. The tile set file says so tile by tile, from the same constants
# the level and the sheet are made from.
LAST_DRAWN = 29
STEP_MS = 4 * 16  # four frames of 16 ms
TILE_KINDS = {
    "solid": "solid brick: the only cell the player collides with",
    "decoration": "drawn and animated, but passable: put it on top of brick",
    "animated": "a later step of an animation: drawn from this step on, passable",
    "spawn": "where the player starts; the game does not draw it",
    "unused": "neither drawn nor solid: the game shows an empty cell",
}


def tile_kind(n):
    """The kind (a key of TILE_KINDS) of tile n of the sheet."""
    cell = n + 1
    if cell == SOLID:
        return "solid"
    if cell == SPAWN:
        return "spawn"
    if cell in LEGEND.values():
        return "decoration"
    return "animated" if cell <= LAST_DRAWN else "unused"


def tsx():
    """The tile set as a Tiled 1.8 file on tset.bmp: each tile's type is its
    kind, its properties the cell it paints and whether the player collides
    with it; the drawn tiles animate as the game animates them, and the
    solid tile carries a collision box over the whole tile."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<tileset version="1.8" tiledversion="1.8.2" name="tset" tilewidth="{TILE}" '
             f'tileheight="{TILE}" tilecount="{SHEET_COLUMNS * SHEET_ROWS}" columns="{SHEET_COLUMNS}">',
             f' <image source="tset.bmp" width="{TILE * SHEET_COLUMNS}" height="{TILE * SHEET_ROWS}"/>']
    for n in range(SHEET_COLUMNS * SHEET_ROWS):
        kind, cell = tile_kind(n), n + 1
        lines += [f' <tile id="{n}" type="{kind}">',
                  '  <properties>',
                  f'   <property name="cell" type="int" value="{cell}"/>',
                  f'   <property name="solid" type="bool" value="{"true" if kind == "solid" else "false"}"/>',
                  f'   <property name="what" value="{TILE_KINDS[kind]}"/>',
                  '  </properties>']
        if kind == "solid":
            lines += ['  <objectgroup draworder="index" id="2">',
                      f'   <object id="1" x="0" y="0" width="{TILE}" height="{TILE}"/>',
                      '  </objectgroup>']
        if cell <= LAST_DRAWN:
            lines.append('  <animation>')
            lines += [f'   <frame tileid="{n + step}" duration="{STEP_MS}"/>' for step in range(STEPS)]
            lines.append('  </animation>')
        lines.append(' </tile>')
    lines.append('</tileset>')
    return ("\n".join(lines) + "\n").encode("ascii")


def starter_tmj(cells):
    """The map a new level starts from: the level's map with the tile set
    file in place of the embedded set, so Tiled shows what each tile is."""
    root = json.loads(tmj(cells))
    root["tilesets"] = [{"firstgid": 1, "source": "tset.tsx"}]
    return (json.dumps(root, indent=1, sort_keys=True) + "\n").encode("ascii")


def tiled_files():
    return {
        "res/tset.tsx": tsx(),
        "res/starter.tmj": starter_tmj(load_level(os.path.join(HERE, "starter.txt"))),
    }


# --- sound synthesis -----------------------------------------------------------

HARMONICS = {
    "sine": [(1, 1.0)],
    "triangle": [(k, (-1) ** (k // 2) / (k * k)) for k in (1, 3, 5, 7)],
    "square": [(k, 1 / k) for k in (1, 3, 5, 7, 9)],
    "saw": [(k, 1 / k) for k in range(1, 9)],
}


def fade(t, length):
    """Raised cosine from 0 at t = 0 to 1 at t = length."""
    if length <= 0 or t >= length:
        return 1.0
    return 0.5 - 0.5 * math.cos(math.pi * t / length)


def synth(p):
    n = round(p.getfloat("duration") * RATE)
    duration = n / RATE
    f0, f1 = p.getfloat("freq_start"), p.getfloat("freq_end")
    c0, c1 = p.getfloat("noise_cut_start"), p.getfloat("noise_cut_end")
    curve = p.getfloat("sweep_curve")
    vib_rate, vib_depth = p.getfloat("vibrato_rate"), p.getfloat("vibrato_depth")
    tone_gain, noise_gain = p.getfloat("tone_gain"), p.getfloat("noise_gain")
    attack, release, decay = (p.getfloat("attack"), p.getfloat("release"),
                              p.getfloat("decay"))
    harmonics = HARMONICS[p.get("tone")]
    seed = p.getint("seed") & 0xFFFFFFFF

    out, phase, low = [], 0.0, 0.0
    for i in range(n):
        t = i / RATE
        progress = (t / duration) ** curve
        freq = f0 * (f1 / f0) ** progress
        freq *= 1 + vib_depth * math.sin(2 * math.pi * vib_rate * t)
        phase = (phase + freq / RATE) % 1.0
        tone = sum(a * math.sin(2 * math.pi * k * phase) for k, a in harmonics
                   if k * freq < RATE / 2)
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF  # fixed LCG
        white = seed / 2147483648.0 - 1.0
        cut = c0 * (c1 / c0) ** progress
        low += (1 - math.exp(-2 * math.pi * cut / RATE)) * (white - low)
        envelope = fade(t, attack) * fade(duration - t - 1 / RATE, release)
        if decay > 0:
            envelope *= math.exp(-max(0.0, t - attack) / decay)
        out.append(envelope * (tone_gain * tone + noise_gain * low))
    scale = PEAK * 32767 / max(abs(s) for s in out)
    return [round(s * scale) for s in out]


# --- the level picture -----------------------------------------------------------

def render_level(cells, sheet, player, tick=0, zoom=2):
    """The level as the game draws it at frame `tick`, with the player at the
    spawn, on black."""
    height, width = len(cells) * TILE, len(cells[0]) * TILE
    picture = [[(0, 0, 0)] * width for _ in range(height)]

    def paint(image, ox, oy):
        for y, row in enumerate(image):
            for x, (r, g, b, a) in enumerate(row):
                if a and 0 <= oy + y < height and 0 <= ox + x < width:
                    picture[oy + y][ox + x] = (r, g, b)

    for y, row in enumerate(cells):
        for x, value in enumerate(row):
            if value == SPAWN:
                # Where the game puts the player's centre: (16x + 8, 16y + 7).
                paint(player, TILE * x + 8 - 4, TILE * y + 7 - 4)
            if value == 0 or value > 29:
                continue
            step = (tick // 4 - x - y + 1024) % STEPS
            n = value - 1 + step
            ox, oy = TILE * (n % SHEET_COLUMNS), TILE * (n // SHEET_COLUMNS)
            paint([r[ox:ox + TILE] for r in sheet[oy:oy + TILE]], TILE * x, TILE * y)
    return [[p for p in row for _ in range(zoom)] for row in picture for _ in range(zoom)]


# --- the desktop icon ------------------------------------------------------------

ICON_SIZES = (16, 32, 48, 64, 128, 256)
ICON_SKY = (0x0B, 0x0D, 0x1C, 255)


def icon(brick, player):
    """16 x 16: the ball resting on a course of bricks, its aim line rising
    to the right, on the night of the shaft with the corners cut round."""
    pixels = [[ICON_SKY] * TILE for _ in range(TILE)]
    for y in range(5):
        pixels[11 + y] = list(brick[8 + y])
    for y, row in enumerate(player):
        for x, colour in enumerate(row):
            if colour[3]:
                pixels[3 + y][3 + x] = colour
    for step in range(4):
        pixels[5 - step][11 + step] = (0, 255, 255, 255)  # a charging line is cyan
    clear = (0, 0, 0, 0)
    for x, y in ((0, 0), (1, 0), (0, 1), (15, 0), (14, 0), (15, 1),
                 (0, 15), (1, 15), (0, 14), (15, 15), (14, 15), (15, 14)):
        pixels[y][x] = clear
    return pixels


def scaled(pixels, k):
    return [[p for p in row for _ in range(k)] for row in pixels for _ in range(k)]


# --- driver --------------------------------------------------------------------

def build():
    """Returns {path relative to the repository root: bytes}."""
    art = load_art(os.path.join(HERE, "art.txt"))
    cells = load_level(os.path.join(HERE, "level.txt"))
    sounds = configparser.ConfigParser()
    sounds.read(os.path.join(HERE, "sounds.ini"), encoding="utf-8")
    sheet = tile_sheet(art)
    files = {
        "res/tset.bmp": bmp(sheet),
        "res/player.bmp": bmp(art["player"]),
        "res/missing.bmp": bmp(art["missing"]),
        "res/map.tmj": tmj(cells),
        "docs/level.png": png(render_level(cells, sheet, art["player"])),
    }
    pack_name, levels = load_pack(os.path.join(HERE, "pack.txt"))
    for source, _ in levels:
        if source != "level.txt":
            files["res/" + level_map(source)] = tmj(load_level(os.path.join(HERE, source)))
    files["res/pack.json"] = pack_json(pack_name, levels)
    font = load_font(os.path.join(HERE, "font.txt"))
    files["res/font.bmp"] = bmp(font_sheet(font))
    files[FONT_HEADER] = font_header()
    for name in ("shot", "charge", "bounce"):
        files[f"res/{name}.wav"] = wav(synth(sounds[name]))
    base = icon(art["brick"], art["player"])
    for size in ICON_SIZES:
        files[f"dist/icons/{size}.png"] = png(scaled(base, size // TILE))
    files.update(tiled_files())
    return files


# --- reading a map as the game does ---------------------------------------------

class Refused(Exception):
    """An import that cannot be done; its text says why and what to change."""


class JsonObject(list):
    """A JSON object as its (key, value) pairs in file order."""


def member(obj, key):
    """The first member whose key matches regardless of case, as the game's
    JSON reader looks keys up; None when there is none."""
    if isinstance(obj, JsonObject):
        for k, v in obj:
            if k.lower() == key.lower():
                return v
    return None


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def whole(v):
    """A JSON number as the game takes it: truncated, saturated to 32 bits."""
    if v != v:
        return 0
    return int(max(-2 ** 31, min(2 ** 31 - 1, v)))


B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
NOT_DIGIT, PAD = 64, 65


def b64_game(text):
    """(bytes, well formed) with the game's decoder's rules: a non-digit
    where a group starts ends the text, a pad ends it after its group, and a
    fault keeps what was decoded before it."""
    text = text.split("\0", 1)[0]

    def code(i):
        if i >= len(text):
            return NOT_DIGIT
        c = text[i]
        return PAD if c == "=" else B64.find(c) if c in B64 else NOT_DIGIT

    out, i = bytearray(), 0
    while True:
        a = code(i)
        if a >= NOT_DIGIT:
            return bytes(out), True
        b = code(i + 1)
        if b >= NOT_DIGIT:
            return bytes(out), False
        out.append((a * 4 + b // 16) & 255)
        c, d = code(i + 2), code(i + 3)
        if c == NOT_DIGIT or d == NOT_DIGIT:
            return bytes(out), False
        if c == PAD:
            return bytes(out), d == PAD
        out.append((b * 16 + c // 4) & 255)
        if d == PAD:
            return bytes(out), True
        out.append((c * 64 + d) & 255)
        i += 4


def inflate(packed, room, wbits):
    """The first room bytes of a zlib or gzip stream, or None when it does
    not decompress. A stream that fills the grid is read one byte further
    only to tell a clean end from a broken one."""
    d = zlib.decompressobj(wbits)
    try:
        out = d.decompress(packed, room + 1)
    except zlib.error:
        return None
    if len(out) > room or d.eof:
        return out[:room]
    return None


class _InBuffer(ctypes.Structure):
    _fields_ = [("src", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


class _OutBuffer(ctypes.Structure):
    _fields_ = [("dst", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


def libzstd():
    name = ctypes.util.find_library("zstd") or "libzstd.so.1"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        raise Refused("the layer is zstd compressed, and reading it needs the system's libzstd "
                      "(Debian: libzstd1)")
    lib.ZSTD_createDCtx.restype = ctypes.c_void_p
    lib.ZSTD_freeDCtx.argtypes = [ctypes.c_void_p]
    lib.ZSTD_DCtx_setParameter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.ZSTD_DCtx_setParameter.restype = ctypes.c_size_t
    lib.ZSTD_decompressStream.argtypes = [ctypes.c_void_p, ctypes.POINTER(_OutBuffer),
                                          ctypes.POINTER(_InBuffer)]
    lib.ZSTD_decompressStream.restype = ctypes.c_size_t
    lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
    lib.ZSTD_isError.restype = ctypes.c_uint
    lib.ZSTD_getFrameContentSize.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    lib.ZSTD_getFrameContentSize.restype = ctypes.c_ulonglong
    return lib


ZSTD_BLOCKSIZE_MAX = 128 * 1024
ZSTD_D_WINDOWLOG_MAX, ZSTD_D_STABLE_OUT_BUFFER = 100, 1001
ZSTD_CONTENTSIZE_ERROR = 2 ** 64 - 2  # and 2 ** 64 - 1, unknown


def unzstd(packed, room):
    """The first room bytes of zstd frames, decoded as the game decodes
    them, or None."""
    lib = libzstd()
    dctx = lib.ZSTD_createDCtx()
    window = ctypes.create_string_buffer(room + ZSTD_BLOCKSIZE_MAX)
    src_buf = ctypes.create_string_buffer(packed, len(packed))
    try:
        lib.ZSTD_DCtx_setParameter(dctx, ZSTD_D_STABLE_OUT_BUFFER, 1)
        lib.ZSTD_DCtx_setParameter(dctx, ZSTD_D_WINDOWLOG_MAX, 31 if ctypes.sizeof(ctypes.c_void_p) == 8 else 30)
        src = _InBuffer(ctypes.cast(src_buf, ctypes.c_void_p), 0, 0)
        dst = _OutBuffer(ctypes.cast(window, ctypes.c_void_p), room + ZSTD_BLOCKSIZE_MAX, 0)
        base = ctypes.cast(src_buf, ctypes.c_void_p).value
        ok, frame_start = False, 0
        declared = lib.ZSTD_getFrameContentSize(base, len(packed))
        while True:
            had = (src.pos, dst.pos)
            # A byte at a time, as the game does: a block is decoded with
            # its last byte, before the next block's header is read.
            src.size = min(len(packed), src.size + 1)
            r = lib.ZSTD_decompressStream(dctx, ctypes.byref(dst), ctypes.byref(src))
            if lib.ZSTD_isError(r):
                break
            # The declared size is checked as it goes: a frame cut by the
            # grid never reaches the decoder's own check at its end.
            if declared < ZSTD_CONTENTSIZE_ERROR and dst.pos - frame_start > declared:
                break
            if dst.pos > room or (r == 0 and src.pos == len(packed)):
                ok = True
                break
            if (src.pos, dst.pos) == had:
                break
            if r == 0:
                frame_start = dst.pos
                declared = lib.ZSTD_getFrameContentSize(base + src.pos, len(packed) - src.pos)
        return window.raw[:min(dst.pos, room)] if ok else None
    finally:
        lib.ZSTD_freeDCtx(dctx)


LAYER_KINDS = {"objectgroup": "an object layer", "imagelayer": "an image layer", "group": "a group layer"}


def tiled_fix(root, layer):
    """What to change in Tiled when the first layer is not what the game
    reads, or ''."""
    kind = member(layer, "type")
    if isinstance(kind, str) and kind != "tilelayer":
        name = member(layer, "name")
        return (f"the first layer, '{name if isinstance(name, str) else ''}', is "
                f"{LAYER_KINDS.get(kind, 'not a tile layer')}: the level must be a tile layer, the lowest "
                "one in Tiled's Layers list")
    if member(root, "infinite") is True or member(layer, "chunks") is not None:
        return "the map is infinite: in Tiled, open Map > Map Properties and uncheck Infinite"
    if isinstance(member(layer, "data"), list) and not isinstance(member(layer, "data"), JsonObject):
        return ("the layer is saved as a list of numbers (Tile Layer Format CSV or XML): in Tiled, open "
                "Map > Map Properties and set Tile Layer Format to Base64 (uncompressed)")
    return ""


def game_cells(path):
    """(width, height, cells, root) of a map file, read as the game reads
    it; Refused with the game's own words when the game would refuse it."""
    try:
        raw = open(path, "rb").read()
    except OSError as e:
        raise Refused(f"cannot read it: {e.strerror}")
    if not raw:
        raise Refused("it is empty")
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    text = raw.decode("utf-8", errors="replace")
    start = len(text) - len(text.lstrip(" \t\r\n"))
    try:
        root, _ = json.JSONDecoder(object_pairs_hook=JsonObject).raw_decode(text, start)
    except json.JSONDecodeError as e:
        hint = (": it is an XML map (TMX); in Tiled, use File > Export As and save it as a JSON map (.tmj)"
                if text[start:start + 1] == "<" else "")
        raise Refused(f"not valid JSON at line {e.lineno}, column {e.colno}{hint}")
    layers = member(root, "layers")
    if not isinstance(layers, list) or isinstance(layers, JsonObject) or not layers:
        raise Refused("no 'layers' array of length > 0 in root object")
    layer = layers[0]
    if not isinstance(layer, JsonObject):
        raise Refused("first element of 'layers' ain't no dict")
    w, h, data = member(layer, "width"), member(layer, "height"), member(layer, "data")
    fault = ("no 'width' element in layer" if not is_number(w) else
             "no 'height' element in layer" if not is_number(h) else
             "no 'data' element in layer" if not isinstance(data, str) else "")
    if fault:
        fix = tiled_fix(root, layer)
        raise Refused(fault + ("; " + fix if fix else ""))
    w, h = whole(w), whole(h)
    if w < 1 or h < 1 or w * h > 16 * 1024 * 1024:
        raise Refused(f"map size {w} x {h} is out of range (1..16777216 cells)")
    compression = member(layer, "compression")
    if compression is not None and not isinstance(compression, str):
        raise Refused("layer compression is not a string (zlib, gzip, zstd or none)")
    compression = compression or ""
    if compression not in ("", "zlib", "gzip", "zstd"):
        raise Refused(f"layer compression '{compression[:40]}' is not supported (zlib, gzip, zstd or none)")
    room = 4 * w * h
    decoded, well_formed = b64_game(data)
    if compression:
        packed = decoded if well_formed else None
        if packed is not None:
            packed = (unzstd(packed, room) if compression == "zstd"
                      else inflate(packed, room, 31 if compression == "gzip" else 15))
        if packed is None:
            raise Refused(f"layer data is not valid {compression} data")
        decoded = packed
    given = len(decoded) // 4
    decoded = decoded[:room] + bytes(max(0, room - len(decoded)))
    return w, h, list(struct.unpack(f"<{w * h}i", decoded)), root, min(given, w * h)


def import_map(path, level_path=None):
    """Writes the cells of a saved map into level.txt (or another level
    source of the same size), keeping its comments;
    exits with a message, the file untouched, when that would lose the
    level."""
    source = level_path or os.path.join(HERE, "level.txt")

    def refuse(why):
        sys.exit(f"{path}: {why}; {os.path.relpath(source)} is left as it was")

    try:
        w, h, values, root, given = game_cells(path)
    except Refused as e:
        refuse(str(e))
    # The source keeps its rows and their comments: the map must fit it.
    rows = sum(1 for line in open(source, encoding="utf-8") if line.split(";", 1)[0].strip())
    if (w, h) != (MAP_COLUMNS, rows):
        refuse(f"the map is {w} x {h}, and {os.path.basename(source)} is {MAP_COLUMNS} x {rows}")
    others = [member(l, "name") for l in member(root, "layers")[1:]
              if isinstance(l, JsonObject) and member(l, "type") == "tilelayer"]
    later = (f" (the game reads only the lowest layer; the tile layers above it: "
             f"{', '.join(repr(n) for n in others)})" if others else "")
    if given < w * h:
        refuse(f"the layer's data ends after {given} of {w * h} cells (a line break or another character "
               "outside base64 ends it)")
    if not any(values):
        refuse("the first layer holds only empty cells" + later)
    chars = {v: c for c, v in LEGEND.items()}
    unknown = sorted(set(values) - set(chars))
    if unknown:
        flipped = " (flipped or rotated tiles: paint them again unflipped)" if any(v < 0 or v >= 1 << 28
                                                                                for v in unknown) else ""
        if all(v not in chars or v == 0 for v in values):
            refuse(f"no cell of the first layer has a character in level.txt, only values "
                   f"{unknown[:8]}{flipped}{later}")
        refuse(f"cell values {unknown[:8]} have no character in level.txt{flipped}")
    if SPAWN not in values:
        refuse(f"the level has no spawn (tile 30, cell value {SPAWN})" + later)
    out, row = [], 0
    for line in open(source, encoding="utf-8").read().split("\n"):
        if line.split(";", 1)[0].strip():
            cells = values[row * MAP_COLUMNS:(row + 1) * MAP_COLUMNS]
            line = "".join(chars[v] for v in cells) + line[MAP_COLUMNS:]
            row += 1
        out.append(line)
    # Whole or not at all: a new file beside the old one, then renamed over it.
    fd, tmp = tempfile.mkstemp(prefix=".level-", dir=os.path.dirname(os.path.abspath(source)))
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\n".join(out))
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, os.stat(source).st_mode & 0o7777)
        os.replace(tmp, source)
    except BaseException:
        os.unlink(tmp)
        raise


def png_pixels(data):
    """The header and the inflated image data: what a PNG shows, whatever
    deflate implementation packed it."""
    parts, pos = [], 8
    idat = b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            parts.append(kind + body)
        pos += 12 + length
    return parts, zlib.decompress(idat)


def proofs(files):
    """The replays that may sit beside the pack's levels: one per level, as
    res/NAME.replay for res/NAME.tmj. Made by levelcheck (script/proofs),
    not here; any other file in res/ that resgen does not make is a stray."""
    pack = json.loads(files["res/pack.json"].decode("utf-8"))
    return {"res/" + os.path.splitext(level["map"])[0] + ".replay" for level in pack["levels"]}


def check(files):
    made = tempfile.mkdtemp(prefix="resgen-")
    try:
        write(files, made)
        faults = []
        shipped = set()
        for folder, _, names in os.walk(os.path.join(ROOT, "res")):
            shipped |= {os.path.relpath(os.path.join(folder, n), ROOT).replace(os.sep, "/") for n in names}
        for path in sorted(shipped - set(files) - proofs(files)):
            faults.append(f"{path}: a replay beside no level of the pack (res/pack.json)" if path.endswith(".replay")
                          else f"{path}: in the repository but not made by resgen")
        for path in sorted(files):
            mine = open(os.path.join(made, path), "rb").read()
            try:
                theirs = open(os.path.join(ROOT, path), "rb").read()
            except OSError:
                faults.append(f"{path}: made by resgen but missing from the repository")
                continue
            same = (png_pixels(mine) == png_pixels(theirs) if path.endswith(".png")
                    else mine == theirs)
            if not same:
                faults.append(f"{path}: differs from a fresh build ({len(theirs)} bytes "
                              f"in the repository, {len(mine)} made)")
        for f in faults:
            print(f)
        if faults:
            print("run tools/resgen/resgen.py to bring the files up to date")
            return 1
        print(f"{len(files)} files match their sources")
        return 0
    finally:
        shutil.rmtree(made)


def write(files, root):
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)


def main(argv):
    if argv[1:] == ["--check"]:
        return check(build())
    if len(argv) == 3 and argv[1] == "--import":
        import_map(argv[2])
        return 0
    if len(argv) == 5 and argv[1] == "--import" and argv[3] == "--level":
        import_map(argv[2], argv[4])
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        write(build(), argv[2])
        return 0
    if len(argv) == 1:
        write(build(), ROOT)
        return 0
    # Asked for, the help is the answer, on stdout; anything else it cannot
    # read is a usage error.
    if argv[1:] in (["--help"], ["-h"]):
        print(__doc__.strip())
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
