#!/usr/bin/env python3
"""Writes seeds from the game's own files for the fuzzers that read them:
small files of a stage tree (the Debug build's, build/debug/stage, unless
given), copied as they are or cut out of a terrain file, and a few made
here where the game ships none of the kind.

  audio_wave/               the two smallest menu sounds
  audio_mp3/                the smallest menu sound as MP3 (made by lame)
  dinput_replay/            a replay of every kind of line, and a replay of
                            the menus' way into a mission
  engine_chunk/             the head of a terrain file: its version, its
                            configuration and its model list, as chunks
  engine_model/             the smallest placed models and a helicopter's
                            bones and sequences (cut to its first 4 KB of
                            text would not parse: the smallest whole ones)
  entities_model_chunk/     a terrain's model list, with the flag byte the
                            fuzzer reads first (stored vectors)
  entities_object_record/   one placed object of each kind the missions'
                            terrains hold, one entry after another
  entities_parameters/      the parameter texts of those objects, behind
                            the fuzzer's two flag bytes and damage byte
  font_def/                 the game's font definition
  screens_mission/          the campaign's mission files
  sprite_def/               sprite definitions of the screens and the HUD

  fuzz/seeds/make_data_seeds.py [stage]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, file, data):
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, file), "wb") as f:
        f.write(data)


def read(stage, path):
    with open(os.path.join(stage, path), "rb") as f:
        return f.read()


def chunks(data):
    """The top-level chunks of a chunk file: (name, header and payload, payload)."""
    at = 0
    while at + 8 <= len(data):
        ident, length = struct.unpack_from("<Ii", data, at)
        yield ident.to_bytes(4, "big").decode("latin1"), data[at:at + 8 + length], data[at + 8:at + 8 + length]
        at += 8 + length


def object_entries(deco):
    """The placed-object entries of a DECO payload: slot count, then per
    slot its number (-1 unused) and the entry: a word, the class text, a
    word, the parameter text and 28 bytes. (class, parameters, entry) each."""
    (slots,) = struct.unpack_from("<i", deco, 0)
    at = 4
    for _ in range(slots):
        (slot,) = struct.unpack_from("<i", deco, at)
        at += 4
        if slot < 0:
            continue
        start = at
        (n,) = struct.unpack_from("<i", deco, at + 4)
        cls = deco[at + 8:at + 8 + n]
        at += 8 + n + 4
        (n,) = struct.unpack_from("<i", deco, at)
        params = deco[at + 4:at + 4 + n]
        at += 4 + n + 28
        yield cls, params, deco[start:at]


def main():
    stage = sys.argv[1] if len(sys.argv) > 1 else "build/debug/stage"
    if not os.path.isdir(stage):
        sys.exit(f"make_data_seeds: no stage tree at {stage}")

    for path in ("sfx/effects/menu/mouseover.wav", "sfx/effects/menu/mousedown.wav"):
        write("audio_wave", os.path.basename(path), read(stage, path))
    if shutil.which("lame"):
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "menu.mp3")
            subprocess.run(["lame", "--quiet", "-b", "32", os.path.join(stage, "sfx/effects/menu/mouseover.wav"),
                            out], check=True)
            with open(out, "rb") as f:
                write("audio_mp3", "menu.mp3", f.read())

    write("dinput_replay", "every_line",
          b"# every kind of line\n"
          b"joystick 2 10 1 Replay Stick\n"
          b"gamepad 4 12 2 ff Pad\n"
          b"12 key DIK_F10 1\n13 key F10 0\n14 key 0x44 1\n15 key 68 0\n"
          b"30 mouse x 15\n31 mouse z 120\n32 mouse button 0 1\n33 mouse button 0 0\n"
          b"40 joy0 axis x 0\n41 joy1 axis rz 65535\n42 joy1 button 11 1\n43 joy1 pov 1 9000\n"
          b"44 joy1 pov 1 -1\n70 joy0 axis 0 32767\n80 focus 0\n81 focus 1\n")
    write("dinput_replay", "into_a_mission",
          b"60 mouse button 0 1\n61 mouse button 0 0\n120 key DIK_RETURN 1\n121 key DIK_RETURN 0\n"
          b"300 key DIK_LEFT 1\n320 key DIK_LEFT 0\n330 key DIK_SPACE 1\n900 key DIK_SPACE 0\n")

    # One entry of each kind of placed object the missions' terrains hold.
    kinds, params = {}, []
    for name in ("demo", "fjord2"):
        terrain = read(stage, "gfx/terrain/%s.PCTerrain" % name)
        parts = {chunk: (whole, payload) for chunk, whole, payload in chunks(terrain)}
        if name == "demo":
            write("engine_chunk", "terrain_head", parts["VERS"][0] + parts["CONF"][0] + parts["SMOD"][0])
            write("entities_model_chunk", "demo_models", b"\x01" + parts["SMOD"][1])
        for cls, text, entry in object_entries(parts["DECO"][1]):
            kinds.setdefault((cls, text), entry)
            if text and text not in params:
                params.append(text)
    write("entities_object_record", "mission_objects", b"".join(kinds.values()))
    # Flags (a primary target), a damage of 10, then one or two texts.
    for i, text in enumerate(params):
        write("entities_parameters", "params%d" % i, b"\x01\x00\x0a" + text)
    write("entities_parameters", "two_records", b"\x01\x00\x0a" + params[0] + b"\0" + params[-1])

    for path in ("gfx/terrain/models/crate.v3o", "gfx/terrain/models/barrel.v3o",
                 "gfx/terrain/models/collisionbox.v3o"):
        write("engine_model", os.path.basename(path), read(stage, path))

    write("font_def", "default.def", read(stage, "gfx/fonts/default.def"))
    for name in ("demo_start.xml", "fjord_rescue.xml"):
        write("screens_mission", name, read(stage, "campaign/" + name))
    for path in ("gfx/screens/ingame/hud.def", "gfx/screens/load/loadbar.def", "gfx/screens/menu/missionCursor.def",
                 "campaign/fjord_rescue.def"):
        write("sprite_def", os.path.basename(path), read(stage, path))


if __name__ == "__main__":
    main()
