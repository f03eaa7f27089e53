#!/usr/bin/env python3
"""Counts the adjacent word pairs of the simplified phrase list.

Each phrase of the phrase list ("phrase<TAB>weight" lines) is segmented into
words of jieba's dictionary (no guessed words), and each adjacent pair of
words is counted with the phrase's weight. Writes "first<TAB>second<TAB>weight"
lines, sorted; the next-word builder keys and filters them.
"""

import argparse
import collections
import logging
import pathlib
import sys

import jieba


def pairs(phrase_list: pathlib.Path) -> collections.Counter:
    counted: collections.Counter[tuple[str, str]] = collections.Counter()
    with phrase_list.open(encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2 or not fields[1].isdigit():
                sys.exit(f"{phrase_list}:{number}: not a phrase and its weight")
            words = list(jieba.cut(fields[0], HMM=False))
            for first, second in zip(words, words[1:]):
                counted[(first, second)] += int(fields[1])
    return counted


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--phrases", type=pathlib.Path, required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    jieba.setLogLevel(logging.WARNING)
    counted = pairs(arguments.phrases)
    arguments.output.parent.mkdir(parents=True, exist_ok=True)
    partial = arguments.output.with_suffix(".partial")
    with partial.open("w", encoding="utf-8", newline="\n") as out:
        for (first, second), weight in sorted(counted.items()):
            out.write(f"{first}\t{second}\t{weight}\n")
    partial.replace(arguments.output)


if __name__ == "__main__":
    main()
