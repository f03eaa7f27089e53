#!/usr/bin/env python3
"""Collocations of running text for the language model.

Counts every run of 2 to 4 characters inside the clauses of the given
documents, word boundaries or not, so that a continuation across words
(你好 after 我) scores like one inside a word. Runs seen once are left out:
in a corpus this small they are mostly noise. The counts are put on the
phrase list's scale: each is multiplied by the median ratio of phrase count
to running-text count over the words (as jieba segments the text) that both
hold. Writes "run<TAB>weight" lines.
"""

import argparse
import collections
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
import running_text  # noqa: E402

import jieba  # noqa: E402

SHORTEST_RUN, LONGEST_RUN = 2, 4
FEWEST_SIGHTINGS = 2


def phrase_counts(path: pathlib.Path) -> dict[str, int]:
    counts = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        text, _, count = line.partition("\t")
        if count.isdigit():
            counts[text] = int(count)
    return counts


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--phrases", required=True, type=pathlib.Path, help="the simplified phrase list")
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("documents", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    jieba.setLogLevel(60)
    runs: collections.Counter[str] = collections.Counter()
    words: collections.Counter[str] = collections.Counter()
    characters = 0
    for clause in running_text.clauses(args.documents):
        characters += len(clause)
        words.update(word for word in jieba.cut(clause) if len(word) > 1)
        for start in range(len(clause)):
            for length in range(SHORTEST_RUN, min(LONGEST_RUN, len(clause) - start) + 1):
                runs[clause[start:start + length]] += 1

    phrases = phrase_counts(args.phrases)
    ratios = [phrases[word] / count for word, count in words.items() if phrases.get(word, 0) > 0]
    ratio = statistics.median(ratios) if ratios else 1.0
    kept = {run: count for run, count in runs.items() if count >= FEWEST_SIGHTINGS}
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{run}\t{count * ratio:.1f}\n" for run, count in sorted(kept.items()))
    print(f"running text: {characters} characters, {len(kept)} collocations seen twice or more; "
          f"phrase count / running-text count median {ratio:.3f} over {len(ratios)} words", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
