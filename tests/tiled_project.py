#!/usr/bin/env python3
"""The Tiled project a level designer opens: what Tiled 1.8 reads of it, and
what its commands do.

  tiled_project.py project SOURCE_DIR BIN_DIR [--quick]
      prollo.tiled-project in the repository and the one beside the built
      game (BIN_DIR, laid out as an install is) hold what Tiled 1.8 reads,
      with the keys and types it expects; the two differ only in the
      programs they run; the command lines, expanded as Tiled expands them,
      run: "Check this level" passes the shipped level, "Play this level"
      starts the game on it. With --quick both run on a four-row level
      left in one shot instead, which levelcheck passes at once.
  tiled_project.py tiled SOURCE_DIR LEVELCHECK
      Tiled itself (headless) reads res/tset.tsx and writes it back byte for
      byte, with each tile's type, and exports the starter map through it
      into files the game loads with the same cells. Exit status 77 when
      Tiled is not installed.
  tiled_project.py help SOURCE_DIR LEVELCHECK
      levelcheck --help and resgen.py --help answer on stdout with exit 0; a
      bad command line still gets the usage on stderr and a failing status.
"""

import base64
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


# --- what Tiled 1.8 reads -------------------------------------------------------

# The members of a project file Tiled 1.8 reads, with their JSON types. It
# reads a command's members by these names and ignores any other: a member
# misspelt is a setting silently lost, and a missing "enabled" is false, a
# command greyed out.
PROJECT_KEYS = {"automappingRulesFile": str, "commands": list, "extensionsPath": str,
                "folders": list, "objectTypesFile": str, "propertyTypes": list}
COMMAND_KEYS = {"arguments": str, "command": str, "enabled": bool, "name": str,
                "saveBeforeExecute": bool, "shortcut": str, "showOutput": bool,
                "workingDirectory": str}
# A key sequence in Qt's portable text form, as the command dialog saves it.
SHORTCUT = re.compile(r"^((Ctrl|Shift|Alt|Meta)\+)*(F([1-9]|[12][0-9]|3[0-5])|[A-Z0-9])$")
COMMANDS = {"Play this level": "F5", "Check this level": None}


def read_project(path):
    """The project's commands by name, after checking the file is what Tiled
    1.8 reads."""
    where = os.path.dirname(path)
    try:
        project = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError) as e:
        check(False, f"{path}: not readable JSON: {e}")
        return {}
    if not check(isinstance(project, dict), f"{path}: not a JSON object"):
        return {}
    for key, value in project.items():
        check(key in PROJECT_KEYS, f"{path}: '{key}' is not a member Tiled 1.8 reads")
        check(key not in PROJECT_KEYS or isinstance(value, PROJECT_KEYS[key]),
              f"{path}: '{key}' is not a {PROJECT_KEYS.get(key, object).__name__}")
    folders = project.get("folders", [])
    check(folders, f"{path}: no folders: Tiled's Project view would be empty")
    for folder in folders:
        check(isinstance(folder, str) and os.path.isdir(os.path.join(where, folder)),
              f"{path}: folder {folder!r} does not exist beside the project")
    shown = [os.path.join(where, f, name) for f in folders if isinstance(f, str)
             for name in ("tset.tsx", "starter.tmj")]
    for name in ("tset.tsx", "starter.tmj"):
        check(any(p.endswith(name) and os.path.isfile(p) for p in shown),
              f"{path}: {name} is in none of the project's folders")
    commands = {}
    for command in project.get("commands", []):
        if not check(isinstance(command, dict), f"{path}: a command that is not an object"):
            continue
        name = command.get("name")
        for key, kind in COMMAND_KEYS.items():
            check(isinstance(command.get(key), kind),
                  f"{path}: command {name!r}: '{key}' is missing or not a {kind.__name__}")
        for key in command:
            check(key in COMMAND_KEYS, f"{path}: command {name!r}: '{key}' is not read by Tiled 1.8")
        check(command.get("enabled") is True, f"{path}: command {name!r} is disabled")
        check(command.get("saveBeforeExecute") is True,
              f"{path}: command {name!r} runs on the map as last saved, not as shown")
        check(command.get("showOutput") is True, f"{path}: command {name!r} hides its output")
        check(SHORTCUT.match(str(command.get("shortcut", ""))),
              f"{path}: command {name!r}: shortcut {command.get('shortcut')!r} is not a key sequence")
        check(name not in commands, f"{path}: two commands named {name!r}")
        commands[name] = command
    check(set(commands) == set(COMMANDS), f"{path}: commands {sorted(commands)}, want {sorted(COMMANDS)}")
    keys = [c.get("shortcut") for c in commands.values()]
    check(len(set(keys)) == len(keys), f"{path}: two commands share a shortcut: {keys}")
    for name, key in COMMANDS.items():
        check(key is None or commands.get(name, {}).get("shortcut") == key,
              f"{path}: {name!r} is not on {key}")
    return commands


