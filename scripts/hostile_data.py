#!/usr/bin/env python3
"""Whole-program runs of the staged game, each with one damaged or hostile file.

Every run starts from a fresh home and data folder (and, for install files,
a fresh install tree of hard links to the staged one), damages one file by a
seeded mutation, runs the game headless on a scripted replay that makes it
read that file, and sorts the run into one of:

  crash     the program died of a signal, left a sanitizer report on stderr,
            or ended with a non-zero exit status
  hang      it was still running at the wall-clock limit (--timeout)
  named     the file was refused and vision.log has a line naming it
  silent    the file was refused (the game went on as if it were missing or
            held the defaults) and vision.log names it nowhere
  accepted  the game read the file and went on with what it held
  unreached the replay never came to the point where the file is read, so
            nothing can be said about it (counted, never a failure)

How each kind of file is read and how "refused" is seen from the outside:

  options    <data>/options.dat, read at start-up, written back at shutdown.
             The seed is the file a first run writes, with three values set
             apart from their defaults (music and effect volume, joystick
             sensitivity). Refused: none of the three comes back in the file
             written at shutdown. Menu only, a few frames.
  controls   <data>/controls.map, read at start-up, written back at shutdown.
             The seed is the file a first run writes with one binding's
             upper limit changed. Refused: the written file lacks that limit.
  savegame   <data>/slots/ace.savegame, a campaign of three lives whose
             first mission is open. The replay opens the Load page, loads the
             first row, picks the country and accepts the briefing. Refused:
             no mission starts (the state file has no "start" line).
  highscore  <data>/highscore.dat, a table of three players, beside a
             campaign on its last life in a mission of three seconds (an
             install copy of the mission). The replay loads the campaign and
             loses it, and the game over enters the score. Refused: a copy
             was kept aside (highscore.dat.<something>) or none of the three
             players is left in the table. Unreached when the mission never
             ended.
  terrain    gfx/terrain/demo.PCTerrain in the install tree, the replay
             enters the first mission. Refused: no "start" line.
  mission    campaign/demo_start.xml in the install tree, same replay.
             Refused: no "start" line.
  unplugged  <data>/controls.map written by a run with a game pad, read by
             a run without it. The file is not damaged: the pad is missing.
             Refused: the file written at shutdown lacks the pad's bindings
             (a lost binding; named or not, a failing run).
  script     one entity script of the first mission (scripts/*.script in the
             install tree), same replay. Refused: the mission started but the
             script's build left no compiled copy in <data>/cache/, or no
             mission started.
  screen     a menu screen file (gfx/screens/menu/screen.xml or
             briefing.xml), the replay enters the first mission. Refused: no
             "start" line, or start-up ended with the error box of a main menu
             that cannot load (exit status 255, not a crash).
  sprite     a sprite definition (.def) of the menu: the country's lit
             picture or the widgets' sheet; the replay enters the first
             mission. Refused: the damaged file breaks the format's rules
             (name length, frame table within the file), checked here.
  font       the menu's font definition (gfx/fonts/default.def); the menu
             only. Refused: shorter than its 3660-byte glyph table.
  texture    a picture the menu draws (the font's or the widgets' PNG); the
             menu only. Refused: empty, or a PNG whose header or image data
             does not decode (checked here with zlib; a file that is no
             longer a PNG at all may still be another kind of picture, so
             nothing is said about it unless the game names it).
  sound      the menu's music or its pointer sound (WAV); the menu only.
             Refused: Python's wave module reads no frame from it.
  movie      the second intro movie; the replay skips the first with a key.
             Refused: ffprobe decodes no video frame from it.
  entries    <data>/slots/ace.savegame whole, but one entry damaged so that
             no mission can start from it (a file that is not a mission, a
             mission that is not there, a country not on the map, flags of
             255, a free entry before the used one, a name without its
             terminator); the savegame replay. Refused: no "start" line.

The mutations (picked by the seed of the run): bit flips, truncation, an
empty file, a huge file, hostile values (nan, inf, 2147483647, -2147483648,
1e30, values outside an option's range, huge texts) put over numbers,
deeply nested XML for the XML kinds, for missions names of music, sky
pictures and the helicopter that climb out of their folders, and for
scripts endless loops, deep recursion and large allocations.

Failing runs (crash, hang, silent) keep their damaged file, stderr,
vision.log, state file and replay under --out/<kind>-<run>/, with a
command line that runs the case again. A run with the same --seed damages
the same files the same way.

  scripts/hostile_data.py --runs 500 --jobs 4 --seed 1 --build build/debug
  scripts/hostile_data.py --kinds options,controls --runs 50
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

UBSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sanitizers",
                                  "ubsan.supp")
KINDS = ["options", "controls", "savegame", "highscore", "terrain", "mission", "script", "screen", "sprite", "font",
         "texture", "sound", "movie", "entries", "unplugged"]
SCREEN_FILES = ["gfx/screens/menu/screen.xml", "gfx/screens/menu/briefing.xml"]
SPRITE_FILES = ["gfx/screens/menu/countries/Demoland_over.def", "gfx/screens/menu/widgets.def"]
TEXTURE_FILES = ["gfx/fonts/default.png", "gfx/screens/menu/widgets.png"]
SOUND_FILES = ["sfx/music/menu.wav", "sfx/effects/menu/mouseover.wav"]
MAIN_MENU_FAILED = "Unable to load the main menu"
DATA_SUBDIR = os.path.join("Tumblewick", "KAVEN")
CAMPAIGN_SIZE = 66352
SCRIPTS = ["enemyRebel", "friendlySwat", "friendlyGuard", "FriendlyShip", "friendlyForce", "hostage", "car", "Dolphin"]
OPTION_MARKERS = {"MediaMusicVolume": "0.250000", "MediaEffectVolume": "0.500000",
                  "ControlJoystickSensitivity": "2.000000"}
CONTROLS_MARKER = struct.pack("<f", 0.96875)
SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                       r"ERROR: UndefinedBehaviorSanitizer|SUMMARY: \w+Sanitizer")

# ---- replays -----------------------------------------------------------------


def key(frame, name):
    return f"{frame} key {name} 1\n{frame + 1} key {name} 0\n"


def click(frame, x, y):
    # Into the bottom-left corner first, then across to the point; the mouse
    # moves the pointer by 1.5 times its movement on a 1024 x 768 screen.
    return (f"{frame} mouse x -100000\n{frame + 2} mouse y 100000\n{frame + 4} mouse x -100000\n"
            f"{frame + 6} mouse x {round(x / 1.5)}\n{frame + 6} mouse y {round((y - 768) / 1.5)}\n"
            f"{frame + 8} mouse button 0 1\n{frame + 10} mouse button 0 0\n")


INTO_MISSION = "".join(key(f, "DIK_RETURN") for f in (60, 120, 180, 240))
# The intro's first movie ended by a key: the second is opened.
PAST_FIRST_MOVIE = key(30, "DIK_SPACE")
# Load on the main menu, the load page's Load, the country, the briefing.
LOAD_INTO_MISSION = click(60, 512, 358) + key(120, "DIK_RETURN") + click(180, 512, 384) + key(240, "DIK_RETURN")

# ---- seeds -------------------------------------------------------------------


def campaign_file(player, lives, score, entries):
    b = bytearray(CAMPAIGN_SIZE)
    b[0:len(player)] = player.encode()
    b[32:36] = struct.pack("<i", lives)
    b[44:48] = struct.pack("<i", score)
    for i, (name, country, is_open, done) in enumerate(entries):
        at = 48 + 259 * i
        b[at:at + len(name)] = name.encode()
        b[at + 128:at + 128 + len(country)] = country.encode()
        b[at + 256] = is_open
        b[at + 257] = done
    return bytes(b)


def highscore_file(rows):
    b = bytearray(struct.pack("<I", len(rows)))
    for name, date, score, missions in rows:
        rec = bytearray(332)
        rec[0:len(name)] = name.encode()
        rec[260:260 + len(date)] = date.encode()
        rec[324:332] = struct.pack("<II", score, missions)
        b += rec
    return bytes(b)


HIGHSCORE_PLAYERS = [b"ACE", b"BEN", b"CID"]

# ---- mutations ---------------------------------------------------------------

HOSTILE_TEXTS = ["nan", "-nan", "inf", "-inf", "2147483647", "-2147483648", "4294967296", "1e30", "-1e30",
                 "1e999", "0x7fffffff", "-0", "", "A" * 70000, "%s%n%s%n", "../../../../etc/passwd", "\u00ff" * 300,
                 # outside the ranges of the options (volumes are 0 to 1) and no numbers at all
                 "7", "-0.5", "-1e39", "x", "16", "3"]
HOSTILE_WORDS = [0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FC00000, 0x7F800000, 0xFF800000, 0x7149F2CA, 0x00000000]


def bitflips(rng, data):
    if not data:
        return b"\x01", "one byte"
    b = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        i = rng.randrange(len(b))
        b[i] ^= 1 << rng.randrange(8)
    return bytes(b), "bit flips"


def truncate(rng, data):
    return data[:rng.randrange(len(data))] if data else b"", "cut short"


def empty(rng, data):
    return b"", "empty"


def huge(rng, data):
    # 24 MB: repeated content, or the file followed by a long run of bytes.
    if rng.random() < 0.5 and data:
        return (data * (24_000_000 // len(data) + 1))[:24_000_000], "huge (repeated)"
    return data + bytes([rng.randrange(256)]) * 24_000_000, "huge (padded)"


def hostile_binary(rng, data):
    if len(data) < 4:
        return struct.pack("<I", rng.choice(HOSTILE_WORDS)), "hostile word"
    b = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        at = rng.randrange(0, len(b) - 3) & ~3
        b[at:at + 4] = struct.pack("<I", rng.choice(HOSTILE_WORDS))
    return bytes(b), "hostile words"


NUMBER = re.compile(rb"-?\d+(?:\.\d+)?")


def hostile_text(rng, data):
    spots = list(NUMBER.finditer(data))
    if not spots:
        return bitflips(rng, data)
    b = data
    for m in sorted(rng.sample(spots, min(len(spots), rng.randint(1, 3))), key=lambda m: -m.start()):
        b = b[:m.start()] + rng.choice(HOSTILE_TEXTS).encode("latin-1") + b[m.end():]
    return b, "hostile values"


def nested_xml(rng, data):
    depth = rng.choice([1000, 100_000, 1_000_000])
    at = data.find(b">", data.find(b"<") + 1) + 1 if b"<" in data else 0
    if data.startswith(b"<?xml"):
        at = data.find(b">", data.find(b">", 0) + 1) + 1
    return data[:at] + b"<a>" * depth + b"</a>" * depth + data[at:], f"nested {depth} deep"


SCRIPT_PAYLOADS = [
    ("endless loop", "while (true) {}"),
    ("endless loop", "for (int i = 0; i >= 0; i = i * 0) { g_loop_spin(); }"),
    ("large allocation", "string s = \"x\"; for (int i = 0; i < 64; ++i) s += s;"),
    ("large allocation", "array<int> big(2147483647);"),
    ("deep recursion", "g_recurse(0);"),
]
SCRIPT_HELPERS = "void g_loop_spin() {}\nint g_recurse(int n) { return g_recurse(n + 1) + 1; }\n"


def hostile_script(rng, data):
    what, payload = rng.choice(SCRIPT_PAYLOADS)
    text = data.decode("latin-1")
    bodies = [m.end() for m in re.finditer(r"\n(?:void|int|bool|float)\s+\w+\s*\([^)]*\)\s*\{", text)]
    if not bodies:
        return data, "no function body"
    at = rng.choice(bodies)
    return (SCRIPT_HELPERS + text[:at] + payload + text[at:]).encode("latin-1"), what


def huge_script(rng, data):
    line = "float g_pad%d = 1;\n"
    return data + "".join(line % i for i in range(400_000)).encode(), "huge (400,000 globals)"


# Names a mission turns into paths, each put where the demo mission has one.
MISSION_NAMES = [rb"<theme>[^<]*</theme>", rb"<atmo>[^<]*</atmo>", rb"<background>[^<]*</background>",
                 rb"(<layer[^>]*>)[^<]*(</layer>)", rb"<helicopter>[^<]*</helicopter>"]
HOSTILE_NAMES = ["../../../outside/evil", "/../../../outside/evil", "..\\..\\..\\..\\outside\\evil.png",
                 "/tmp/evil", "//tmp/evil", "..", "a;../../../../outside/evil.png", "C:\\evil"]


def hostile_names(rng, data):
    spots = [p for p in MISSION_NAMES if re.search(p, data)]
    if not spots:
        return bitflips(rng, data)
    pattern = rng.choice(spots)
    name = rng.choice(HOSTILE_NAMES).encode("latin-1")
    tag = re.search(rb"<(\w+)", pattern).group(1)
    if pattern.startswith(rb"("):
        return re.sub(pattern, lambda m: m.group(1) + name + m.group(2), data, count=1), "hostile layer name"
    # A function, not a template: the names' backslashes are text, not escapes.
    element = b"<%s>%s</%s>" % (tag, name, tag)
    return re.sub(pattern, lambda m: element, data, count=1), "hostile " + tag.decode() + " name"


def unplug(rng, data):
    return data, "the pad unplugged"


BINARY = [(bitflips, 4), (truncate, 2), (empty, 1), (huge, 1), (hostile_binary, 3)]
MISSION = [(bitflips, 3), (truncate, 2), (empty, 1), (huge, 1), (hostile_text, 3), (nested_xml, 2), (hostile_names, 4)]
UNPLUGGED = [(unplug, 1)]
TEXT = [(bitflips, 3), (truncate, 2), (empty, 1), (huge, 1), (hostile_text, 3), (nested_xml, 2)]
SCRIPT = [(bitflips, 3), (truncate, 2), (empty, 1), (huge_script, 1), (hostile_text, 2), (hostile_script, 4)]


def mutate(rng, table, data):
    mutation = rng.choices([m for m, _ in table], weights=[w for _, w in table])[0]
    return mutation(rng, data)


def entry_damage(name, change):
    """A mutation of a campaign's first entry: the file stays whole."""
    def damage(rng, data):
        b = bytearray(data)
        change(b)
        return bytes(b), name
    return damage


