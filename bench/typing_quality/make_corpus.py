#!/usr/bin/env python3
"""Makes the typing benchmark's corpus from held-out Chinese documents.

Clauses are the runs of Chinese of 4 to 20 characters; words are jieba's
dictionary words of two or more characters in those runs. Each distinct
text is kept once, and its reading comes from an independent converter
(a Node script over pinyin-pro), never from the input method's own
dictionary, so the corpus does not favour it. Lines out:
"word|clause<TAB>pinyin without blanks<TAB>text".
"""

import argparse
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import running_text  # noqa: E402

import jieba  # noqa: E402

SHORTEST_CLAUSE, LONGEST_CLAUSE = 4, 20
SYLLABLES = re.compile(r"[a-z]+( [a-z]+)*")


def distinct(texts):
    return list(dict.fromkeys(texts))


def readings(texts: list[str], node: str, script: pathlib.Path) -> list[str]:
    result = subprocess.run([node, str(script)], input="\n".join(texts) + "\n", stdout=subprocess.PIPE,
                            check=True, text=True, encoding="utf-8")
    lines = result.stdout.split("\n")[:-1]
    if len(lines) != len(texts):
        raise SystemExit("the converter changed the number of lines")
    return lines


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--node", default="node")
    parser.add_argument("--readings", required=True, type=pathlib.Path, help="readings.mjs")
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("documents", nargs="+", type=pathlib.Path)
    args = parser.parse_args()

    jieba.setLogLevel(60)
    runs = list(running_text.clauses(args.documents))
    clauses = distinct(run for run in runs if SHORTEST_CLAUSE <= len(run) <= LONGEST_CLAUSE)
    words = distinct(word for run in runs for word in jieba.cut(run, HMM=False) if len(word) >= 2)
    samples = [("word", text) for text in words] + [("clause", text) for text in clauses]
    spelled = readings([text for _, text in samples], args.node, args.readings)

    args.output.parent.mkdir(parents=True, exist_ok=True)
    kept = 0
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        for (kind, text), reading in zip(samples, spelled):
            syllables = reading.split(" ")
            if not SYLLABLES.fullmatch(reading) or len(syllables) != len(text):
                continue
            out.write(f"{kind}\t{''.join(syllables)}\t{text}\n")
            kept += 1
    print(f"typing corpus: {len(words)} words, {len(clauses)} clauses, {kept} kept", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
