#!/usr/bin/env python3
"""Counts the words and the collocations across words of running text.

Segments the clauses of the given documents with jieba and writes
- WORDS: "word<TAB>count" for every word of two or more characters;
- RUNS: "run<TAB>count" for every run of 2 to 4 characters that crosses a
  boundary between words (你好 after 我 in 我你好), seen at least twice: in
  a corpus this small a run seen once is mostly noise. Runs inside one word
  are left out, since the word's own count credits them.
Each source (a group of documents given with --source: one package's
manual, its manual pages) is weighed so that no single one dominates: its
counts are scaled so that its share of all the words grows only with the
square root of its size (SOURCE_SIZE_EXPONENT), a large source still
counting more than a small one without drowning it. The counts are then on
the scale of the raw total; the dictionary builder puts them on the phrase
list's scale.
"""

import argparse
import collections
import pathlib
import sys

import jieba

import running_text

SHORTEST_RUN, LONGEST_RUN = 2, 4
FEWEST_SIGHTINGS = 2
# A source's share of the words goes as its size to this power: 1 would
# keep raw counts, 0 give every source the same share (chosen as
# tools/rime/TUNING.md records).
SOURCE_SIZE_EXPONENT = 0.5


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


def source_weights(sizes: list[int]) -> list[float]:
    """The factor of each source's counts: shares as size ** exponent, the raw total kept."""
    shares = [size ** SOURCE_SIZE_EXPONENT for size in sizes]
    total, share_total = sum(sizes), sum(shares)
    return [share / share_total * total / size if size else 0.0 for share, size in zip(shares, sizes)]


def weighed(sources: list[tuple[collections.Counter, collections.Counter]]):
    """Words and runs of all sources, each source's counts times its weight.

    A run is kept when it was seen FEWEST_SIGHTINGS times across the sources.
    """
    factors = source_weights([sum(words.values()) for words, _ in sources])
    words: collections.Counter[str] = collections.Counter()
    runs: collections.Counter[str] = collections.Counter()
    sightings: collections.Counter[str] = collections.Counter()
    for (source_words, source_runs), factor in zip(sources, factors):
        for word, n in source_words.items():
            words[word] += n * factor
        for run, n in source_runs.items():
            runs[run] += n * factor
            sightings[run] += n
    return words, {run: n for run, n in runs.items() if sightings[run] >= FEWEST_SIGHTINGS}


def write(path: pathlib.Path, counts) -> None:
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{text}\t{n:.2f}\n" for text, n in sorted(counts.items()))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--words", required=True, type=pathlib.Path)
    parser.add_argument("--runs", required=True, type=pathlib.Path)
    parser.add_argument("--source", required=True, action="append", nargs="+", type=pathlib.Path,
                        help="the documents of one source")
    args = parser.parse_args()

    jieba.setLogLevel(60)
    sources = [count(running_text.clauses(documents)) for documents in args.source]
    words, runs = weighed(sources)
    args.words.parent.mkdir(parents=True, exist_ok=True)
    write(args.words, words)
    write(args.runs, runs)
    sizes = ", ".join(f"{sum(source_words.values())}" for source_words, _ in sources)
    print(f"running text: words of each source {sizes}; {len(words)} distinct words; "
          f"{len(runs)} collocations across words seen twice or more", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
