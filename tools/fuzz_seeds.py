#!/usr/bin/env python3
"""Writes the crafted seeds of the fuzz corpus that no real test file gives:
a stand-alone TRE with a scrambled product section, and a stand-alone GMP
whose TRE part has one. Usage: tools/fuzz_seeds.py DIR"""
import struct
import sys


def tre_header(base_size, map_id, key):
    b = bytearray(base_size)
    struct.pack_into("<H", b, 0, 188)
    b[2:12] = b"GARMIN TRE"
    struct.pack_into("<II", b, 0x21, 188, 4)       # zoom-level table
    b[188:192] = bytes([0, 24, 0, 0])
    struct.pack_into("<I", b, 0x74, map_id)
    struct.pack_into("<I", b, 0xA6, key)
    struct.pack_into("<IIH", b, 0xAE, 192, 8, 4)   # product section: two records of 4 bytes
    record = bytes([0xE1, 0x10, 0x01, 0x00, 0x22, 0x11, 0x03, 0x02])
    for i, plain in enumerate(record):             # nibble-wise scramble with the key
        k = (key >> (8 * (i % 4))) & 0xFF
        b[192 + i] = ((((plain >> 4) + (k >> 4)) & 0xF) << 4) | ((plain + k) & 0xF)
    return b


def main():
    out = sys.argv[1]
    tre = tre_header(208, 63240001, 0xE96BFCA6)
    with open(f"{out}/seed-tre-product.img", "wb") as f:
        f.write(tre)
    gmp = bytearray(64) + tre
    struct.pack_into("<H", gmp, 0, 49)
    gmp[2:12] = b"GARMIN GMP"
    struct.pack_into("<I", gmp, 0x19, 64)
    # The TRE part's offsets count from the start of the GMP.
    struct.pack_into("<I", gmp, 64 + 0x21, 64 + 188)
    struct.pack_into("<I", gmp, 64 + 0xAE, 64 + 192)
    with open(f"{out}/seed-gmp-product.img", "wb") as f:
        f.write(gmp)


main()
