#!/usr/bin/env python3
"""Writes the seed of the controls.map fuzzer (input_controls_map/bindings).

The fuzzer reads an odd first byte as "the build stamp, then these bytes,
then zeros to the full file size", so the seed is that byte, the 64 device
entries and the first slot entries of actions 0 and 1, with bindings for the
fuzzer's three devices.
"""
import os
import struct

DEVICE_ENTRY = 129
SLOT_ENTRY = 384
STAMP = 64
SLOTS_OFFSET = STAMP + 64 * DEVICE_ENTRY


def device_id(text):
    return text.encode("ascii").ljust(128, b"\0")


def slot(device, bindings):
    body = device_id(device)
    for kind, index, low, high in bindings:
        body += struct.pack("<iiff", kind, index, low, high)
    return body.ljust(SLOT_ENTRY, b"\0")


def main():
    devices = [("SYSMOUSE", 0), ("SYSKEYBOARD", 1), ("PAD", 1)]
    body = b""
    for name, enabled in devices:
        body += device_id(name) + bytes([enabled])
    body = body.ljust(SLOTS_OFFSET - STAMP, b"\0")
    action0 = [
        slot("SYSKEYBOARD", [(2, 0xC8, 0.0, 1.0)]),
        slot("PAD", [(1, 1, -2.0, -0.5), (2, 3, 0.5, 1.0)]),
        slot("SYSMOUSE", [(2, 0, 0.0, 1.0), (1, 0, 0.5, 100.0)]),
    ]
    action1 = [
        slot("SYSKEYBOARD", [(2, 0xD0, 0.0, 1.0), (3, 0, 80.0, 100.0)]),
        slot("PAD", [(1, 1, 0.5, 2.0), (3, 0, 0.0, 90.0)]),
    ]
    body += b"".join(action0)
    body = body.ljust(SLOTS_OFFSET - STAMP + 64 * SLOT_ENTRY, b"\0")
    body += b"".join(action1)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "input_controls_map", "bindings"), "wb") as out:
        out.write(b"\x01" + body)


if __name__ == "__main__":
    main()