def put_entry_name(b, text):
    b[48:48 + 128] = text.ljust(128, b"\0")[:128]


def move_entry_down(b):
    b[48 + 259:48 + 2 * 259] = b[48:48 + 259]
    b[48:48 + 259] = bytes(259)


ENTRIES = [(entry_damage("not a mission", lambda b: put_entry_name(b, b"demo_start.def")), 1),
           (entry_damage("mission not there", lambda b: put_entry_name(b, b"nowhere.xml")), 1),
           (entry_damage("country not on the map", lambda b: b.__setitem__(slice(48 + 128, 48 + 256),
                                                                          b"Atlantis".ljust(128, b"\0"))), 1),
           (entry_damage("flags 255", lambda b: b.__setitem__(slice(48 + 256, 48 + 259), b"\xff\xff\xff")), 1),
           (entry_damage("free entry first", move_entry_down), 1),
           (entry_damage("name without terminator", lambda b: put_entry_name(b, b"x" * 128)), 1)]

# ---- what the game must refuse, judged here ------------------------------------


def sprite_def_refused(data):
    if len(data) < 4:
        return True
    n = struct.unpack_from("<I", data, 0)[0]
    if n > 259 or len(data) < 8 + n:
        return True
    count = struct.unpack_from("<I", data, 4 + n)[0]
    return count > (len(data) - 8 - n) // 32


