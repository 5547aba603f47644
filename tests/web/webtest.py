#!/usr/bin/env python3
"""The web page in a real browser, against the desktop game's own frames.

    webtest.py --page DIR --webref BIN [--chromium PATH] [--keep DIR]

Serves the built page (DIR, from script/web) on 127.0.0.1, drives it in
headless chromium over the DevTools pipe and checks:
  - the game runs with no error on the console and no failed request;
  - the frames it puts on the canvas, read back from the canvas, are pixel
    for pixel the frames webref (the desktop game, headless, with SDL's
    software renderer, in a window of the canvas's size) draws at the same
    ticks, before and after scripted key presses charge and launch the
    player, the same with a controller's buttons, for levels the address
    names, and after the page is resized;
  - F1 draws the binding menu inside the page and the keys pressed there bind;
  - the sound waits for the first key, with a line on the page until then;
  - a won game ends with the summary line on the page, and what the page
    recorded of it plays back the same on the desktop (--prollo) and in the
    page;
  - a level that is broken or missing, or a bad option in the address, ends
    the start with the game's reason on the page;
  - with no level in the address the page plays the campaign, its title
    frame for frame webref's; the first level finished by its proof replay
    leaves records and a best run in the browser's storage that a new visit
    finds (the title shows the best time; the files are the desktop's, byte
    for byte); a corrupt records file, an unreadable store and a browser
    without storage each start afresh.
It prints the start-up time to the first frame and the frame work in the
page against webref's. Exit status 0 when every check passed.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

# The canvas fills the page above its 24-pixel bar: 600 x 560 shows the
# picture at 2x, centred with black bars on every side.
WIDTH, HEIGHT = 600, 560
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BAR = 24

# The page plays the campaign unless the address names a level: the
# scenarios of the one-level game name the desktop's default one.
ONE_LEVEL = "/?map=res/map.tmj"

# Steps after the frame with that tick reaches the canvas: the next update
# sees the key. Space starts the charge, a second Space launches.
PLAN = [
    (1, "dump"), (2, "dump"), (3, "dump"), (30, "dump"),
    (30, "down", "Space"), (32, "up", "Space"),
    (45, "dump"),
    (60, "down", "Right"), (64, "up", "Right"),
    (70, "down", "Space"), (72, "up", "Space"),
    (71, "dump"), (80, "dump"), (100, "dump"), (140, "dump"), (200, "dump"),
]

# The same play from a game controller: its A (the browser's button 0) for
# Space, the D-pad's right (button 15) for Right. The frames must be the
# keyboard's.
PAD_BUTTONS = {"Space": 0, "Right": 15}
PAD_PLAN = [(s[0], s[1], "pad%d" % PAD_BUTTONS[s[2]]) if len(s) == 3 else s for s in PLAN]

# The binding menu: F1, then the six keys it asks for in turn; it closes
# after the sixth. J is then button A.
MENU_PLAN = [
    (10, "down", "F1"), (11, "up", "F1"),
    (40, "dump"),
    (50, "down", "A"), (51, "up", "A"), (55, "down", "D"), (56, "up", "D"),
    (60, "down", "W"), (61, "up", "W"), (65, "down", "S"), (66, "up", "S"),
    (70, "down", "J"), (71, "up", "J"), (75, "down", "K"), (76, "up", "K"),
    (120, "dump"),
]

# SDL's scancode name -> the browser's code, key and legacy keyCode.
KEYS = {
    "Space": ("Space", " ", 32), "Left": ("ArrowLeft", "ArrowLeft", 37),
    "Right": ("ArrowRight", "ArrowRight", 39), "Up": ("ArrowUp", "ArrowUp", 38),
    "Down": ("ArrowDown", "ArrowDown", 40), "F1": ("F1", "F1", 112),
    "Escape": ("Escape", "Escape", 27),
    **{c: ("Key" + c, c.lower(), ord(c)) for c in "ACDJKRSW"},
}

# Put into every page before its scripts run: counts the frames the game
# puts on the canvas (one per presented frame), carries out the plan as the
# frame with that tick arrives, reads the canvas back for each dump, and
# times the work between two of the game's sleeps.
HOOK = r"""
(() => {
  const plan = %(plan)s, keys = %(keys)s;
  const W = window.__web = { presents: 0, frames: {}, firstFrame: null, done: false, step: 0,
                             awake: [], awakeMs: 0, hookMs: 0 };
  // The game's time awake: from each wake-up of one of its sleeps to the
  // next sleep, less what this hook spends itself.
  let woke = null;
  const awakeNow = () => W.awakeMs + (woke === null ? 0 : performance.now() - woke) - W.hookMs;
  // A standard-mapping controller the browser reports as plugged in, when
  // the plan presses its buttons: "pad0" is button 0.
  let pad = null;
  if (plan.some(step => String(step[2]).startsWith("pad"))) {
    pad = { id: "Test pad (STANDARD GAMEPAD)", index: 0, connected: true, mapping: "standard",
            timestamp: 1, axes: [0, 0, 0, 0],
            buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [pad], configurable: true });
  }
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const p0 = performance.now();
    const result = put.apply(this, args);
    if (this.canvas.id !== "canvas") return result;
    const t0 = performance.now();
    W.putMs = (W.putMs || 0) + t0 - p0;
    const tick = ++W.presents;
    W.awake[tick] = awakeNow();
    if (tick === 1) W.firstFrame = t0;
    while (W.step < plan.length && plan[W.step][0] <= tick) {
      const [, action, name] = plan[W.step++];
      if (action === "dump") {
        W.frames[tick] = this.getImageData(0, 0, this.canvas.width, this.canvas.height);
        continue;
      }
      if (name.startsWith("pad")) {
        const down = action === "down";
        pad.buttons[Number(name.slice(3))] = { pressed: down, touched: down, value: down ? 1 : 0 };
        pad.timestamp++;
        continue;
      }
      const [code, key, keyCode] = keys[name];
      const ev = new KeyboardEvent(action === "down" ? "keydown" : "keyup",
                                   { code, key, bubbles: true, cancelable: true });
      Object.defineProperty(ev, "keyCode", { get: () => keyCode });
      Object.defineProperty(ev, "which", { get: () => keyCode });
      window.dispatchEvent(ev);
    }
    W.done = W.step === plan.length;
    W.hookMs += performance.now() - t0;
    return result;
  };
  const setTimeout0 = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (typeof fn !== "function") return setTimeout0.call(window, fn, ms, ...rest);
    if (woke !== null) W.awakeMs += performance.now() - woke;
    woke = null;
    return setTimeout0.call(window, function (...a) { woke = performance.now(); return fn.apply(this, a); },
                            ms, ...rest);
  };
  // Work of each frame from `from` on: the time awake between two presents.
  W.work = from => {
    const ms = [];
    for (let t = from + 1; t < W.awake.length; t++) ms.push(W.awake[t] - W.awake[t - 1]);
    return ms;
  };
  W.frame = tick => {
    const d = W.frames[tick].data;
    let s = "";
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  };
})();
"""

def short_level():
    """Four rows, open at the top: a shot straight up leaves it."""
    w, h = 16, 4
    cells = []
    for y in range(h):
        for x in range(w):
            wall = x in (0, w - 1) or y == h - 1
            cells.append(1 if wall else 31 if (x, y) == (7, h - 2) else 0)
    data = base64.b64encode(struct.pack("<%di" % len(cells), *cells)).decode()
    return json.dumps({"height": h, "width": w, "layers": [
        {"type": "tilelayer", "encoding": "base64", "width": w, "height": h, "data": data}]}).encode()


BAD_LEVELS = {
    "broken.tmj": b'{"width": 16, "height": ',
    "nolayer.tmj": b'{"width": 16, "height": 4, "tilewidth": 16, "tileheight": 16, "layers": []}',
}


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.items.append(what)
        return ok


def serve(page_dir, levels_dir):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def translate_path(self, path):
            clean = path.split("?", 1)[0].split("#", 1)[0]
            if clean.startswith("/levels/"):
                return os.path.join(levels_dir, os.path.basename(clean))
            return super().translate_path(path)

        def log_message(self, *args):
            pass

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=page_dir))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def write_ppm(path, rgba, width, height):
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + bytes(rgb))


def wait_for(page, expression, seconds):
    """The expression's value once it is truthy in the page, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            # Until the navigation commits, the blank page before it answers.
            value = page.evaluate("location.protocol === 'http:' && document.readyState !== 'loading' && (%s)"
                                  % expression)
        except cdp.ProtocolError:
            value = None  # the context went away under a navigation
        if value:
            return value
        time.sleep(0.1)
    return None


