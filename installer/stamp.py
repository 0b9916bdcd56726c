#!/usr/bin/env python3
"""The installer's identities and times, derived from what it holds, so that the same source gives
the same MSI bytes.

  stamp.py uuid TEXT
      A name-based UUID (version 5) for TEXT in this project's namespace, in capitals.
  stamp.py summary MSI VERSION EPOCH
      Rewrites the summary information of MSI in place: the creation and last-saved times become
      EPOCH (Unix seconds), and the package code a name-based UUID of VERSION and the package's
      bytes (taken with a nil package code and those times). wixl writes a random package code and
      the time of the build there, and ignores a package code given in the source.
  stamp.py show MSI
      Prints the package code and the two times as they stand.

Only the standard library: an MSI is an OLE compound file, and the summary information is one
small stream in it whose length does not change (a package code is always 38 characters), so it is
written back over the sectors it came from.
"""

import hashlib
import struct
import sys
import uuid

# Fixed for this project: every name-based UUID of the installer is made in it.
NAMESPACE = uuid.UUID("A6357C51-EFC6-4EBB-86A0-34955028D0CD")
NIL_CODE = "{00000000-0000-0000-0000-000000000000}"

FREESECT, ENDOFCHAIN = 0xFFFFFFFF, 0xFFFFFFFE
SUMMARY_NAME = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# Seconds from 1601-01-01 (FILETIME's start) to 1970-01-01.
EPOCH_AS_FILETIME_SECONDS = 11644473600


class Malformed(Exception):
    pass


def name_uuid(text):
    return str(uuid.uuid5(NAMESPACE, text)).upper()


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