def font_def_refused(data):
    return len(data) < 3660


def png_refused(data):
    """True for an empty file or a PNG whose header or image data does not
    decode; None when the file is no longer a PNG at all (other picture
    formats are tried on it, so nothing is said)."""
    import zlib
    if not data:
        return True
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + size
    if not header or len(header) < 13 or not idat:
        return True
    width, height, depth, colour = struct.unpack_from(">IIBB", header, 0)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if not channels or width == 0 or height == 0 or depth not in (1, 2, 4, 8, 16):
        return True
    need = height * (1 + (width * channels * depth + 7) // 8)
    try:
        # The trailing checksum is not checked by the game's decoder.
        got = zlib.decompressobj().decompress(idat[:-4] if len(idat) > 4 else idat, need)
    except zlib.error:
        return True
    return len(got) < need


def wav_refused(data):
    import io
    import wave
    try:
        with wave.open(io.BytesIO(data)) as w:
            return w.getnframes() == 0 or not w.readframes(1)
    except (wave.Error, EOFError, struct.error, ValueError):
        return True


def movie_refused(path):
    try:
        out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-read_intervals",
                              "%+#1", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
                             capture_output=True, timeout=120).stdout.decode("latin-1").strip()
    except (OSError, subprocess.TimeoutExpired):
        return None
    return not (out.split(",")[0].isdigit() and int(out.split(",")[0]) > 0)

