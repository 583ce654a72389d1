#!/usr/bin/env python3
"""Writes an IMG container of N small maps (a TRE subfile each, with a box of
0.1 by 0.1 degrees on a grid and two zoom levels), for the overview
benchmark: usage overview_tiles.py N FILE."""
import struct
import sys

count, path = int(sys.argv[1]), sys.argv[2]
block = 512
header_base = 1024


def u24(v):
    return struct.pack('<I', v & 0xffffff)[:3]


def units(degrees):
    return int(degrees * (1 << 24) / 360)


def tre(number, north, east, south, west):
    b = bytearray(196)
    b[0:2] = struct.pack('<H', 188)
    b[2:12] = b'GARMIN TRE'
    b[14:21] = struct.pack('<HBBBBB', 2021, 3, 4, 5, 6, 7)
    b[0x15:0x21] = u24(units(north)) + u24(units(east)) + u24(units(south)) + u24(units(west))
    b[0x21:0x29] = struct.pack('<II', 188, 8)
    b[0x74:0x78] = struct.pack('<I', number)
    b[188:196] = bytes([0x81, 20, 1, 0, 0, 24, 1, 0])
    return bytes(b)


# The header area lists its own blocks in entries of 240 each.
own_entries = 1
while True:
    header_blocks = (header_base + 512 * (count + own_entries) + block - 1) // block
    if (header_blocks + 239) // 240 <= own_entries:
        break
    own_entries += 1
header = bytearray(header_blocks * block)
header[0x10:0x16] = b'DSKIMG'
header[0x40] = header_base // 512
header[0x41:0x47] = b'GARMIN'
header[0x49:0x5d] = b' ' * 20
header[0x61] = 9
header[0x62] = 0
header[0x65:0x83] = b' ' * 30
header[0x1fe:0x200] = b'\x55\xaa'


def entry(name, size, first, blocks, own=False, part=0):
    e = bytearray(512)
    e[0] = 1
    e[1:12] = name
    e[12:16] = struct.pack('<I', size if part == 0 else 0)
    if own and part == 0:
        e[0x10] = 3
    e[0x11] = part
    e[0x20:0x200] = b'\xff' * 480
    for i in range(blocks):
        e[0x20 + 2 * i:0x22 + 2 * i] = struct.pack('<H', first + i)
    return e


at = header_base
for part in range(own_entries):
    first = 240 * part
    header[at:at + 512] = entry(b' ' * 11, header_blocks * block, first, min(240, header_blocks - first), True, part)
    at += 512
data = bytearray()
columns = 100
for i in range(count):
    number = 10000000 + i
    south = 40 + 0.1 * (i // columns)
    west = 0.1 * (i % columns)
    body = tre(number, south + 0.1, west + 0.1, south, west)
    header[at:at + 512] = entry(b'%08dTRE' % number, len(body), header_blocks + i, 1)
    at += 512
    data += body + bytes(block - len(body))
image = header + data
checksum = (-sum(image)) & 0xff
image[0x0f] = checksum
with open(path, 'wb') as f:
    f.write(image)