class CompoundFile:
    """Just enough of [MS-CFB] to find one stream's bytes and the file offsets they sit at."""

    def __init__(self, data):
        if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
            raise Malformed("not a compound file")
        self.data = data
        self.sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
        self.mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
        self.mini_cutoff = u32(data, 0x38)
        fat_sectors = self._difat(u32(data, 0x2C))
        self.fat = []
        for sector in fat_sectors:
            start = self._offset(sector)
            self.fat += struct.unpack_from("<%dI" % (self.sector_size // 4), data, start)
        self.directory = self._read_chain(u32(data, 0x30))
        first_minifat = u32(data, 0x3C)
        minifat = self._read_chain(first_minifat) if first_minifat != ENDOFCHAIN else b""
        self.minifat = struct.unpack("<%dI" % (len(minifat) // 4), minifat)
        root = self._entry(0)
        self.mini_stream_sectors = self._chain(root["start"]) if root["size"] else []

    def _offset(self, sector):
        return (sector + 1) * self.sector_size

    def _difat(self, count):
        sectors = list(struct.unpack_from("<109I", self.data, 0x4C))
        next_difat = u32(self.data, 0x44)
        per_sector = self.sector_size // 4 - 1
        seen = set()
        while next_difat not in (ENDOFCHAIN, FREESECT):
            if next_difat in seen:
                raise Malformed("a loop in the DIFAT")
            seen.add(next_difat)
            start = self._offset(next_difat)
            sectors += struct.unpack_from("<%dI" % per_sector, self.data, start)
            next_difat = u32(self.data, start + per_sector * 4)
        return [s for s in sectors if s != FREESECT][:count]

    def _chain(self, start, table=None):
        table = self.fat if table is None else table
        chain, seen = [], set()
        while start != ENDOFCHAIN:
            if start >= len(table) or start in seen:
                raise Malformed("a broken sector chain")
            seen.add(start)
            chain.append(start)
            start = table[start]
        return chain

    def _read_chain(self, start):
        return b"".join(self.data[self._offset(s):self._offset(s) + self.sector_size]
                        for s in self._chain(start))

    def _entry(self, index):
        raw = self.directory[index * 128:(index + 1) * 128]
        name_bytes = struct.unpack_from("<H", raw, 0x40)[0]
        return {
            "name": raw[:max(name_bytes - 2, 0)].decode("utf-16-le"),
            "type": raw[0x42],
            "start": u32(raw, 0x74),
            "size": struct.unpack_from("<Q", raw, 0x78)[0] & 0xFFFFFFFF,
        }

    def stream_offsets(self, name):
        """The file offset of each byte of the stream NAME, in order."""
        found = [self._entry(i) for i in range(len(self.directory) // 128)]
        found = [e for e in found if e["type"] == 2 and e["name"] == name]
        if len(found) != 1:
            raise Malformed("%d streams named %r" % (len(found), name))
        entry = found[0]
        offsets = []
        if entry["size"] < self.mini_cutoff:
            for mini in self._chain(entry["start"], self.minifat):
                at = mini * self.mini_size
                sector = self.mini_stream_sectors[at // self.sector_size]
                base = self._offset(sector) + at % self.sector_size
                offsets += range(base, base + self.mini_size)
        else:
            for sector in self._chain(entry["start"]):
                base = self._offset(sector)
                offsets += range(base, base + self.sector_size)
        if len(offsets) < entry["size"]:
            raise Malformed("stream %r is shorter than its size" % name)
        return offsets[:entry["size"]]


def summary_properties(stream):
    """Where each property's value starts in the summary stream: {id: (type, offset)}."""
    if struct.unpack_from("<H", stream, 0)[0] != 0xFFFE:
        raise Malformed("the summary information is not a property set")
    section = u32(stream, 44)
    count = u32(stream, section + 4)
    properties = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + i * 8)
        kind = u32(stream, section + offset)
        properties[pid] = (kind, section + offset + 4)
    return properties


def read_summary(data):
    offsets = CompoundFile(data).stream_offsets(SUMMARY_NAME)
    return offsets, bytearray(data[o] for o in offsets)


def set_summary(data, code, epoch):
    """DATA (a bytearray) with the package code CODE and both times EPOCH."""
    offsets, stream = read_summary(data)
    properties = summary_properties(stream)
    for pid in (PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM):
        if pid not in properties:
            raise Malformed("no property %d in the summary information" % pid)
    kind, at = properties[PID_REVNUMBER]
    length = u32(stream, at)
    new = code.encode("ascii") + b"\0"
    if kind != VT_LPSTR or length != len(new):
        raise Malformed("the package code is not a 38-character string")
    stream[at + 4:at + 4 + length] = new
    filetime = (epoch + EPOCH_AS_FILETIME_SECONDS) * 10_000_000
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        kind, at = properties[pid]
        if kind != VT_FILETIME:
            raise Malformed("property %d is not a time" % pid)
        struct.pack_into("<Q", stream, at, filetime)
    for offset, byte in zip(offsets, stream):
        data[offset] = byte


def show(data):
    _, stream = read_summary(data)
    properties = summary_properties(stream)
    kind, at = properties[PID_REVNUMBER]
    code = bytes(stream[at + 4:at + 4 + u32(stream, at) - 1]).decode("ascii")
    times = []
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        kind, at = properties[pid]
        times.append(struct.unpack_from("<Q", stream, at)[0] // 10_000_000 - EPOCH_AS_FILETIME_SECONDS)
    return code, times


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "uuid":
            print(name_uuid(argv[2]))
        elif len(argv) == 5 and argv[1] == "summary":
            path, version, epoch = argv[2], argv[3], int(argv[4])
            with open(path, "rb") as f:
                data = bytearray(f.read())
            set_summary(data, NIL_CODE, epoch)
            digest = hashlib.sha256(data).hexdigest()
            set_summary(data, "{%s}" % name_uuid("package %s %s" % (version, digest)), epoch)
            with open(path, "r+b") as f:
                f.write(data)
        elif len(argv) == 3 and argv[1] == "show":
            with open(argv[2], "rb") as f:
                code, (created, saved) = show(f.read())
            print("package code %s, created %d, last saved %d" % (code, created, saved))
        else:
            sys.stderr.write(__doc__)
            return 2
    except (Malformed, OSError, ValueError, struct.error, IndexError) as error:
        sys.stderr.write("stamp.py: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