def expand(text, project, mapfile, quote=True):
    """Tiled's variable expansion: the values quoted in the command line,
    bare in the working directory."""
    q = (lambda v: f'"{v}"') if quote else (lambda v: v)
    for name, value in (("%mapfile", mapfile), ("%mappath", os.path.dirname(mapfile)),
                        ("%projectpath", os.path.dirname(os.path.abspath(project)))):
        text = text.replace(name, q(value))
    return text


def split_command(line):
    """Qt's QProcess::splitCommand, which Tiled starts a command line with:
    double quotes group (and join what touches them), three in a row are a
    quote character."""
    args, word, quotes, inside, any_quote = [], "", 0, False, False
    for c in line:
        if c == '"':
            quotes += 1
            any_quote = True
            if quotes == 3:
                quotes = 0
                word += c
            continue
        if quotes:
            if quotes == 1:
                inside = not inside
            quotes = 0
        if not inside and c.isspace():
            if word:
                args.append(word)
            word = ""
        else:
            word += c
    if word:
        args.append(word)
    return args


def command_line(project, command, mapfile):
    line = f"{command.get('command', '')} {command.get('arguments', '')}"
    return (split_command(expand(line, project, mapfile)),
            expand(str(command.get("workingDirectory", "")), project, mapfile, quote=False))


def runnable(argv, what):
    return check(argv and os.path.isfile(argv[0]) and os.access(argv[0], os.X_OK),
                 f"{what}: {argv[:1]} is not an executable program")


# A level left through the top in one shot straight up.
QUICK_ROWS = ["#..............#", "#..............#", "#....S.........#", "################"]


def quick_level(path):
    cells = [{"#": 1, "S": 31}.get(c, 0) for row in QUICK_ROWS for c in row]
    layer = {"type": "tilelayer", "name": "level", "width": 16, "height": len(QUICK_ROWS),
             "encoding": "base64",
             "data": base64.b64encode(struct.pack(f"<{len(cells)}I", *cells)).decode("ascii")}
    with open(path, "w") as f:
        json.dump({"width": 16, "height": len(QUICK_ROWS), "infinite": False, "layers": [layer],
                   "tilesets": [{"firstgid": 1, "source": "tset.tsx"}]}, f)


