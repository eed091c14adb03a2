#!/usr/bin/env python3
"""Writes seeds that follow the game's own files into a scratch folder:

  <out>/gui_screen/         the staged screen files (gfx/screens/**/*.xml
                            of a stage tree) up to 16 KB each, the size
                            libFuzzer then allows inputs to grow to
  <out>/screens_savegame/   campaigns as the game saves them: a new one, one
                            half played, one with every entry used
  <out>/screens_highscore/  tables as the game writes them: empty, one
                            player, a full page of players

scripts/fuzz.sh runs it into its scratch folder before the fuzzers and
hands each folder to its fuzzer beside fuzz/seeds/<name>. Without a stage
tree (the Debug build's, build/debug/stage, unless given) the screen seeds
are left out.

  fuzz/seeds/make_staged_seeds.py <out> [stage]
"""
import os
import struct
import sys

CAMPAIGN_SIZE = 66352
ENTRY_SIZE = 259
MAX_SCREEN_SEED = 16 * 1024


def campaign(player, lives, score, entries):
    """The campaign state: player name (32), lives, three words, score, then
    256 entries of mission file (128), country (128) and three flags."""
    b = bytearray(CAMPAIGN_SIZE)
    b[0:len(player)] = player
    b[32:36] = struct.pack("<i", lives)
    b[44:48] = struct.pack("<i", score)
    for i, (name, country, is_open, done) in enumerate(entries):
        at = 48 + ENTRY_SIZE * i
        b[at:at + len(name)] = name
        b[at + 128:at + 128 + len(country)] = country
        b[at + 256] = is_open
        b[at + 257] = done
    return bytes(b)


def highscores(rows):
    """A count, then records of name (260), date (64), score and missions."""
    out = struct.pack("<I", len(rows))
    for name, date, score, missions in rows:
        out += name.ljust(260, b"\0") + date.ljust(64, b"\0") + struct.pack("<II", score, missions)
    return out


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    stage = sys.argv[2] if len(sys.argv) > 2 else "build/debug/stage"

    demo = [(b"demo_start.xml", b"Demoland", 1, 1), (b"demo_follow.xml", b"Demoland", 1, 1),
            (b"fjord_rescue.xml", b"Nordmark", 1, 0), (b"fjord_escort.xml", b"Nordmark", 0, 0)]
    saves = os.path.join(out, "screens_savegame")
    write(saves, "new", campaign(b"pilot", 3, 0, [(b"demo_start.xml", b"Demoland", 1, 0)]))
    write(saves, "half", campaign(b"ACE", 2, 1500, demo))
    write(saves, "full", campaign(b"X" * 31, 1, 2147483647,
                                  [(b"m%03d.xml" % i, b"Land%d" % (i % 7), i & 1, i & 2) for i in range(256)]))

    tables = os.path.join(out, "screens_highscore")
    write(tables, "empty", highscores([]))
    write(tables, "one", highscores([(b"ACE", b"01.02.2007", 9000, 3)]))
    write(tables, "page", highscores([(b"P%02d" % i, b"%02d.03.2007" % (i + 1), 10000 - 500 * i, i % 4)
                                      for i in range(12)]))

    screens = os.path.join(stage, "gfx", "screens")
    if not os.path.isdir(screens):
        print(f"make_staged_seeds: no stage tree at {stage}: no screen seeds", file=sys.stderr)
        return
    for folder, _, files in os.walk(screens):
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.lower().endswith(".xml") and os.path.getsize(path) <= MAX_SCREEN_SEED:
                with open(path, "rb") as f:
                    flat = os.path.relpath(path, screens).replace(os.sep, "_")
                    write(os.path.join(out, "gui_screen"), flat, f.read())


if __name__ == "__main__":
    main()
