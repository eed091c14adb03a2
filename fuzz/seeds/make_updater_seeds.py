#!/usr/bin/env python3
"""Writes the seeds of the updater's fuzzers.

updater_lists: update lists and settings files (updater.xml) as the Updater
reads them. updater_zip: small packages whose entries come from MS-DOS,
VFAT, Macintosh and Unix hosts, with folders, nested files, an extended
timestamp, stored and deflated data. updater_install: packages for the
install fuzzer's tree (data.txt, bin/velmora, updater): one that installs,
one whose second entry is damaged, one that declares more than it holds,
the same files as a Zip64 archive, one that names a file twice and one that
would replace uninst.xml. updater_zip also holds a Zip64 archive. Both hold
packages whose end record counts fewer entries than the directory holds,
once with the directory's size cut to match, one whose directory starts at
its second record (its first entry's bytes unclaimed), one with a bzip2
entry and one whose entries carry Unix permission bits of 0; updater_zip
also one whose last entry's comment ends as a Zip64 locator would begin.

Run from anywhere; the seeds land beside this script. The output is the same
on every run (fixed dates, no randomness).
"""
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2020, 6, 15, 12, 30, 10)


def entry(name, host=0, external=0x20, extra=b"", compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.create_system = host
    info.external_attr = external
    info.extra = extra
    info.compress_type = compress
    return info


def unix(mode):
    return mode << 16


def ut_block(flags, times):
    data = bytes([flags]) + b"".join(struct.pack("<i", t) for t in times)
    return b"UT" + struct.pack("<H", len(data)) + data


def package(items):
    from io import BytesIO

    out = BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for info, data in items:
            z.writestr(info, data)
    return out.getvalue()


def zip64(items):
    """A Zip64 archive as a writer that always uses Zip64 lays it out: every
    size and offset saturated in the headers and kept in Zip64 extra fields,
    the end record found through its locator."""
    out, central = b"", b""
    for info, data in items:
        name = info.filename.encode()
        if info.compress_type == zipfile.ZIP_DEFLATED:
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed, method = packer.compress(data) + packer.flush(), 8
        else:
            packed, method = data, 0
        crc = zlib.crc32(data)
        y, mo, d, h, mi, sec = info.date_time
        dos = ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (sec // 2)
        offset = len(out)
        local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed)) + info.extra
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 45, 0, method, dos, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(name), len(local_extra)) + name + local_extra + packed
        extra = struct.pack("<HHQQQ", 1, 24, len(data), len(packed), offset)
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, (info.create_system << 8) | 45, 45, 0, method, dos,
                               crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, info.external_attr,
                               0xFFFFFFFF) + name + extra
    directory_at = len(out)
    out += central
    end64_at = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(items), len(items), len(central), directory_at)
    out += struct.pack("<IIQI", 0x07064B50, 0, end64_at, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return out


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def damage(zip_bytes, name):
    """Flips a byte inside the packed data of the named entry."""
    at = zip_bytes.index(name.encode()) + len(name) + 4
    return zip_bytes[:at] + bytes([zip_bytes[at] ^ 0x55]) + zip_bytes[at + 1 :]


def declare_size(zip_bytes, name, size):
    """Puts size in the named entry's central and local records."""
    data = bytearray(zip_bytes)
    for sig, name_at, size_at, length_at in ((b"PK\x01\x02", 46, 24, 28), (b"PK\x03\x04", 30, 22, 26)):
        at = data.find(sig)
        while at >= 0:
            length = struct.unpack_from("<H", data, at + length_at)[0]
            if data[at + name_at : at + name_at + length] == name.encode():
                struct.pack_into("<I", data, at + size_at, size)
            at = data.find(sig, at + 4)
    return bytes(data)


def with_external(zip_bytes, name, external):
    """Puts external as the named entry's external attributes; the writer
    here turns 0 into 0o600."""
    data = bytearray(zip_bytes)
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        length = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46 : at + 46 + length] == name.encode():
            struct.pack_into("<I", data, at + 38, external)
        at = data.find(b"PK\x01\x02", at + 4)
    return bytes(data)


def start_at_second(zip_bytes):
    """The end record moved past the first directory record, its count and
    size cut to match: the first entry's bytes stand unclaimed."""
    data = bytearray(zip_bytes)
    end = data.rfind(b"PK\x05\x06")
    count, _, offset = struct.unpack_from("<HII", data, end + 10)
    second = data.find(b"PK\x01\x02", offset + 4)
    struct.pack_into("<HHII", data, end + 8, count - 1, count - 1, end - second, second)
    return bytes(data)


def claim_fewer(zip_bytes, keep, cut_size):
    """An end record that counts only the first keep entries of the
    directory; with cut_size its directory size covers just those too, so
    that the others stand between the directory and its end record."""
    data = bytearray(zip_bytes)
    end = data.rfind(b"PK\x05\x06")
    offset = struct.unpack_from("<I", data, end + 16)[0]
    at = offset
    for _ in range(keep):
        name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
        at += 46 + name + extra + comment
    struct.pack_into("<HH", data, end + 8, keep, keep)
    if cut_size:
        struct.pack_into("<I", data, end + 12, at - offset)
    return bytes(data)