# ---- runs --------------------------------------------------------------------


class Kind:
    def __init__(self, name, install_file, data_file, table, replay, frames, wait_for, args=("-nointro",),
                 refused=None):
        self.name, self.install_file, self.data_file = name, install_file, data_file
        self.table, self.replay, self.frames, self.wait_for = table, replay, frames, wait_for
        # The command line, and a judge of the damaged file itself where the
        # run cannot show a refusal from the outside (None: the run's own
        # signs decide).
        self.args, self.refused = list(args), refused


def make_kinds():
    return {
        "options": Kind("options", None, "options.dat", TEXT, "", 20, None),
        "controls": Kind("controls", None, "controls.map", BINARY, "", 20, None),
        "savegame": Kind("savegame", None, "slots/ace.savegame", BINARY, LOAD_INTO_MISSION, 520, "start"),
        "highscore": Kind("highscore", "campaign/demo_start.xml", "highscore.dat", BINARY, LOAD_INTO_MISSION, 700,
                          None),
        "terrain": Kind("terrain", "gfx/terrain/demo.PCTerrain", None, BINARY, INTO_MISSION, 420, "start"),
        "mission": Kind("mission", "campaign/demo_start.xml", None, MISSION, INTO_MISSION, 420, "start"),
        "script": Kind("script", "scripts/*.script", None, SCRIPT, INTO_MISSION, 420, "start"),
        "unplugged": Kind("unplugged", None, "controls.map", UNPLUGGED, "", 20, None),
        "screen": Kind("screen", SCREEN_FILES, None, TEXT, INTO_MISSION, 420, "start"),
        "sprite": Kind("sprite", SPRITE_FILES, None, BINARY, INTO_MISSION, 420, "start", refused=sprite_def_refused),
        "font": Kind("font", ["gfx/fonts/default.def"], None, BINARY, "", 60, None, refused=font_def_refused),
        "texture": Kind("texture", TEXTURE_FILES, None, BINARY, "", 60, None, refused=png_refused),
        "sound": Kind("sound", SOUND_FILES, None, BINARY, "", 60, None, refused=wav_refused),
        "movie": Kind("movie", ["gfx/screens/intro/intro.mpg"], None, BINARY, PAST_FIRST_MOVIE, 90, None, args=(),
                      refused="movie"),
        "entries": Kind("entries", None, "slots/ace.savegame", ENTRIES, LOAD_INTO_MISSION, 520, "start"),
    }


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_install(stage, root, replaced):
    """An install tree under root: bin/ hard-linked (the game finds its
    install folder from its own path), everything else linked, except the
    folders on the way to a replaced file, which are made anew."""
    install = os.path.join(root, "install")
    os.makedirs(os.path.join(install, "bin"))
    for name in os.listdir(os.path.join(stage, "bin")):
        src = os.path.join(stage, "bin", name)
        try:
            os.link(src, os.path.join(install, "bin", name))
        except OSError:
            shutil.copy2(src, os.path.join(install, "bin", name))

    def mirror(rel):
        os.makedirs(os.path.join(install, rel), exist_ok=True)
        for name in os.listdir(os.path.join(stage, rel)):
            sub = os.path.join(rel, name) if rel else name
            if os.path.lexists(os.path.join(install, sub)):
                continue
            on_way = any(r.startswith(sub + "/") for r in replaced)
            if on_way and os.path.isdir(os.path.join(stage, sub)):
                mirror(sub)
            elif sub not in replaced:
                os.symlink(os.path.join(stage, sub), os.path.join(install, sub))

    mirror("")
    for rel, data in replaced.items():
        write(os.path.join(install, rel), data)
    return os.path.join(install, "bin", "velmora")