def project_mode(source, bin_dir, quick=False):
    repo_file = os.path.join(source, "prollo.tiled-project")
    built_file = os.path.join(bin_dir, "prollo.tiled-project")
    repo, built = read_project(repo_file), read_project(built_file)
    # A path with a space, as a designer's home folder may have: the command
    # line must keep it one argument.
    work = tempfile.mkdtemp(prefix="tiled project ")
    try:
        level = os.path.join(work, "my level.tmj")
        if quick:
            quick_level(level)
        else:
            shutil.copy(os.path.join(bin_dir, "res", "map.tmj"), level)

        for name in repo:
            argv, cwd = command_line(repo_file, repo[name], level)
            runnable(argv, f"repository {name!r}")
            check(argv[0].startswith(os.path.join(source, "script") + os.sep),
                  f"repository {name!r} runs {argv[0]}, not a script/ of the repository")
            check(argv[1:].count(level) == 1, f"repository {name!r}: the map is not one argument: {argv}")
            check(cwd == work, f"repository {name!r} runs in {cwd!r}, not the map's folder")
            if name in built:
                same = dict(built[name], command=repo[name]["command"])
                check(same == repo[name], f"{name!r}: the built project differs from the repository's "
                                          f"in more than the program: {built[name]} / {repo[name]}")

        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software",
                   SDL_AUDIODRIVER="dummy")
        if "Check this level" in built:
            argv, cwd = command_line(built_file, built["Check this level"], level)
            if runnable(argv, "built 'Check this level'"):
                run = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True, timeout=500)
                check(run.returncode == 0 and run.stdout,
                      f"'Check this level' on {os.path.basename(level)}: exit {run.returncode}, "
                      f"{(run.stdout + run.stderr)[-400:]!r}")
        if "Play this level" in built:
            argv, cwd = command_line(built_file, built["Play this level"], level)
            if runnable(argv, "built 'Play this level'"):
                # The game plays until told to stop: give it a few seconds,
                # then Ctrl-C, which ends a game as closing its window does.
                game = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                try:
                    out, err = game.communicate(timeout=3)
                    check(False, f"'Play this level' ended by itself: exit {game.returncode}, {err[-400:]!r}")
                except subprocess.TimeoutExpired:
                    game.send_signal(signal.SIGINT)
                    out, err = game.communicate(timeout=30)
                    check(game.returncode == 0 and re.search(r"^played .* of [0-9]+, not won$", out, re.M),
                          f"'Play this level' after Ctrl-C: exit {game.returncode}, {out!r}, {err[-400:]!r}")
    finally:
        shutil.rmtree(work)


# --- what Tiled does with the tile set and the starter map -------------------------

KINDS = {"solid", "decoration", "animated", "spawn", "unused"}


