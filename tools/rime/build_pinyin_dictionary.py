#!/usr/bin/env python3
"""Builds Quillix's simplified-Chinese pinyin dictionary and phrase list.

From Debian's Rime data:
- quillix_pinyin.dict.yaml: the simplified pinyin dictionary merged with the
  larger traditional one converted to simplified Chinese with OpenCC (t2s),
  one row per (text, reading) carrying the highest frequency any source gives
  it. Rows of the traditional dictionary without a frequency take the
  traditional phrase list's count of their own (unconverted) text, rows with
  a percentage that share of it, as librime would weigh them there: a glyph
  that is rare in traditional text (开 read "jian") must not inherit the
  count of the common character it became (開).
- essay.txt: the phrase list converted the same way, the counts of texts that
  became equal added up, sorted by the bytes of the text. librime reads it as
  the preset vocabulary of the dictionary; the bridge searches it by bytes.
"""

import argparse
import pathlib
import subprocess
import sys


def dictionary_rows(path: pathlib.Path) -> list[tuple[str, str, str]]:
    """(text, reading, weight field) of every row after the YAML header."""
    rows = []
    in_body = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if not in_body:
            in_body = line.rstrip() == "..."
            continue
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 2 or not fields[0] or not fields[1]:
            continue
        rows.append((fields[0], fields[1], fields[2] if len(fields) > 2 else ""))
    if not in_body:
        raise SystemExit(f"{path}: no dictionary header")
    return rows


def essay_rows(path: pathlib.Path) -> list[tuple[str, int]]:
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) == 2 and fields[0] and fields[1].isdigit():
            rows.append((fields[0], int(fields[1])))
    return rows


def simplified(texts: list[str], opencc: str) -> list[str]:
    """Converts each text (one per line) with OpenCC t2s, keeping the lines apart."""
    result = subprocess.run([opencc, "-c", "t2s.json"], input="\n".join(texts) + "\n",
                            stdout=subprocess.PIPE, check=True, text=True, encoding="utf-8")
    lines = result.stdout.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(texts):
        raise SystemExit("OpenCC changed the number of lines")
    return lines


def character_readings(rows: list[tuple[str, str, str]]) -> dict[str, set[str]]:
    readings: dict[str, set[str]] = {}
    for text, reading, _ in rows:
        if len(text) == 1:
            readings.setdefault(text, set()).add(reading)
    return readings


def keeps_readings(original: str, text: str, reading: str, readings: dict[str, set[str]]) -> bool:
    """Whether a converted row still reads as its syllables say.

    A character that the conversion replaced must own its syllable as one of
    the readings the sources give that simplified character (a standalone 乾
    read "qian" becomes 干, which is never read "qian").
    """
    syllables = reading.split(" ")
    if len(text) != len(syllables) or len(original) != len(text):
        return False
    return all(before == after or syllable in readings.get(after, ())
               for before, after, syllable in zip(original, text, syllables))


def frequency(field: str, text: str, counts: dict[str, int]) -> int:
    """A row's frequency: its own, a percentage of its text's count, or that count."""
    if field.endswith("%"):
        return round(counts.get(text, 0) * float(field[:-1]) / 100)
    if field:
        return round(float(field))
    return counts.get(text, 0)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--simplified", required=True, type=pathlib.Path, help="pinyin_simp.dict.yaml")
    parser.add_argument("--traditional", required=True, type=pathlib.Path, help="luna_pinyin.dict.yaml")
    parser.add_argument("--essay", required=True, type=pathlib.Path, help="essay.txt")
    parser.add_argument("--opencc", default="opencc")
    parser.add_argument("--output", required=True, type=pathlib.Path)
    args = parser.parse_args()

    simple = dictionary_rows(args.simplified)
    traditional = dictionary_rows(args.traditional)
    essay = essay_rows(args.essay)

    converted = simplified([text for text, _, _ in traditional] + [text for text, _ in essay], args.opencc)
    converted_traditional, converted_essay = converted[:len(traditional)], converted[len(traditional):]

    # Each row is weighed against the phrase list in its own script.
    traditional_counts = dict(essay)
    counts: dict[str, int] = {}
    for text, (_, count) in zip(converted_essay, essay):
        counts[text] = counts.get(text, 0) + count

    unchanged = [row for text, row in zip(converted_traditional, traditional) if text == row[0]]
    readings = character_readings(simple + unchanged)
    weighed = [(text, reading, frequency(field, text, counts)) for text, reading, field in simple]
    weighed += [(text, reading, frequency(field, original, traditional_counts))
                for text, (original, reading, field) in zip(converted_traditional, traditional)
                if keeps_readings(original, text, reading, readings)]

    # Insertion order (simplified rows first) decides among equal frequencies.
    merged: dict[tuple[str, str], int] = {}
    for text, reading, weight in weighed:
        merged[(text, reading)] = max(weight, merged.get((text, reading), weight))

    args.output.mkdir(parents=True, exist_ok=True)
    with open(args.output / "quillix_pinyin.dict.yaml", "w", encoding="utf-8", newline="\n") as out:
        out.write("# Quillix pinyin dictionary, generated at build time from Debian's Rime data.\n"
                  "---\nname: quillix_pinyin\nversion: \"1\"\nsort: by_weight\n"
                  "use_preset_vocabulary: true\n...\n\n")
        out.writelines(f"{text}\t{reading}\t{weight}\n" for (text, reading), weight in merged.items())
    with open(args.output / "essay.txt", "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{text}\t{counts[text]}\n" for text in sorted(counts, key=lambda t: t.encode("utf-8")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
