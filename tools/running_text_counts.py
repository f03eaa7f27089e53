#!/usr/bin/env python3
"""Counts the words and the collocations across words of running text.

Segments the clauses of the given documents with jieba and writes
- WORDS: "word<TAB>count" for every word of two or more characters;
- RUNS: "run<TAB>count" for every run of 2 to 4 characters that crosses a
  boundary between words (你好 after 我 in 我你好), seen at least twice: in
  a corpus this small a run seen once is mostly noise. Runs inside one word
  are left out, since the word's own count credits them.
The counts are raw; the dictionary builder puts them on the phrase list's
scale.
"""

import argparse
import collections
import pathlib
import sys

import jieba

import running_text

SHORTEST_RUN, LONGEST_RUN = 2, 4
FEWEST_SIGHTINGS = 2


def count(clauses) -> tuple[collections.Counter, collections.Counter]:
    words: collections.Counter[str] = collections.Counter()
    runs: collections.Counter[str] = collections.Counter()
    for clause in clauses:
        segmented = list(jieba.cut(clause))
        words.update(word for word in segmented if len(word) > 1)
        # ends[i]: whether a word ends after character i.
        ends = [False] * len(clause)
        at = 0
        for word in segmented:
            at += len(word)
            ends[at - 1] = True
        for start in range(len(clause)):
            for length in range(SHORTEST_RUN, min(LONGEST_RUN, len(clause) - start) + 1):
                if any(ends[start:start + length - 1]):
                    runs[clause[start:start + length]] += 1
    return words, runs


def write(path: pathlib.Path, counts) -> None:
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{text}\t{n}\n" for text, n in sorted(counts.items()))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True, type=pathlib.Path)
    parser.add_argument("--runs", required=True, type=pathlib.Path)
    parser.add_argument("documents", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    jieba.setLogLevel(60)
    words, runs = count(running_text.clauses(args.documents))
    args.words.parent.mkdir(parents=True, exist_ok=True)
    write(args.words, words)
    write(args.runs, {run: n for run, n in runs.items() if n >= FEWEST_SIGHTINGS})
    print(f"running text: {sum(words.values())} words, {len(words)} distinct; "
          f"{sum(1 for n in runs.values() if n >= FEWEST_SIGHTINGS)} collocations across words seen twice or more",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