def tiled(args, work):
    """Runs Tiled headless, its settings kept out of the user's home."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=work, XDG_RUNTIME_DIR=work,
               XDG_CONFIG_HOME=work)
    return subprocess.run(["tiled"] + args, env=env, capture_output=True, text=True, timeout=60)


def tiled_mode(source, levelcheck):
    if not shutil.which("tiled"):
        print("tiled is not installed: nothing to check")
        return 77
    res = os.path.join(source, "res")
    work = tempfile.mkdtemp(prefix="tiled-")
    os.chmod(work, 0o700)
    try:
        for name in ("tset.tsx", "tset.bmp", "starter.tmj"):
            shutil.copy(os.path.join(res, name), work)
        tsx = os.path.join(work, "tset.tsx")

        # Saved again by Tiled, the tile set is the same file: nothing in it
        # is a setting Tiled drops or rewrites.
        tiled(["--export-tileset", "tsx", tsx, os.path.join(work, "again.tsx")], work)
        again = os.path.join(work, "again.tsx")
        check(os.path.isfile(again) and open(again, "rb").read() == open(tsx, "rb").read(),
              "Tiled does not write tset.tsx back as it was")

        # What Tiled makes of each tile, in its own JSON.
        tiled(["--export-tileset", "json", tsx, os.path.join(work, "tset.tsj")], work)
        try:
            tiles = {t["id"]: t for t in json.load(open(os.path.join(work, "tset.tsj")))["tiles"]}
        except (OSError, ValueError, KeyError) as e:
            check(False, f"Tiled exported no tiles of tset.tsx: {e}")
            tiles = {}
        sheet = ET.parse(tsx).getroot()
        check(sheet.get("tilecount") == "40" and sheet.find("image").get("source") == "tset.bmp",
              "tset.tsx is not the 40 tiles of tset.bmp")
        check(sorted(tiles) == list(range(40)), f"Tiled read tiles {sorted(tiles)} of tset.tsx, want 0 to 39")
        for n, tile in tiles.items():
            props = {p["name"]: p["value"] for p in tile.get("properties", [])}
            check(tile.get("type") in KINDS, f"tile {n}: Tiled reads the type {tile.get('type')!r}")
            check(props.get("cell") == n + 1, f"tile {n}: paints cell {props.get('cell')}, not {n + 1}")
            # The game: value 1 is the only solid, 31 the spawn, 2 to 29 are
            # drawn and passable, the rest neither drawn nor solid.
            want = ("solid" if n == 0 else "spawn" if n == 30 else "decoration" if n in (10, 20)
                    else "animated" if n + 1 <= 29 else "unused")
            check(tile.get("type") == want, f"tile {n}: type {tile.get('type')!r}, the game makes it {want!r}")
            check(props.get("solid") is (n == 0), f"tile {n}: solid is {props.get('solid')!r}")
            frames = [f["tileid"] for f in tile.get("animation", [])]
            check(frames == (list(range(n, n + 10)) if n + 1 <= 29 else []),
                  f"tile {n}: Tiled animates it through {frames}")

        # The starter map through the tile set file, as Tiled saves it and
        # as Tiled exports it with the set embedded: the game loads both,
        # with nothing to lint, and the same cells as the shipped starter.
        starter = os.path.join(work, "starter.tmj")
        for extra, name in (([], "saved.tmj"), (["--embed-tilesets"], "embedded.tmj")):
            out = os.path.join(work, name)
            tiled(extra + ["--export-map", "json", starter, out], work)
            if not check(os.path.isfile(out), f"Tiled wrote no {name}"):
                continue
            ts = json.load(open(out))["tilesets"][0]
            check(os.path.basename(ts.get("source", ts.get("image", ""))) in ("tset.tsx", "tset.bmp"),
                  f"{name}: the first tile set is {ts}")
            lint = subprocess.run([levelcheck, "--lint", out], capture_output=True, text=True)
            check(lint.returncode == 0 and "lint: nothing found" in lint.stdout,
                  f"{name}: levelcheck --lint exit {lint.returncode}: {lint.stdout}{lint.stderr}")
            same = subprocess.run([levelcheck, "--same-cells", os.path.join(res, "starter.tmj"), out],
                                  capture_output=True, text=True)
            check(same.returncode == 0, f"{name}: not the starter's cells: {same.stdout}{same.stderr}")
    finally:
        shutil.rmtree(work)
    return 0


# --- help ----------------------------------------------------------------------------

def help_mode(source, levelcheck):
    resgen = [sys.executable, os.path.join(source, "tools", "resgen", "resgen.py")]
    for what, argv, bad_status in (("levelcheck", [levelcheck], 64), ("resgen.py", resgen, 2)):
        for flag in ("--help", "-h"):
            run = subprocess.run(argv + [flag], capture_output=True, text=True)
            check(run.returncode == 0 and run.stdout.strip() and not run.stderr,
                  f"{what} {flag}: exit {run.returncode}, {len(run.stdout)} bytes on stdout, "
                  f"stderr {run.stderr!r}")
        run = subprocess.run(argv + ["--no-such-option"], capture_output=True, text=True)
        check(run.returncode == bad_status and run.stderr.strip() and not run.stdout,
              f"{what} with a bad option: exit {run.returncode}, stdout {run.stdout!r}")
    run = subprocess.run(resgen + ["--help"], capture_output=True, text=True)
    check("--out DIR" in run.stdout, "resgen.py --help does not name --out DIR")
    return 0


def main(argv):
    sys.dont_write_bytecode = True  # the work tree stays clean
    if len(argv) in (4, 5) and argv[1] == "project" and argv[4:] in ([], ["--quick"]):
        project_mode(argv[2], argv[3], quick=argv[4:] == ["--quick"])
        status = 0
    elif len(argv) == 4 and argv[1] == "tiled":
        status = tiled_mode(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "help":
        status = help_mode(argv[2], argv[3])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if status == 77 or not failures:
        print("ok" if status == 0 else "skipped")
        return status
    print(f"{len(failures)} failures")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
