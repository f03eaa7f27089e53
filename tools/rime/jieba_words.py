"""Words of jieba's dictionary that the Rime sources lack.

Each word is read with the dictionary's own readings: split into the fewest
pieces that have one reading there, a piece being a phrase with a single
reading or a character whose phrase-list count all but settles on one
reading. A word that no such split reads, or that two equally short splits
read differently, is left out rather than guessed. Junk that jieba's list
carries is left out too: adverb forms in 地 of words known already (无效地,
输出地), numeral compounds (几十载) and the entries it tags as personal names,
which hold classical fragments (施仁义) far more often than names anyone types.
"""

import pathlib
import re

IDEOGRAPHS = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff]{2,}")
JUNK_TAGS = {"m", "nr"}
# The share of a character's count that its main reading must hold to read
# it inside a new word.
SETTLED_SHARE = 0.9


def entries(path: pathlib.Path) -> list[tuple[str, int, str]]:
    """(word, frequency, tag) of each line "word frequency tag"."""
    out = []
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split(" ")
        if len(fields) >= 2 and fields[1].isdigit():
            out.append((fields[0], int(fields[1]), fields[2] if len(fields) > 2 else ""))
    return out


def is_junk(word: str, tag: str, known) -> bool:
    return tag in JUNK_TAGS or (word.endswith("地") and word[:-1] in known)


class Reader:
    """Reads new words with the readings of a dictionary's rows."""

    def __init__(self, weights: dict[tuple[str, str], float]) -> None:
        by_text: dict[str, dict[str, float]] = {}
        for (text, reading), weight in weights.items():
            by_text.setdefault(text, {})[reading] = weight
        self.pieces: dict[str, str] = {}
        for text, readings in by_text.items():
            if len(readings) == 1:
                self.pieces[text] = next(iter(readings))
            elif len(text) == 1:
                main, weight = max(readings.items(), key=lambda item: item[1])
                total = sum(readings.values())
                if total > 0 and weight >= SETTLED_SHARE * total:
                    self.pieces[text] = main
        self.longest = max((len(text) for text in self.pieces), default=1)

    def reading(self, word: str) -> str | None:
        # best[i]: (fewest pieces, the readings they give) of word[:i].
        best: list[tuple[int, set[str]] | None] = [None] * (len(word) + 1)
        best[0] = (0, {""})
        for end in range(1, len(word) + 1):
            for start in range(max(0, end - self.longest), end):
                piece = self.pieces.get(word[start:end])
                if piece is None or best[start] is None:
                    continue
                count = best[start][0] + 1
                readings = {f"{before} {piece}".lstrip() for before in best[start][1]}
                if best[end] is None or count < best[end][0]:
                    best[end] = (count, readings)
                elif count == best[end][0]:
                    best[end][1].update(readings)
        found = best[len(word)]
        return next(iter(found[1])) if found and len(found[1]) == 1 else None


def missing_words(jieba: list[tuple[str, int, str]], known) -> list[tuple[str, int]]:
    """(word, frequency) of the words of two or more ideographs that `known` lacks."""
    return [(word, frequency) for word, frequency, tag in jieba
            if word not in known and IDEOGRAPHS.fullmatch(word) and not is_junk(word, tag, known)]