def run_game(program, root, replay, frames, wait_for, timeout, extra_env=None, args=("-nointro",)):
    """Runs the game headless in root; returns (status, stderr, state, timed_out).
    With wait_for, the run is ended by SIGTERM (the normal shutdown) once the
    state file holds that event."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VELMORA_FRAMES")}
    state = os.path.join(root, "state.txt")
    keys = os.path.join(root, "keys.txt")
    with open(keys, "w") as f:
        f.write(replay)
    env.update({
        "HOME": root, "XDG_DATA_HOME": os.path.join(root, "xdgdata"),
        "XDG_PICTURES_DIR": os.path.join(root, "pictures"), "VELMORA_VIDEO": "null", "VELMORA_AUDIO": "null",
        "USER": "pilot", "VELMORA_FRAME_RATE": "60", "VELMORA_FRAMES": str(frames), "VELMORA_INPUT": keys,
        "VELMORA_MISSION_STATE": state,
        "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1", # The same sanitizer settings as the tests: the one known alignment
        # report of the script engine's strings is suppressed there too.
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:suppressions=" + UBSAN_SUPPRESSIONS,
    })
    env.update(extra_env or {})
    err_path = os.path.join(root, "stderr.txt")
    with open(err_path, "wb") as err:
        child = subprocess.Popen([program, *args], cwd=root, env=env, stdout=subprocess.DEVNULL, stderr=err,
                                 start_new_session=True)
        deadline = time.monotonic() + timeout
        timed_out = False
        asked = False
        while child.poll() is None:
            if time.monotonic() > deadline:
                timed_out = True
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
                break
            if wait_for and not asked and any(line.split(" ", 1)[0] == wait_for
                                              for line in read(state).decode("latin-1").splitlines()):
                child.send_signal(signal.SIGTERM)
                asked = True
            time.sleep(0.1)
    return child.returncode, read(err_path).decode("latin-1", "replace"), read(state).decode("latin-1"), timed_out


def started(state):
    return any(line.startswith("start ") for line in state.splitlines())


PAD = "joystick 2 12 1 Replay Pad\n"


def pad_id(controls):
    """The 128-byte id of the first device entry that is neither the mouse
    nor the keyboard."""
    for entry in range(64):
        at = 64 + entry * 129
        ident = controls[at:at + 128]
        if any(ident) and not ident.startswith(b"SYSMOUSE\0") and not ident.startswith(b"SYSKEYBOARD\0"):
            return bytes(ident)
    return None


def prime(stage, work, timeout):
    """Clean runs: the options.dat and controls.map a first start writes,
    and the controls.map of a first start with a game pad."""
    root = tempfile.mkdtemp(prefix="prime-", dir=work)
    status, err, _, timed_out = run_game(os.path.join(stage, "bin", "velmora"), root, "", 20, None, timeout)
    data = os.path.join(root, "xdgdata", DATA_SUBDIR)
    options, controls = read(os.path.join(data, "options.dat")), read(os.path.join(data, "controls.map"))
    if status != 0 or timed_out or not options or len(controls) != 1360000:
        sys.exit(f"hostile_data: a clean run of the game failed (status {status}):\n{err[-3000:]}")
    pad_root = tempfile.mkdtemp(prefix="prime-pad-", dir=work)
    status, err, _, timed_out = run_game(os.path.join(stage, "bin", "velmora"), pad_root, PAD, 20, None, timeout)
    with_pad = read(os.path.join(pad_root, "xdgdata", DATA_SUBDIR, "controls.map"))
    if status != 0 or timed_out or len(with_pad) != 1360000 or not pad_id(with_pad):
        sys.exit(f"hostile_data: a clean run with a game pad failed (status {status}):\n{err[-3000:]}")
    shutil.rmtree(pad_root, ignore_errors=True)
    for name, value in OPTION_MARKERS.items():
        options, n = re.subn(rb"<%s>[^<]*</%s>" % (name.encode(), name.encode()),
                             b"<%s>%s</%s>" % (name.encode(), value.encode(), name.encode()), options)
        if n != 1:
            sys.exit(f"hostile_data: options.dat holds no {name}")
    # The first binding of the first keyboard slot: its upper limit.
    controls = bytearray(controls)
    for slot in range(8320, len(controls), 384):
        if controls[slot:slot + 11] == b"SYSKEYBOARD" and struct.unpack_from("<i", controls, slot + 128)[0]:
            controls_at = slot + 128 + 12
            controls[controls_at:controls_at + 4] = CONTROLS_MARKER
            break
    else:
        sys.exit("hostile_data: controls.map holds no keyboard binding")
    shutil.rmtree(root, ignore_errors=True)
    return bytes(options), bytes(controls), controls_at, with_pad


class Runner:
    def __init__(self, args):
        self.args = args
        self.stage = os.path.abspath(os.path.join(args.build, "stage"))
        if not os.access(os.path.join(self.stage, "bin", "velmora"), os.X_OK):
            sys.exit(f"hostile_data: no staged game in {self.stage}")
        self.out = os.path.abspath(args.out)
        os.makedirs(self.out, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="velmora-hostile-")
        self.kinds = make_kinds()
        self.lock = threading.Lock()
        self.table = {k: dict.fromkeys(["runs", "crash", "hang", "named", "silent", "accepted", "unreached"], 0)
                      for k in args.kinds}
        mission = read(os.path.join(self.stage, "campaign", "demo_start.xml"))
        self.short_mission, n = re.subn(rb"<mission>\d+:\d+:\d+</mission>", b"<mission>00:00:03</mission>", mission)
        if n == 0:
            sys.exit("hostile_data: the first mission has no time limit to shorten")

    def seed_for(self, kind, rng):
        """The file to damage, where it goes, and the other files of the run."""
        data, install = {}, {}
        if kind == "options":
            return self.options, ("data", "options.dat"), data, install
        if kind == "controls":
            return self.controls, ("data", "controls.map"), data, install
        if kind == "unplugged":
            return self.controls_with_pad, ("data", "controls.map"), data, install
        if kind == "savegame":
            return (campaign_file("ACE", 3, 1500, [("demo_start.xml", "Demoland", 1, 0)]),
                    ("data", "slots/ace.savegame"), data, install)
        if kind == "highscore":
            data["slots/ace.savegame"] = campaign_file("ACE", 1, 1500, [("demo_start.xml", "Demoland", 1, 0)])
            install["campaign/demo_start.xml"] = self.short_mission
            table = highscore_file([("ACE", "01.02.2007", 9000, 3), ("BEN", "02.02.2007", 700, 1),
                                    ("CID", "03.02.2007", 300, 0)])
            return table, ("data", "highscore.dat"), data, install
        if kind == "script":
            name = rng.choice(SCRIPTS)
            rel = "scripts/" + name + ".script"
            return read(os.path.join(self.stage, rel)), ("install", rel), data, install
        if kind == "entries":
            return (campaign_file("ACE", 3, 1500, [("demo_start.xml", "Demoland", 1, 0)]),
                    ("data", "slots/ace.savegame"), data, install)
        rel = self.kinds[kind].install_file
        if isinstance(rel, list):
            rel = rng.choice(rel)
        return read(os.path.join(self.stage, rel)), ("install", rel), data, install

    def judge(self, kind, where, root, status, err, state, timed_out, damaged):
        data = os.path.join(root, "xdgdata", DATA_SUBDIR)
        if timed_out:
            return "hang", "still running at the time limit"
        if SANITIZER.search(err):
            return "crash", "sanitizer report"
        main_menu_failed = kind == "screen" and status == 255 and MAIN_MENU_FAILED in err
        if status != 0 and not main_menu_failed:
            return "crash", f"signal {-status}" if status < 0 else f"exit status {status}"
        judge_file = self.kinds[kind].refused
        if judge_file == "movie":
            path = os.path.join(root, "install", where[1])
            judge_file = lambda _: movie_refused(path)
        if kind == "options":
            written = read(os.path.join(data, "options.dat")).decode("latin-1")
            refused = not any(f"<{k}>{v}</{k}>" in written for k, v in OPTION_MARKERS.items())
        elif kind == "controls":
            written = read(os.path.join(data, "controls.map"))
            refused = written[self.controls_at:self.controls_at + 4] != CONTROLS_MARKER
        elif kind == "unplugged":
            # Every slot entry of the pad comes back, whatever else changed.
            written = read(os.path.join(data, "controls.map"))
            pad = pad_id(self.controls_with_pad)
            count = lambda b: sum(b[at:at + 128] == pad for at in range(8320, len(b), 384))
            if len(written) == 1360000 and count(written) == count(self.controls_with_pad):
                return "accepted", ""
            return "silent", "the pad's bindings were lost"
        elif kind == "highscore":
            if not any(line.startswith("end ") for line in state.splitlines()):
                return "unreached", "the mission never ended"
            aside = [n for n in os.listdir(data) if n.startswith("highscore.dat.")]
            table = read(os.path.join(data, "highscore.dat"))
            refused = bool(aside) or not any(p + b"\0" in table for p in HIGHSCORE_PLAYERS)
        elif kind == "script":
            cached = {n.lower() for n in os.listdir(os.path.join(data, "cache"))} if os.path.isdir(
                os.path.join(data, "cache")) else set()
            refused = not started(state) or os.path.basename(where[1]).lower() not in cached
        elif judge_file:
            refused = judge_file(damaged)
        else:
            refused = main_menu_failed or not started(state)
        log = read(os.path.join(data, "vision.log")).decode("latin-1")
        base = os.path.basename(where[1])
        named = any(base.lower() in line.lower() and "started" not in line and " left" not in line
                    for line in log.splitlines())
        if refused is None:
            # Nothing can be said about the file itself: the game's word.
            return ("named", "") if named else ("accepted", "")
        if not refused:
            return "accepted", ""
        return ("named", "") if named else ("silent", "refused, and vision.log does not name " + base)

    def one(self, kind, number):
        rng = random.Random(f"{self.args.seed}:{kind}:{number}")
        seed, where, data_files, install_files = self.seed_for(kind, rng)
        damaged, how = mutate(rng, self.kinds[kind].table, seed)
        root = tempfile.mkdtemp(prefix=f"{kind}-{number}-", dir=self.work)
        data = os.path.join(root, "xdgdata", DATA_SUBDIR)
        for rel, content in data_files.items():
            write(os.path.join(data, rel), content)
        program = os.path.join(self.stage, "bin", "velmora")
        if where[0] == "data":
            write(os.path.join(data, where[1]), damaged)
        else:
            install_files[where[1]] = damaged
        if install_files:
            program = make_install(self.stage, root, install_files)
        k = self.kinds[kind]
        status, err, state, timed_out = run_game(program, root, k.replay, k.frames, k.wait_for, self.args.timeout,
                                                 args=k.args)
        outcome, why = self.judge(kind, where, root, status, err, state, timed_out, damaged)
        with self.lock:
            self.table[kind]["runs"] += 1
            self.table[kind][outcome] += 1
            if outcome in ("crash", "hang", "silent") or self.args.keep_all:
                self.keep(kind, number, where, how, damaged, root, why)
            if self.args.verbose or outcome in ("crash", "hang"):
                print(f"{kind} #{number}: {outcome} ({how}; {where[1]}) {why}", flush=True)
        shutil.rmtree(root, ignore_errors=True)

    def keep(self, kind, number, where, how, damaged, root, why):
        case = os.path.join(self.out, f"{kind}-{number}")
        shutil.rmtree(case, ignore_errors=True)
        os.makedirs(case)
        write(os.path.join(case, os.path.basename(where[1])), damaged[:64_000_000])
        data = os.path.join(root, "xdgdata", DATA_SUBDIR)
        for name, src in (("stderr.txt", os.path.join(root, "stderr.txt")), ("vision.log", os.path.join(data, "vision.log")),
                          ("state.txt", os.path.join(root, "state.txt")), ("keys.txt", os.path.join(root, "keys.txt"))):
            if os.path.exists(src):
                shutil.copy(src, os.path.join(case, name))
        with open(os.path.join(case, "case.txt"), "w") as f:
            f.write(f"kind: {kind}\nfile: {where[0]} {where[1]}\nmutation: {how}\nwhy: {why}\n"
                    f"again: {sys.argv[0]} --build {self.args.build} --kinds {kind} --seed {self.args.seed} "
                    f"--first {number} --runs 1 --keep-all\n")

    def run(self):
        self.options, self.controls, self.controls_at, self.controls_with_pad = prime(self.stage, self.work,
                                                                                       self.args.timeout)
        cases = []
        for i in range(self.args.runs):
            kind = self.args.kinds[i % len(self.args.kinds)]
            cases.append((kind, self.args.first + i // len(self.args.kinds)))
        started_at = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(self.args.jobs) as pool:
            for future in concurrent.futures.as_completed([pool.submit(self.one, k, n) for k, n in cases]):
                future.result()
        shutil.rmtree(self.work, ignore_errors=True)
        return self.report(time.monotonic() - started_at)

    def report(self, seconds):
        columns = ["runs", "crash", "hang", "named", "silent", "accepted", "unreached"]
        print(f"\n{'kind':<10}" + "".join(f"{c:>10}" for c in columns))
        total = dict.fromkeys(columns, 0)
        for kind, row in self.table.items():
            print(f"{kind:<10}" + "".join(f"{row[c]:>10}" for c in columns))
            for c in columns:
                total[c] += row[c]
        print(f"{'all':<10}" + "".join(f"{total[c]:>10}" for c in columns))
        print(f"\n{total['runs']} runs in {seconds / 60:.1f} minutes; failing cases in {self.out}")
        return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=140, help="runs in all, shared out among the kinds in turn")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--seed", default="1")
    parser.add_argument("--kinds", default=",".join(KINDS), help="comma-separated: " + ",".join(KINDS))
    parser.add_argument("--build", default="build/debug", help="build folder whose stage/ is run")
    parser.add_argument("--out", default="hostile-out", help="folder for the failing cases")
    parser.add_argument("--timeout", type=int, default=300, help="wall-clock seconds per run")
    parser.add_argument("--first", type=int, default=0, help="number of the first run of each kind")
    parser.add_argument("--keep-all", action="store_true", help="keep every case, not only failing ones")
    parser.add_argument("--verbose", action="store_true", help="print every run's outcome")
    args = parser.parse_args()
    args.kinds = [k for k in args.kinds.split(",") if k]
    for k in args.kinds:
        if k not in KINDS:
            parser.error(f"unknown kind {k!r}")
    runner = Runner(args)
    total = runner.run()
    sys.exit(1 if total["crash"] or total["hang"] or total["silent"] else 0)


if __name__ == "__main__":
    main()
