"""Phrase frequencies of general text from Debian's pinyin-database.

The database (SQLite, tables py_phrase_0 ... py_phrase_15, one per phrase
length less one) holds each phrase once per reading: the phrase, a frequency
on its own scale (higher is more common; the same for every reading of a
phrase) and, per syllable, an initial and a final as numbers. The numbers are
not documented in the package; they were read off its one-character rows
against the pinyin dictionary's readings: initials 0 to 23, finals 24 to 56,
in the orders below ("" is the syllable without an initial; finals spell ü
as "v" and üe as "ue", which the builder respells for lüe and nüe).
"""

import bisect
import math
import pathlib
import sqlite3
import statistics

INITIALS = ["", "b", "c", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "q", "r", "s", "sh", "t",
            "w", "x", "y", "z", "zh"]
FINALS = ["a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "i", "ia", "ian", "iang", "iao", "ie", "in",
          "ing", "iong", "iu", "o", "ong", "ou", "u", "ua", "uai", "uan", "uang", "ue", "ui", "un", "uo", "v"]
FIRST_FINAL = 24
TABLES = 16


def syllable(initial: int, final: int) -> str | None:
    if not 0 <= initial < len(INITIALS) or not 0 <= final - FIRST_FINAL < len(FINALS):
        return None
    return INITIALS[initial] + FINALS[final - FIRST_FINAL]


def entries(path: pathlib.Path, syllables: set[str]) -> list[tuple[str, str, int]]:
    """(phrase, reading, frequency) of every row whose syllables are all in `syllables`."""
    out = []
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        for length in range(1, TABLES + 1):
            columns = ", ".join(f"s{i}, y{i}" for i in range(length))
            try:
                rows = db.execute(f"SELECT phrase, freq, {columns} FROM py_phrase_{length - 1} ORDER BY rowid").fetchall()
            except sqlite3.OperationalError:
                continue
            for phrase, frequency, *codes in rows:
                if not isinstance(phrase, str) or len(phrase) != length or not isinstance(frequency, int):
                    continue
                spelled = [syllable(codes[i], codes[i + 1]) for i in range(0, len(codes), 2)]
                if all(s in syllables for s in spelled):
                    out.append((phrase, " ".join(spelled), frequency))
    return out


# Width of the frequency bands whose median count sets the scale, and the
# words a band needs for its median to count.
BAND = 250
BAND_WORDS = 20


class Scale:
    """Puts the database's frequencies on the phrase list's counts.

    The two scales are not proportional (the database's grows like a
    logarithm, faster at its top), so each band of frequencies takes the
    median logarithm of the list's counts over the two-character words both
    hold, made non-decreasing, and a frequency is read off between the bands.
    """

    def __init__(self, rows: list[tuple[str, str, int]], counts: dict[str, int]) -> None:
        logs: dict[int, list[float]] = {}
        for phrase, _, frequency in rows:
            if len(phrase) == 2 and counts.get(phrase, 0) > 0:
                logs.setdefault(frequency // BAND, []).append(math.log(counts[phrase]))
        self.points: list[float] = []
        self.values: list[float] = []
        for band in sorted(logs):
            if len(logs[band]) < BAND_WORDS:
                continue
            value = statistics.median(logs[band])
            self.points.append((band + 0.5) * BAND)
            self.values.append(max(value, self.values[-1]) if self.values else value)

    def count(self, frequency: int) -> float:
        if not self.points:
            return 0.0
        i = bisect.bisect_left(self.points, frequency)
        if i == 0:
            return math.exp(self.values[0])
        if i == len(self.points):
            return math.exp(self.values[-1])
        left, right = self.points[i - 1], self.points[i]
        share = (frequency - left) / (right - left)
        return math.exp(self.values[i - 1] + share * (self.values[i] - self.values[i - 1]))
