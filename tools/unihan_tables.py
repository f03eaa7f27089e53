#!/usr/bin/env python3
"""Builds the mainland character tables from Unihan.

Writes the C++ source of `quillix::mainland::standard_characters` and
`quillix::mainland::modern_reading_characters`, and the bundle's list of the
General Standard Chinese Characters (one character per line, table order).

The standard list is Unihan's kTGH field. The reading table covers the
standard characters that stand for other forms as well: those that OpenCC's
traditional-to-simplified conversion makes out of another character, and
those whose own simplified form is another character. Dictionaries converted
from traditional sources attach the readings of those other forms to them.
Their modern readings are the toneless readings of kTGHZ2013 and kXHC1983,
less any reading that only their simplified counterpart carries.
"""

import argparse
import bz2
import collections
import os
import subprocess
import sys
import tempfile
import unicodedata

LEVEL_SIZES = (3500, 3000, 1605)
IDEOGRAPH_BLOCKS = ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x3134F))


def read_fields(path, wanted):
    fields = collections.defaultdict(dict)
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in wanted:
                fields[int(code[2:], 16)][field] = value
    return fields


def code_points(value):
    return [int(token.split("<")[0][2:], 16) for token in value.split()]


def toneless(syllable):
    # A tone mark may sit on the ü itself (lǜ): split it off first, so that
    # the diaeresis is seen and only the tone is dropped.
    decomposed = unicodedata.normalize("NFD", syllable).replace("u\u0308", "v").replace("U\u0308", "v")
    bare = "".join(c for c in decomposed if not unicodedata.combining(c))
    bare = bare.lower()
    if not bare.isascii() or not bare.isalpha():
        sys.exit(f"unexpected reading {syllable!r}")
    return bare


def readings(entry, field):
    """Toneless readings of a field whose values look like 'index:reading,reading'."""
    value = entry.get(field)
    if not value:
        return set()
    out = set()
    for token in value.split(" "):
        for reading in token.rpartition(":")[2].split(","):
            out.add(toneless(reading))
    return out


def standard_list(mappings):
    order = {}
    for cp, entry in mappings.items():
        year, _, index = entry["kTGH"].partition(":")
        if year == "2013":
            order[int(index)] = cp
    if sorted(order) != list(range(1, sum(LEVEL_SIZES) + 1)):
        sys.exit("kTGH does not number the 8105 characters 1 to 8105")
    return [order[i] for i in sorted(order)]


def level_of(index):
    bound = 0
    for level, size in enumerate(LEVEL_SIZES, start=1):
        bound += size
        if index <= bound:
            return level
    raise ValueError(index)


def simplification_targets(opencc):
    """Characters that the traditional-to-simplified conversion makes out of another one."""
    characters = [chr(cp) for first, last in IDEOGRAPH_BLOCKS for cp in range(first, last + 1)]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "traditional.txt")
        target = os.path.join(folder, "simplified.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write("\n".join(characters) + "\n")
        subprocess.run([opencc, "-c", "t2s.json", "-i", source, "-o", target], check=True)
        with open(target, encoding="utf-8") as f:
            converted = f.read().split("\n")
    if len(converted) < len(characters):
        sys.exit("the conversion lost lines")
    return {ord(after) for before, after in zip(characters, converted) if len(after) == 1 and after != before}


def modern_readings(standard, reading_fields, variants, targets):
    def others(cp, field):
        return [c for c in code_points(variants.get(cp, {}).get(field, "")) if c != cp]

    def dictionary_readings(cp):
        entry = reading_fields.get(cp, {})
        return readings(entry, "kTGHZ2013") | readings(entry, "kXHC1983")

    table = {}
    for cp in sorted(standard):
        simplified = others(cp, "kSimplifiedVariant")
        if not simplified and cp not in targets:
            continue
        own = readings(reading_fields.get(cp, {}), "kTGHZ2013")
        borrowed = set()
        for other in simplified:
            borrowed |= dictionary_readings(other)
        kept = dictionary_readings(cp) - (borrowed - own)
        if not kept:
            sys.exit(f"no modern reading left for U+{cp:04X}")
        table[cp] = " ".join(sorted(kept))
    return table


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def source_text(ordered, table):
    levels = sorted((cp, level_of(i)) for i, cp in enumerate(ordered, start=1))
    lines = [
        "// Generated by tools/unihan_tables.py from Unihan; do not edit.",
        '#include "filter/mainland_tables.h"',
        "",
        "namespace quillix::mainland {",
        "namespace {",
        "",
        f"constexpr ModernReading reading_rows[{len(table)}] = {{",
    ]
    lines += [f'    {{0x{cp:X}, "{table[cp]}"}},' for cp in sorted(table)]
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "const std::array<StandardCharacter, 8105> standard_characters{{",
    ]
    lines += [f"    {{0x{cp:X}, {level}}}," for cp, level in levels]
    lines += [
        "}};",
        "",
        "const std::span<const ModernReading> modern_reading_characters{reading_rows};",
        "",
        "}  // namespace quillix::mainland",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--unihan", required=True, help="folder holding Unihan_*.txt.bz2")
    parser.add_argument("--source", required=True, help="C++ source to write")
    parser.add_argument("--list", required=True, help="standard character list to write")
    parser.add_argument("--opencc", required=True, help="OpenCC's command-line converter")
    args = parser.parse_args()

    mappings = read_fields(os.path.join(args.unihan, "Unihan_OtherMappings.txt.bz2"), {"kTGH"})
    reading_fields = read_fields(os.path.join(args.unihan, "Unihan_Readings.txt.bz2"), {"kTGHZ2013", "kXHC1983"})
    variants = read_fields(os.path.join(args.unihan, "Unihan_Variants.txt.bz2"), {"kSimplifiedVariant"})

    ordered = standard_list(mappings)
    table = modern_readings(set(ordered), reading_fields, variants, simplification_targets(args.opencc))
    write_if_changed(args.source, source_text(ordered, table))
    write_if_changed(args.list, "".join(chr(cp) + "\n" for cp in ordered))


if __name__ == "__main__":
    main()
