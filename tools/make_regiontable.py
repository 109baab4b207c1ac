#!/usr/bin/env python3
"""Writes regiontable.txt, Kadrimo's built-in region code table.

Input: gb2260-200512.csv (UTF-8 lines "CODE,NAME", ascending by code).
Output: code page 936, one row per line, LF after every line. Code rows in
ascending code order plus the row 310102; an empty separator row before every
province row but the first, and a second one before 640000.

Usage: make_regiontable.py [CSV [OUTPUT]]  (defaults: beside this script's folder)
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CSV = os.path.join(HERE, "..", "data", "gb2260-200512.csv")
DEFAULT_OUTPUT = os.path.join(HERE, "..", "data", "regiontable.txt")

EXTRA_ROWS = {"310102": "黄浦区（南市区）"}
DOUBLE_SEPARATOR_BEFORE = "640000"
ROW_COUNT = 3558
LEVEL_COUNTS = (34, 345, 3145)

# Characters beyond GB2312 that the table needs, with their windows-936 bytes;
# a codec that disagrees here would ship wrong names.
GBK_EXTENSION_BYTES = {
    "埇": b"\x88\xac",
    "浉": b"\x9b\xb8",
    "硚": b"\xb3\x7e",
    "猇": b"\xaa\x56",
}


def encode(text):
    return text.encode("gbk")


def read_codes(path):
    codes = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\r\n")
            match = re.fullmatch(r"(\d{6}),(\S+)", line)
            if not match:
                sys.exit(f"{path}:{number}: not a CODE,NAME line: {line!r}")
            code, name = match.groups()
            if code in codes:
                sys.exit(f"{path}:{number}: code {code} twice")
            codes[code] = name
    for code, name in EXTRA_ROWS.items():
        if code in codes:
            sys.exit(f"{path}: already holds {code}")
        codes[code] = name
    return codes


def level(code):
    if code.endswith("0000"):
        return 0
    return 1 if code.endswith("00") else 2


def build_rows(codes):
    rows = []
    for code in sorted(codes):
        if level(code) == 0 and rows:
            rows.append(b"")
            if code == DOUBLE_SEPARATOR_BEFORE:
                rows.append(b"")
        name = encode(codes[code])
        # Names are double-byte characters only, 2 to 30 bytes.
        if len(name) % 2 or not 2 <= len(name) <= 30 or any(b < 0x81 for b in name[::2]):
            sys.exit(f"unexpected name for {code}: {codes[code]}")
        rows.append(code.encode("ascii") + b"," + name)
    return rows


def check(codes, rows):
    for character, expected in GBK_EXTENSION_BYTES.items():
        if encode(character) != expected:
            sys.exit(f"codec gives {encode(character).hex()} for {character}, not {expected.hex()}")
    counts = [0, 0, 0]
    for code in codes:
        counts[level(code)] += 1
        for parent in (code[:2] + "0000", code[:4] + "00"):
            if parent not in codes:
                sys.exit(f"{code} has no row {parent}")
    if tuple(counts) != LEVEL_COUNTS:
        sys.exit(f"rows by level {counts}, expected {list(LEVEL_COUNTS)}")
    if len(rows) != ROW_COUNT:
        sys.exit(f"{len(rows)} rows, expected {ROW_COUNT}")


def main(argv):
    csv_path = argv[1] if len(argv) > 1 else DEFAULT_CSV
    output_path = argv[2] if len(argv) > 2 else DEFAULT_OUTPUT
    codes = read_codes(csv_path)
    rows = build_rows(codes)
    check(codes, rows)
    with open(output_path, "wb") as output:
        output.write(b"".join(row + b"\n" for row in rows))
    print(f"{os.path.normpath(output_path)}: {len(rows)} rows")


if __name__ == "__main__":
    main(sys.argv)