def lists():
    product = (
        "<product><title>{title}</title><version><from>{frm}</from><to>{to}</to></version>"
        "<updatefile sha256=\"{sha}\">http://127.0.0.1:8080/p.zip</updatefile>"
        "<readmefile>readme.txt</readmefile><runafterupdate>bin/velmora -windowed</runafterupdate></product>"
    )
    write(
        "updater_lists",
        "update.xml",
        (
            "<update>"
            + product.format(title="Velmora", frm="0", to="2.0", sha="00" * 32)
            + product.format(title="VELMORA", frm="1.0", to="1.5", sha="ab" * 32)
            + "</update>"
        ).encode(),
    )
    write(
        "updater_lists",
        "updater_root.xml",
        ("<updater>" + product.format(title="velmora", frm="1.0", to="3.25", sha="") + "</updater>").encode(),
    )
    write(
        "updater_lists",
        "settings.xml",
        (
            "<updater><product><title>Velmora &amp; friends</title><version>1.0</version>"
            "<updatefile>http://127.0.0.1:8080/update.xml</updatefile><installpath>/tmp/x</installpath>"
            "</product><language>"
            '<string id="NEXT">Next</string><string id="UPDATE_ACCEPT">Update %PRODUCT% from %VERSIONFROM% '
            "to %VERSIONTO% (%FILESIZE% MB)?\\n Two lines\\tand a tab</string>"
            '<string id="cancel">&lt;Cancel&gt;</string><string>no id</string>'
            "</language></updater>"
        ).encode(),
    )


def zips():
    items = [
        (entry("data/", 0, 0x10), b""),
        (entry("data/level.txt"), b"level one\r\n" * 20),
        (entry("gfx/new/a.txt", 14, 0x21), b"nested, read-only"),
        (entry("hidden.txt", 7, 0x02, compress=zipfile.ZIP_STORED), b"stored"),
        (entry("run.sh", 3, unix(0o100755)), b"#!/bin/sh\necho run\n"),
        (entry("folder/", 3, unix(0o040755)), b""),
        (entry("times.txt", 3, unix(0o100644), extra=ut_block(7, [1600000000, 1500000000, 1400000000])), b"t"),
        (entry("..\\escape.txt"), b"must not land"),
    ]
    write("updater_zip", "package.zip", package(items))
    write("updater_zip", "one_stored.zip", package([(entry("a", compress=zipfile.ZIP_STORED), b"abc")]))
    write("updater_zip", "empty.zip", package([]))
    write("updater_zip", "zip64.zip", zip64(items))
    write("updater_zip", "claims_fewer.zip", claim_fewer(package(items), 3, False))
    write("updater_zip", "claims_fewer_cut.zip", claim_fewer(package(items), 3, True))
    write("updater_zip", "starts_at_second.zip", start_at_second(package(items)))
    write("updater_zip", "bzip2.zip", package(items[:2] + [(entry("b.bin", compress=zipfile.ZIP_BZIP2), b"b" * 900)]))
    commented = entry("last.txt", 3, unix(0o100644))
    commented.comment = b"Zip64? PK\x06\x07" + bytes(16)
    write("updater_zip", "comment_locator.zip", package(items[:2] + [(commented, b"last")]))
    write("updater_zip", "mode0.zip", with_external(package(items), "run.sh", 0))


def installs():
    game = (entry("bin/velmora", 3, unix(0o100755)), b"#!/bin/sh\necho new game\n" * 40)
    items = [
        (entry("data.txt"), b"new data\n" * 30),
        game,
        (entry("other/", 0, 0x10), b""),
        (entry("newdir/deeper/file.txt", 14, 0x20), b"new file"),
        (entry("updater", 0, 0x20), b"#!/bin/sh\necho next updater\n"),
    ]
    good = package(items)
    write("updater_install", "installs.zip", good)
    write("updater_install", "second_damaged.zip", damage(package([items[0], game, items[3]]), "bin/velmora"))
    write("updater_install", "declares_more.zip", declare_size(good, "newdir/deeper/file.txt", 0x80000000))
    write("updater_install", "zip64_installs.zip", zip64(items))
    write("updater_install", "claims_fewer.zip", claim_fewer(good, 2, False))
    write("updater_install", "claims_fewer_cut.zip", claim_fewer(good, 2, True))
    write("updater_install", "starts_at_second.zip", start_at_second(good))
    write("updater_install", "bzip2.zip", package([items[0], (entry("big.bin", compress=zipfile.ZIP_BZIP2), b"b" * 900)]))
    mode0 = with_external(with_external(good, "bin/velmora", unix(0o100000)), "updater", 0)
    write("updater_install", "mode0_installs.zip", mode0)
    write("updater_install", "twice.zip", package([items[0], (entry("./DATA.txt"), b"twice")]))
    write("updater_install", "own_uninst.zip", package([items[0], (entry("Uninst.XML"), b"<uninst/>")]))


if __name__ == "__main__":
    lists()
    zips()
    installs()
