#!/usr/bin/env python3
"""Writes the seeds of the controls.map fuzzer (input_controls_map/).

The fuzzer reads its input as changes to a whole, valid controls.map that
the bindings' own save wrote (see fuzz/fuzz_input_controls_map.cpp): 0
writes bytes at an offset, 1 fills a run with one byte, 2 cuts the file,
255 saves the result again. The seeds:

  bindings   device entries for the fuzzer's three devices, and the first
             slot entries of actions 0 and 1 with bindings on them
  cut        the file cut inside the slot entries of action 1
  stamp      the build stamp blanked (the file is refused whole)
  saved      a slot's device renamed and a binding's range turned round,
             then saved again
"""
import os
import struct

DEVICE_ENTRY = 129
SLOT_ENTRY = 384
STAMP = 64
DEVICES = 64
SLOTS_OFFSET = STAMP + DEVICES * DEVICE_ENTRY


def write(offset, data):
    return bytes([0]) + struct.pack("<I", offset)[:3] + struct.pack("<H", len(data)) + data


def fill(offset, length, value):
    return bytes([1]) + struct.pack("<I", offset)[:3] + struct.pack("<H", length) + bytes([value])


def cut(length):
    return bytes([2]) + struct.pack("<I", length)[:3]


SAVE = bytes([255])


def device_id(text):
    return text.encode("ascii").ljust(128, b"\0")


def slot_offset(action, slot):
    return SLOTS_OFFSET + (action * DEVICES + slot) * SLOT_ENTRY


def slot(device, bindings):
    body = device_id(device)
    for kind, index, low, high in bindings:
        body += struct.pack("<iiff", kind, index, low, high)
    return body.ljust(SLOT_ENTRY, b"\0")


def main():
    devices = b"".join(device_id(name) + bytes([enabled])
                       for name, enabled in [("SYSMOUSE", 0), ("SYSKEYBOARD", 1), ("PAD", 1)])
    action0 = b"".join([
        slot("SYSKEYBOARD", [(2, 0xC8, 0.0, 1.0)]),
        slot("PAD", [(1, 1, -2.0, -0.5), (2, 3, 0.5, 1.0)]),
        slot("SYSMOUSE", [(2, 0, 0.0, 1.0), (1, 0, 0.5, 100.0)]),
    ])
    action1 = b"".join([
        slot("SYSKEYBOARD", [(2, 0xD0, 0.0, 1.0), (3, 0, 80.0, 100.0)]),
        slot("PAD", [(1, 1, 0.5, 2.0), (3, 0, 0.0, 90.0)]),
    ])
    seeds = {
        "bindings": write(STAMP, devices) + write(slot_offset(0, 0), action0) + write(slot_offset(1, 0), action1),
        "cut": write(slot_offset(1, 0), action1) + cut(slot_offset(1, 1) + 200),
        "stamp": fill(0, STAMP, 0),
        "saved": write(slot_offset(0, 0), device_id("PAD")) + write(slot_offset(0, 0) + 128 + 8,
                                                                     struct.pack("<ff", 1.0, -1.0)) + SAVE,
    }
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "input_controls_map")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