def open_page(browser, url, plan):
    plan = sorted(plan, key=lambda step: step[0])  # stable: in order within a tick, as webref does
    page = browser.new_page(WIDTH, HEIGHT + BAR)
    page.before_load(HOOK % {"plan": json.dumps(plan), "keys": json.dumps(KEYS)})
    page.goto(url)
    return page


def frame(page, tick):
    return base64.b64decode(page.evaluate("__web.frame(%d)" % tick))


def plan_file(path, plan):
    with open(path, "w") as f:
        for step in plan:
            f.write(" ".join(str(x) for x in step) + "\n")


def compare(fail, work, name, got, want, width=WIDTH, height=HEIGHT):
    if len(got) != len(want):
        return fail.check(False, "%s: %d bytes on the canvas, %d on the desktop" % (name, len(got), len(want)))
    diff = [i // 4 for i in range(0, len(got), 4) if got[i:i + 3] != want[i:i + 3]]
    if diff:
        stem = "".join(c if c.isalnum() else "-" for c in name)
        write_ppm(os.path.join(work, stem + "-page.ppm"), got, width, height)
        write_ppm(os.path.join(work, stem + "-desktop.ppm"), want, width, height)
        x, y = diff[0] % width, diff[0] // width
        return fail.check(False, "%s: %d pixels differ from the desktop's, the first at (%d, %d)"
                          % (name, len(diff), x, y))
    return fail.check(True, "%s: the canvas is the desktop's frame, pixel for pixel" % name)


def median(values):
    return sorted(values)[len(values) // 2]


def play_scenario(browser, base, fail, work, webref, plan, source):
    ref_dir = os.path.join(work, "desktop")
    os.makedirs(ref_dir, exist_ok=True)
    plan_file(os.path.join(work, "plan.txt"), PLAN)
    r = subprocess.run([webref, os.path.join(work, "plan.txt"), ref_dir, "--size", "%dx%d" % (WIDTH, HEIGHT),
                        "--map", os.path.join(ROOT, "res", "map.tmj")], capture_output=True, text=True, timeout=120)
    if not fail.check(r.returncode == 0, "webref drew the desktop's frames"):
        print(r.stderr[-2000:])
        return
    desktop_work = r.stdout.strip().splitlines()[-1]

    page = open_page(browser, base + ONE_LEVEL, plan)
    done = wait_for(page, "__web.done", 60)
    fail.check(bool(done), "%s: the page presented the plan's %d frames" % (source, PLAN[-1][0]))
    if not done:
        print(page.evaluate("JSON.stringify({presents: __web.presents, message: "
                            "document.getElementById('message').textContent})"))
        return
    size = page.evaluate("[document.getElementById('canvas').width, document.getElementById('canvas').height]")
    if not fail.check(size == [WIDTH, HEIGHT], "the canvas is the page above its bar (%dx%d)" % tuple(size)):
        return
    frames = {}
    for step in PLAN:
        if step[1] == "dump":
            tick = step[0]
            frames[tick] = frame(page, tick)
            with open(os.path.join(ref_dir, "frame-%d.rgba" % tick), "rb") as f:
                compare(fail, work, "%s, frame %d" % (source, tick), frames[tick], f.read())
    # The launch moved the picture: the player (and the camera) are elsewhere.
    fail.check(frames[30] != frames[45] and frames[71] != frames[100] != frames[200],
               "%s: the charge and the launch change the picture" % source)
    problems = list(page.problems)
    fail.check(not problems, "%s: no error on the console" % source + "".join("\n     " + p for p in problems))
    if source != "keyboard":
        page.close()
        return

    # The first frames pay for the start (the level, the images, the audio).
    timing = page.evaluate("JSON.stringify({first: __web.firstFrame, work: __web.work(10),"
                           " put: __web.putMs / __web.presents})")
    timing = json.loads(timing)
    page_work = sorted(timing["work"])
    print("figure: start-up to the first frame: %.0f ms after the page's navigation" % timing["first"])
    if page_work:
        print("figure: page frame work: median %.3f ms, mean %.3f ms over %d frames at %dx%d"
              % (median(page_work), sum(page_work) / len(page_work), len(page_work), WIDTH, HEIGHT))
        print("figure: of which the canvas's own copy (putImageData): %.3f ms a frame" % timing["put"])
    print("figure: desktop " + desktop_work)
    page.close()


def level_scenario(browser, base, fail, work, webref, levels_dir):
    """Levels the address names start as they do on the desktop: one of the
    pack in the page's data, and one the page fetches from beside itself."""
    shutil.copy(os.path.join(ROOT, "res", "levels", "02-cups-and-lips.tmj"), os.path.join(levels_dir, "mine.tmj"))
    cases = [("res/levels/03-the-chimney.tmj", os.path.join(ROOT, "res", "levels", "03-the-chimney.tmj")),
             ("levels/mine.tmj", os.path.join(levels_dir, "mine.tmj"))]
    plan = [(1, "dump"), (20, "dump")]
    plan_file(os.path.join(work, "level-plan.txt"), plan)
    for n, (level, desktop_path) in enumerate(cases):
        ref_dir = os.path.join(work, "level-%d" % n)
        os.makedirs(ref_dir, exist_ok=True)
        r = subprocess.run([webref, os.path.join(work, "level-plan.txt"), ref_dir, "--size",
                            "%dx%d" % (WIDTH, HEIGHT), "--map", desktop_path],
                           capture_output=True, text=True, timeout=120)
        if not fail.check(r.returncode == 0, "webref drew %s" % level):
            print(r.stderr[-2000:])
            continue
        page = open_page(browser, base + "/?map=" + level, plan)
        if fail.check(bool(wait_for(page, "__web.done", 60)), "?map=%s: the page plays it" % level):
            for tick, _ in plan:
                with open(os.path.join(ref_dir, "frame-%d.rgba" % tick), "rb") as f:
                    compare(fail, work, "?map=%s, frame %d" % (level, tick), frame(page, tick), f.read())
        page.close()


def resize_scenario(browser, base, fail, work, webref):
    """The page made larger while the game runs: the canvas follows, and the
    picture is scaled and centred in it as the desktop's in a window of that
    size (the game's state does not depend on the window)."""
    width, height = 800, 600
    plan = [(240, "dump")]
    ref_dir = os.path.join(work, "resized")
    os.makedirs(ref_dir, exist_ok=True)
    plan_file(os.path.join(work, "resize-plan.txt"), plan)
    r = subprocess.run([webref, os.path.join(work, "resize-plan.txt"), ref_dir, "--size", "%dx%d" % (width, height),
                        "--map", os.path.join(ROOT, "res", "map.tmj")], capture_output=True, text=True, timeout=120)
    if not fail.check(r.returncode == 0, "webref drew the frame at %dx%d" % (width, height)):
        print(r.stderr[-2000:])
        return
    page = open_page(browser, base + ONE_LEVEL, plan)
    if not wait_for(page, "__web.presents >= 30", 60):
        fail.check(False, "the page started before the resize")
        return
    page.send("Emulation.setDeviceMetricsOverride",
              {"width": width, "height": height + BAR, "deviceScaleFactor": 1, "mobile": False})
    if fail.check(bool(wait_for(page, "__web.done", 60)), "the game plays on in the resized page"):
        got = frame(page, 240)
        with open(os.path.join(ref_dir, "frame-240.rgba"), "rb") as f:
            want = f.read()
        if fail.check(len(got) == len(want), "the canvas follows the page to %dx%d" % (width, height)):
            compare(fail, work, "resized to %dx%d, frame 240" % (width, height), got, want, width, height)
    page.close()


def menu_scenario(browser, base, fail):
    page = open_page(browser, base + ONE_LEVEL, MENU_PLAN)
    done = wait_for(page, "__web.done", 60)
    if not fail.check(bool(done), "the binding menu ran its plan in the page"):
        return
    menu = frame(page, 40)
    after = frame(page, 120)
    # The menu's square is 256 pixels at the picture's whole factor, centred.
    k = min(WIDTH // 256, HEIGHT // 256)
    x0, y0 = (WIDTH - 256 * k) // 2, (HEIGHT - 256 * k) // 2

    def px(img, x, y):
        i = 4 * (y * WIDTH + x)
        return tuple(img[i:i + 3])
    paper = (220, 220, 200)
    fail.check(px(menu, x0, y0) == paper and px(menu, x0 + 256 * k - 1, y0 + 256 * k - 1) == paper
               and px(menu, x0 - 1, y0) == (0, 0, 0) and px(menu, x0 + 256 * k, y0 + 256 * k) == (0, 0, 0),
               "F1 draws the binding menu in the canvas, %dx scaled and centred" % k)
    fail.check(px(after, x0, y0) != paper, "the game's picture is back once the sixth key is bound")
    logged = "\n".join(text for _, text in page.console)
    fail.check("bound key J to button 4" in logged and "leaving bind menu" in logged,
               "the keys pressed in the page's menu are bound")
    fail.check(not page.problems, "no error on the console with the menu" +
               "".join("\n     " + p for p in page.problems))
    page.close()


def sound_scenario(browser, base, fail):
    """The browser holds the sound back until the player's first key, and
    the page says so until then."""
    page = open_page(browser, base + "/", [])
    state = ("JSON.stringify([Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state,"
             " !!document.getElementById('sound')])")
    before = wait_for(page, "window.__web && __web.presents >= 10 && %s" % state, 60)
    fail.check(before == '["suspended",true]', "before any key the sound waits and the page says so (%s)" % before)
    # A real key press, as the browser's input sends it (C is the unused button B).
    for kind in ("keyDown", "keyUp"):
        page.send("Input.dispatchKeyEvent", {"type": kind, "code": "KeyC", "key": "c", "windowsVirtualKeyCode": 67})
    after = wait_for(page, "%s === '[\"running\",false]' && %s" % (state, state), 10)
    fail.check(after == '["running",false]', "the first key starts the sound and the line goes (%s)"
               % page.evaluate(state))
    page.close()


def won_scenario(browser, base, fail, levels_dir, prollo):
    """A game won in the page ends as on the desktop, with its summary line;
    its recording plays back the same on the desktop and in the page."""
    with open(os.path.join(levels_dir, "short.tmj"), "wb") as f:
        f.write(short_level())
    summary = "document.getElementById('message').textContent.includes('played') && " \
              "document.getElementById('message').textContent.split('\\n')[0]"
    page = open_page(browser, base + "/?map=levels/short.tmj&record=won.replay",
                     [(5, "down", "Space"), (6, "up", "Space"), (40, "down", "Space"), (41, "up", "Space")])
    line = wait_for(page, summary, 60)
    fail.check(bool(line) and "1 shot fired" in line and line.endswith(", won"),
               "a won game ends with its summary on the page (%r)" % line)
    recording = page.evaluate("Module.FS.analyzePath('/won.replay').exists && "
                              "btoa(String.fromCharCode.apply(null, Module.FS.readFile('/won.replay')))")
    fail.check(not page.problems, "no error on the console to the end of the game" +
               "".join("\n     " + p for p in page.problems))
    page.close()
    if not fail.check(bool(recording), "?record= writes the page's replay"):
        return
    with open(os.path.join(levels_dir, "won.replay"), "wb") as f:
        f.write(base64.b64decode(recording))

    if prollo:
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", SDL_AUDIODRIVER="dummy")
        r = subprocess.run([prollo, "--map", os.path.join(levels_dir, "short.tmj"), "--replay",
                            os.path.join(levels_dir, "won.replay"), "--replay-speed", "0"],
                           capture_output=True, text=True, env=env, timeout=120)
        fail.check(r.returncode == 0 and r.stdout.strip() == line,
                   "the page's replay plays back the same on the desktop (exit %d, %r)"
                   % (r.returncode, r.stdout.strip()))
    page = open_page(browser, base + "/?map=levels/short.tmj&replay=levels/won.replay", [])
    again = wait_for(page, summary, 60)
    fail.check(again == line, "the replay, fetched from beside the page, plays back the same in it (%r)" % again)
    page.close()


# The campaign as the page starts it: the title's first frames, and later
# frames of its animation.
TITLE_PLAN = [(1, "dump"), (2, "dump"), (30, "dump"), (90, "dump")]

# The page's folder of the player's files, and the name of its store in
# the browser's IndexedDB.
STORE = "/libsdl/prollo"

# The buttons of a replay's input bits (Left, Right, Up, Down, A, B, the
# restart key) as the keys bound to them by default.
REPLAY_KEYS = ["Left", "Right", "Up", "Down", "Space", "C", "R"]


def replay_inputs(path):
    """One input byte per update of the replay file at path (docs/level.md
    has the format)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"PROLLORP":
        raise ValueError("%s is not a replay" % path)
    at = 10 + 1 + data[10] + 8 + 4  # magic, format, version, level, start row
    updates = struct.unpack_from("<I", data, at)[0]
    at += 8  # updates, checkpoint period

    def varint():
        nonlocal at
        value = shift = 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
    inputs = []
    for _ in range(varint()):
        bits = data[at]
        at += 1
        inputs += [bits] * varint()
    if len(inputs) != updates:
        raise ValueError("%s: %d inputs for %d updates" % (path, len(inputs), updates))
    return inputs


def replay_plan(inputs, first):
    """Key presses giving the replay's input at update i of the level from
    the step at tick first + i."""
    steps, held = [], 0
    for i, bits in enumerate(inputs):
        for bit, key in enumerate(REPLAY_KEYS):
            if (bits ^ held) >> bit & 1:
                steps.append((first + i, "down" if bits >> bit & 1 else "up", key))
        held = bits
    return steps


def desktop_campaign(fail, work, webref, name, plan, user=None):
    """webref's frames of the campaign under plan (records and settings in
    user, when given): the folder holding them, or None after a failure."""
    out = os.path.join(work, name)
    os.makedirs(out, exist_ok=True)
    plan_file(os.path.join(work, name + ".txt"), plan)
    args = [webref, os.path.join(work, name + ".txt"), out, "--size", "%dx%d" % (WIDTH, HEIGHT),
            "--campaign", "--pack", os.path.join(ROOT, "res", "pack.json")]
    if user:
        args += ["--user", user]
    r = subprocess.run(args, capture_output=True, text=True, timeout=180)
    if not fail.check(r.returncode == 0, "webref played the campaign (%s)" % name):
        print(r.stderr[-2000:])
        return None
    return out


def compare_frames(fail, work, page, name, plan, ref_dir):
    for step in plan:
        if step[1] == "dump":
            with open(os.path.join(ref_dir, "frame-%d.rgba" % step[0]), "rb") as f:
                compare(fail, work, "%s, frame %d" % (name, step[0]), frame(page, step[0]), f.read())


def page_file(page, path):
    """The bytes of a file in the page's file system, or None."""
    text = page.evaluate("Module.FS.analyzePath(%s).exists && "
                         "btoa(String.fromCharCode.apply(null, Module.FS.readFile(%s)))"
                         % (json.dumps(path), json.dumps(path)))
    return base64.b64decode(text) if text else None


def blank_page(browser, base):
    """A page of the game's origin that is not the game, to reach its storage."""
    page = browser.new_page(WIDTH, HEIGHT + BAR)
    page.goto(base + "/levels/no-page")
    wait_for(page, "true", 30)
    return page


def store_do(browser, base, script):
    """Runs script (a function of an open IndexedDB database, returning a
    promise) on the game's store from a blank page of its origin; "deleted"
    instead deletes the store. Its value."""
    page = blank_page(browser, base)
    if script == "deleted":
        value = page.evaluate("new Promise(done => { const r = indexedDB.deleteDatabase(%s);"
                              " r.onsuccess = () => done('deleted'); r.onerror = r.onblocked = e => done(String(e.type)); })"
                              % json.dumps(STORE))
    else:
        value = page.evaluate("new Promise(done => { const r = indexedDB.open(%s, 21);"
                              " r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA');"
                              " r.onerror = () => done('cannot open');"
                              " r.onsuccess = () => Promise.resolve((%s)(r.result)).then(v => { r.result.close(); done(v); }); })"
                              % (json.dumps(STORE), script))
    page.close()
    return value


def title_page(browser, base, fail, work, name, ref_dir, before=None):
    """The page with no address options: the campaign's title, frame for
    frame the desktop's in ref_dir. The page, still open."""
    page = browser.new_page(WIDTH, HEIGHT + BAR)
    if before:
        page.before_load(before)
    page.before_load(HOOK % {"plan": json.dumps(TITLE_PLAN), "keys": json.dumps(KEYS)})
    page.goto(base + "/")
    if fail.check(bool(wait_for(page, "__web.done", 60)), "%s: the page shows the campaign's title" % name):
        compare_frames(fail, work, page, name, TITLE_PLAN, ref_dir)
    return page


def campaign_scenario(browser, base, fail, work, webref):
    """With no level in the address the page plays the campaign, as the
    installed game starts; its records live in the browser's storage from
    one visit to the next, and a store or a records file that cannot be
    read gives a fresh start."""
    fresh = desktop_campaign(fail, work, webref, "title-fresh", TITLE_PLAN)
    if not fresh:
        return
    one_level = os.path.join(work, "desktop", "frame-1.rgba")  # play_scenario's
    if os.path.exists(one_level):
        with open(os.path.join(fresh, "frame-1.rgba"), "rb") as f, open(one_level, "rb") as g:
            fail.check(f.read() != g.read(), "the campaign's first frame is not the one level's")

    # The first level finished as its proof replay plays it: A on the title
    # chooses Continue, and the level's first update sees the step after
    # the frame of tick 11.
    inputs = replay_inputs(os.path.join(ROOT, "res", "levels", "01-first-steps.replay"))
    end = 11 + len(inputs)
    run_plan = [(1, "dump"), (10, "down", "Space"), (11, "up", "Space")] + replay_plan(inputs, 11) + \
        [(end + 30, "dump")]
    user = os.path.join(work, "user")
    os.makedirs(user, exist_ok=True)
    played = desktop_campaign(fail, work, webref, "first-level", run_plan, user)
    kept = played and desktop_campaign(fail, work, webref, "title-kept", TITLE_PLAN, user)
    if not kept:
        return
    with open(os.path.join(user, "records.json"), "rb") as f:
        desktop_records = f.read()
    fail.check(b'"finished":\ttrue' in desktop_records, "the desktop finished the first level by its proof")

    store_do(browser, base, "deleted")
    page = title_page(browser, base, fail, work, "campaign, first visit", fresh)
    fail.check(not page.problems, "campaign: no error on the console" +
               "".join("\n     " + p for p in page.problems))
    page.close()

    page = open_page(browser, base + "/", run_plan)
    if fail.check(bool(wait_for(page, "__web.done", 120)), "the page plays the first level to its end by its proof"):
        compare_frames(fail, work, page, "campaign, the level's card", run_plan, played)
        fail.check(bool(wait_for(page, "prolloStore.synced > 0", 10)), "the records reach the browser's storage")
    page.close()

    page = title_page(browser, base, fail, work, "campaign, visited again", kept)
    with open(os.path.join(fresh, "frame-1.rgba"), "rb") as f, open(os.path.join(kept, "frame-1.rgba"), "rb") as g:
        fail.check(f.read() != g.read(), "the title with a finished level is not a first visit's")
    got = page_file(page, STORE + "/records.json")
    fail.check(got == desktop_records, "the records the page kept are the desktop's, byte for byte")
    # The level's best run, kept beside the records when the game keeps one.
    runs = os.path.join(user, "replays")
    for name in sorted(os.listdir(runs)) if os.path.isdir(runs) else []:
        with open(os.path.join(runs, name), "rb") as f:
            fail.check(page_file(page, STORE + "/replays/" + name) == f.read(),
                       "the best run the page kept (%s) is the desktop's, byte for byte" % name)
    fail.check(not page.problems, "campaign with records: no error on the console" +
               "".join("\n     " + p for p in page.problems))

    # A records file that is not one: kept aside, and the title is a first visit's.
    page.evaluate("Module.FS.writeFile(%s, 'not records'); Module.stored(); true" % json.dumps(STORE + "/records.json"))
    wait_for(page, "prolloStore.synced > 0 && !prolloStore.busy", 10)
    page.close()
    page = title_page(browser, base, fail, work, "campaign, corrupt records", fresh)
    logged = "\n".join(text for _, text in page.console)
    fail.check("kept as " + STORE + "/records.json.corrupt" in logged, "a corrupt records file is kept aside")
    fail.check(bool(wait_for(page, "prolloStore.synced > 0 && !prolloStore.busy", 10)),
               "the move is copied to the browser's storage")
    page.close()
    names = store_do(browser, base, "db => new Promise(done => { const r = db.transaction('FILE_DATA')"
                                    ".objectStore('FILE_DATA').getAllKeys(); r.onsuccess = () => done(r.result); })")
    fail.check(isinstance(names, list) and STORE + "/records.json.corrupt" in names
               and STORE + "/records.json" not in names,
               "the store holds the corrupt file aside and no records (%s)" % names)

    # A store the page cannot read (an entry that is no file) is dropped.
    store_do(browser, base, "db => new Promise(done => { const t = db.transaction('FILE_DATA', 'readwrite');"
                            " t.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 0}, %s);"
                            " t.oncomplete = () => done(true); })" % json.dumps(STORE + "/records.json"))
    page = title_page(browser, base, fail, work, "campaign, unreadable store", fresh)
    logged = "\n".join(text for _, text in page.console)
    fail.check("could not be read and starts afresh" in logged, "an unreadable store is said and dropped")
    fail.check(not page.problems, "unreadable store: no error on the console" +
               "".join("\n     " + p for p in page.problems))
    page.close()

    # No storage at all (as some private windows have): the game plays on.
    page = title_page(browser, base, fail, work, "campaign, no storage", fresh,
                      before="for (const name of ['indexedDB', 'webkitIndexedDB'])"
                             " Object.defineProperty(window, name, {get: () => undefined, configurable: true});")
    logged = "\n".join(text for _, text in page.console)
    fail.check("is not there" in logged, "a page without the browser's storage says nothing is kept")
    fail.check(not page.problems, "no storage: no error on the console" +
               "".join("\n     " + p for p in page.problems))
    page.close()


def failing_starts(browser, base, fail):
    cases = [
        ("?map=levels/broken.tmj", "cannot load the level levels/broken.tmj"),
        ("?map=levels/nolayer.tmj", "cannot load the level levels/nolayer.tmj"),
        ("?map=levels/missing.tmj", "cannot load the level levels/missing.tmj"),
        ("?scale=99", "invalid scale '99'"),
        (ONE_LEVEL[1:] + "&replay=levels/missing.replay", "levels/missing.replay"),
        # The page plays the campaign unless the address names a level.
        ("?replay=levels/missing.replay", "name it with --map"),
    ]
    for query, expected in cases:
        page = open_page(browser, base + "/" + query, [])
        text = wait_for(page, "document.getElementById('message').classList.contains('failed') && "
                              "document.getElementById('message').textContent", 30)
        fail.check(bool(text) and expected in text,
                   "%s: the page says why it cannot start (%r)" % (query, (text or "").splitlines()[-1:]))
        if query.startswith("?map") and "replay" not in query:
            lines = (text or "").splitlines()
            fail.check(len(lines) >= 2, "%s: the reason comes with the level's name" % query)
        page.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--webref", required=True)
    ap.add_argument("--prollo", help="the desktop game, to play the page's replay back")
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--keep", help="leave the frames and the browser's log in this folder")
    opts = ap.parse_args()
    if not os.path.isfile(os.path.join(opts.page, "index.html")):
        print("webtest: no page in %s (build it with script/web)" % opts.page)
        return 2

    work = opts.keep or tempfile.mkdtemp(prefix="prollo-webtest-")
    os.makedirs(work, exist_ok=True)
    levels = os.path.join(work, "levels")
    os.makedirs(levels, exist_ok=True)
    for name, text in BAD_LEVELS.items():
        with open(os.path.join(levels, name), "wb") as f:
            f.write(text)
    server = serve(os.path.abspath(opts.page), levels)
    base = "http://127.0.0.1:%d" % server.server_address[1]
    profile = os.path.join(work, "profile")
    os.makedirs(profile, exist_ok=True)
    browser = cdp.Browser(opts.chromium, profile)
    fail = Failures()
    try:
        play_scenario(browser, base, fail, work, opts.webref, PLAN, "keyboard")
        play_scenario(browser, base, fail, work, opts.webref, PAD_PLAN, "controller")
        level_scenario(browser, base, fail, work, opts.webref, levels)
        resize_scenario(browser, base, fail, work, opts.webref)
        campaign_scenario(browser, base, fail, work, opts.webref)
        menu_scenario(browser, base, fail)
        sound_scenario(browser, base, fail)
        won_scenario(browser, base, fail, levels, opts.prollo)
        failing_starts(browser, base, fail)
    except cdp.ProtocolError as e:
        fail.check(False, "the browser: %s" % e)
    finally:
        browser.close()
        server.shutdown()
        if fail.items:
            print("webtest: the browser's log and the differing frames are in " + work
                  if opts.keep else "webtest: run with --keep DIR to look at the frames")
        if not opts.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("webtest: %s" % ("%d check(s) failed" % len(fail.items) if fail.items else "all checks passed"))
    return 1 if fail.items else 0


if __name__ == "__main__":
    sys.exit(main())
