#!/usr/bin/env python3
"""Builds Quillix's simplified-Chinese pinyin dictionary and phrase list.

From Debian's Rime data, general text's phrases and the counts of running
text:
- essay.txt: the phrase list converted to simplified Chinese with OpenCC
  (t2s), the counts of texts that became equal added up, sorted by the bytes
  of the text. Each phrase that running text uses adds its count there, put
  on the list's scale (times the median ratio of list count to running-text
  count over the words of both) and weighed (RUNNING_WORDS_WEIGHT). librime
  reads the list as the preset vocabulary of the dictionary; the bridge
  searches it by bytes.
- general_counts.txt: the words of every reading that holds a word running
  text raised in essay.txt, each at the count general text alone gives it,
  in the same form: the bridge lets a word typed alone that general text
  counts far above the raised one lead, while sentences keep the raised
  weights.
- language_model_phrases.txt: the phrase list with general text's phrases
  added below, in the same form, for the language model, which counts the
  collocations inside them. The shipped list leaves them out: it stays
  within what its readers map (8 MiB), and they add nothing librime lacks.
- running_text_runs.txt: the collocations across words of running text, on
  the same scale and weighed (RUNNING_RUNS_WEIGHT), for the language model.
- quillix_pinyin.dict.yaml: the simplified pinyin dictionary merged with the
  larger traditional one converted the same way, one row per (text, reading),
  every weight on the scale of the phrase list above, since librime ranks the
  dictionary's rows against the phrases that only the list holds:
  - readings spell 略 and its kin "lve"/"nve", the spelling the schema's
    derivations reach from both ways of typing it;
  - rows the bridge's mainland filter would refuse are dropped (librime
    would still build sentences out of them, which the filter then refuses
    whole);
  - a text the phrase list holds weighs its count there, shared among its
    readings as the dictionaries share it; any other row weighs its
    dictionary weight times the median ratio of phrase count to dictionary
    weight over the phrases both hold.
  - phrases of general text (Debian's pinyin-database) that both sources
    lack are added with the database's reading, their frequency put on the
    same scale as general_phrases.py says.
    The database's own order among words both hold is not taken: it ranks
    more everyday senses below written ones than the phrase list does.
  - jieba's words that all three lack are added, read and weighed as
    jieba_words.py says, on the same scale.
  Rows of the traditional dictionary without a frequency take the
  traditional phrase list's count of their own (unconverted) text, rows with
  a percentage that share of it: a glyph that is rare in traditional text (开
  read "jian") must not inherit the count of the common character it became
  (開).
"""

import argparse
import pathlib
import statistics
import subprocess
import sys

import general_phrases
import jieba_words

SIMPLIFIED, TRADITIONAL = "simplified", "traditional"
RESPELLED = {"lue": "lve", "nue": "nve"}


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
    if not texts:
        return []
    result = subprocess.run([opencc, "-c", "t2s.json"], input="\n".join(texts) + "\n",
                            stdout=subprocess.PIPE, check=True, text=True, encoding="utf-8")
    lines = result.stdout.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) != len(texts):
        raise SystemExit("OpenCC changed the number of lines")
    return lines


def spelled(reading: str) -> str:
    return " ".join(RESPELLED.get(syllable, syllable) for syllable in reading.split(" "))


def character_readings(rows) -> dict[str, set[str]]:
    readings: dict[str, set[str]] = {}
    for text, reading, *_ in rows:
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


def frequency(field: str, text: str, counts: dict[str, int]) -> float:
    """A row's frequency: its own, a percentage of its text's count, or that count."""
    if field.endswith("%"):
        return counts.get(text, 0) * float(field[:-1]) / 100
    if field:
        return float(field)
    return counts.get(text, 0)


def shown_by_filter(rows: list[tuple[str, str]], program: str) -> list[bool]:
    """Asks the bridge's own mainland filter about every (text, reading)."""
    result = subprocess.run([program], input="".join(f"{text}\t{reading}\n" for text, reading in rows),
                            stdout=subprocess.PIPE, check=True, text=True, encoding="utf-8")
    verdicts = result.stdout.split("\n")[:-1]
    if len(verdicts) != len(rows):
        raise SystemExit("the filter answered a different number of rows")
    return [verdict == "1" for verdict in verdicts]


class Rows:
    """Dictionary rows keyed by (text, reading), each source's weight apart."""

    def __init__(self) -> None:
        self.weights: dict[tuple[str, str], dict[str, float]] = {}

    def add(self, source: str, text: str, reading: str, weight: float) -> None:
        by_source = self.weights.setdefault((text, spelled(reading)), {})
        by_source[source] = max(weight, by_source.get(source, weight))

    def keep_only(self, program: str) -> int:
        keys = list(self.weights)
        shown = shown_by_filter(keys, program)
        for key, keep in zip(keys, shown):
            if not keep:
                del self.weights[key]
        return shown.count(False)

    def texts(self) -> dict[str, list[str]]:
        readings: dict[str, list[str]] = {}
        for text, reading in self.weights:
            readings.setdefault(text, []).append(reading)
        return readings


def reading_shares(readings: list[str], weights: dict[tuple[str, str], dict[str, float]], text: str) -> list[float]:
    """How a text's count divides among its readings.

    Each source shares the text among the readings it gives; a reading takes
    the largest share any source gives it, and the shares are scaled to add
    up to one.
    """
    shares = [0.0] * len(readings)
    for source in (SIMPLIFIED, TRADITIONAL):
        given = [weights[(text, reading)].get(source) for reading in readings]
        present = [weight for weight in given if weight is not None]
        if not present:
            continue
        total = sum(present)
        for i, weight in enumerate(given):
            if weight is not None:
                shares[i] = max(shares[i], weight / total if total > 0 else 1 / len(present))
    total = sum(shares)
    return [share / total if total > 0 else 1 / len(readings) for share in shares]


def dictionary_weight(by_source: dict[str, float]) -> float:
    return by_source.get(SIMPLIFIED, by_source.get(TRADITIONAL, 0))


def essay_ratio(rows: Rows, counts: dict[str, int]) -> float:
    """Median of phrase count over dictionary weight, over the phrases of both."""
    totals: dict[str, float] = {}
    for (text, _), by_source in rows.weights.items():
        if len(text) > 1 and text in counts and SIMPLIFIED in by_source:
            totals[text] = totals.get(text, 0) + by_source[SIMPLIFIED]
    ratios = [counts[text] / total for text, total in totals.items() if total > 0]
    return statistics.median(ratios) if ratios else 1.0


def on_essay_scale(rows: Rows, counts: dict[str, int], ratio: float) -> dict[tuple[str, str], int]:
    scaled: dict[tuple[str, str], int] = {}
    for text, readings in rows.texts().items():
        if text in counts:
            shares = reading_shares(readings, rows.weights, text)
            for reading, share in zip(readings, shares):
                scaled[(text, reading)] = round(counts[text] * share)
        else:
            for reading in readings:
                scaled[(text, reading)] = round(dictionary_weight(rows.weights[(text, reading)]) * ratio)
    return scaled


# The share of a frequency decade's words that the phrase list must hold for
# their ratio to count: where it holds fewer, the ratio tells which words the
# list chose, not how their counts compare.
HELD_SHARE = 0.95


def jieba_ratio(jieba: list[tuple[str, int, str]], counts: dict[str, int]) -> float:
    """Median of phrase count over jieba frequency, over the words of both.

    Only decades of frequency (1-9, 10-99, ...) whose words the phrase list
    nearly all holds take part. In the rare decades it holds only the real
    words among jieba's fragments, each with a count far above its jieba
    frequency; a word it lacks is rarer than those, not as common.
    """
    words: dict[int, int] = {}
    ratios: dict[int, list[float]] = {}
    for word, frequency, _ in jieba:
        if len(word) > 1 and frequency > 0:
            band = len(str(frequency))
            words[band] = words.get(band, 0) + 1
            if word in counts:
                ratios.setdefault(band, []).append(counts[word] / frequency)
    held = [ratio for band, values in ratios.items() if len(values) >= HELD_SHARE * words[band] for ratio in values]
    return statistics.median(held) if held else 1.0


def with_jieba_words(weights: dict[tuple[str, str], int], counts: dict[str, int], path: pathlib.Path,
                     program: str) -> None:
    jieba = jieba_words.entries(path)
    known = set(counts) | {text for text, _ in weights}
    reader = jieba_words.Reader(weights)
    read = [(word, reader.reading(word), frequency) for word, frequency in jieba_words.missing_words(jieba, known)]
    read = [(word, reading, frequency) for word, reading, frequency in read if reading]
    shown = shown_by_filter([(word, reading) for word, reading, _ in read], program)
    ratio = jieba_ratio(jieba, counts)
    added = 0
    for (word, reading, frequency), keep in zip(read, shown):
        if keep:
            weights[(word, reading)] = round(frequency * ratio)
            added += 1
    print(f"pinyin dictionary: {added} words of jieba added; phrase count / jieba frequency median {ratio:.3f}",
          file=sys.stderr)


# How much running text counts beside the phrase list, once on its scale:
# its words in the phrase list (and so in the dictionary's weights), and its
# collocations across words in the language model (chosen as TUNING.md
# beside this file records).
RUNNING_WORDS_WEIGHT = 1.0
RUNNING_RUNS_WEIGHT = 10.0


# General text's phrases that neither source holds are added when the
# database's frequency reaches GENERAL_FLOOR and they are GENERAL_SHORTEST to
# GENERAL_LONGEST characters long: below that floor its phrases are mostly
# fragments of single web pages, longer ones seldom come back, and its
# two-character phrases that no dictionary holds are pieces of two words
# (的都, 号和), which would crowd the words out of initials rows (chosen as
# TUNING.md beside this file records).
GENERAL_FLOOR = 2000
GENERAL_SHORTEST = 3
GENERAL_LONGEST = 4
# Their weight in the dictionary, a share of their count: sentences take them
# as readily at a tenth, and the rows of initials, which librime orders by
# weight alone, keep real words before them.
GENERAL_WEIGHT = 0.1


def general_counts(rows: list[tuple[str, str, int]], counts: dict[str, int]) -> dict[str, dict[str, int]]:
    """Each general phrase's readings with its count on the phrase list's scale."""
    scale = general_phrases.Scale(rows, counts)
    out: dict[str, dict[str, int]] = {}
    for phrase, reading, frequency in rows:
        if GENERAL_SHORTEST <= len(phrase) <= GENERAL_LONGEST and frequency >= GENERAL_FLOOR:
            out.setdefault(phrase, {})[spelled(reading)] = max(1, round(scale.count(frequency)))
    return out


def with_general_phrases(weights: dict[tuple[str, str], int], counts: dict[str, int],
                         general: dict[str, dict[str, int]], program: str) -> dict[str, int]:
    """Adds general text's phrases that both sources lack, read as general text reads them.

    A phrase general text reads several ways (its frequency is the same for
    each) takes the reading the dictionary's own readings give it, and is
    left out when they give none of those. Returns the phrases added with
    their counts.
    """
    known = set(counts) | {text for text, _ in weights}
    reader = jieba_words.Reader(weights)
    read = []
    for phrase, by_reading in general.items():
        # One character over and over (和和和和) is noise of web pages.
        if phrase in known or not jieba_words.IDEOGRAPHS.fullmatch(phrase) or len(set(phrase)) == 1:
            continue
        reading = next(iter(by_reading)) if len(by_reading) == 1 else reader.reading(phrase)
        if reading in by_reading:
            read.append((phrase, reading, by_reading[reading]))
    shown = shown_by_filter([(phrase, reading) for phrase, reading, _ in read], program)
    added: dict[str, int] = {}
    for (phrase, reading, count), keep in zip(read, shown):
        if keep:
            weights[(phrase, reading)] = max(1, round(count * GENERAL_WEIGHT))
            added[phrase] = count
    print(f"pinyin dictionary: {len(added)} phrases of general text added", file=sys.stderr)
    return added


def counted(path: pathlib.Path) -> list[tuple[str, float]]:
    """(text, count) of each line "text<TAB>count", the count decimal, as weighing sources leaves it."""
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        text, _, count = line.partition("\t")
        whole, _, fraction = count.partition(".")
        if text and whole.isdigit() and (not fraction or fraction.isdigit()):
            rows.append((text, float(count)))
    return rows


def running_text_ratio(words: list[tuple[str, float]], counts: dict[str, int]) -> float:
    ratios = [counts[word] / count for word, count in words if count > 0 and counts.get(word, 0) > 0]
    return statistics.median(ratios) if ratios else 1.0


def general_counts_of_raised(weights: dict[tuple[str, str], int], counts: dict[str, int],
                             general_only: dict[str, int]) -> dict[str, int]:
    """The phrase list's words of every reading that holds a word running text raised, at general text's count.

    Words of one character are left out: they are read in sentences, not
    typed alone as words.
    """
    by_reading: dict[str, list[str]] = {}
    for text, reading in weights:
        if len(text) > 1 and text in counts:
            by_reading.setdefault(reading, []).append(text)
    out: dict[str, int] = {}
    for texts in by_reading.values():
        if any(text in general_only for text in texts):
            for text in texts:
                out[text] = general_only.get(text, counts[text])
    return out


def write_phrases(path: pathlib.Path, counts: dict[str, int]) -> None:
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{text}\t{counts[text]}\n" for text in sorted(counts, key=lambda t: t.encode("utf-8")))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--simplified", required=True, type=pathlib.Path, help="pinyin_simp.dict.yaml")
    parser.add_argument("--traditional", required=True, type=pathlib.Path, help="luna_pinyin.dict.yaml")
    parser.add_argument("--essay", required=True, type=pathlib.Path, help="essay.txt")
    parser.add_argument("--general", required=True, type=pathlib.Path, help="pinyin-database's main.db")
    parser.add_argument("--jieba", required=True, type=pathlib.Path, help="jieba's dict.txt")
    parser.add_argument("--running-words", required=True, type=pathlib.Path, help="word counts of running text")
    parser.add_argument("--running-runs", required=True, type=pathlib.Path,
                        help="counts of running text's collocations across words")
    parser.add_argument("--filter", required=True, help="the mainland filter's row checker")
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

    syllables = {reading for text, reading, _ in simple if len(text) == 1}
    general_rows = general_phrases.entries(args.general, syllables | set(RESPELLED))
    general = general_counts(general_rows, counts)

    running_words = counted(args.running_words)
    running_ratio = running_text_ratio(running_words, counts)
    general_only: dict[str, int] = {}
    for word, count in running_words:
        added = round(count * running_ratio * RUNNING_WORDS_WEIGHT)
        if word in counts and added > 0:
            general_only.setdefault(word, counts[word])
            counts[word] += added
    print(f"phrase list: running text added at list count / running-text count median {running_ratio:.3f}",
          file=sys.stderr)

    unchanged = [row for text, row in zip(converted_traditional, traditional) if text == row[0]]
    readings = character_readings(simple + unchanged)
    rows = Rows()
    for text, reading, field in simple:
        rows.add(SIMPLIFIED, text, reading, frequency(field, text, counts))
    for text, (original, reading, field) in zip(converted_traditional, traditional):
        if keeps_readings(original, text, reading, readings):
            rows.add(TRADITIONAL, text, reading, frequency(field, original, traditional_counts))

    refused = rows.keep_only(args.filter)
    ratio = essay_ratio(rows, counts)
    print(f"pinyin dictionary: {refused} rows refused by the mainland filter dropped; "
          f"phrase count / dictionary weight median {ratio:.3f}", file=sys.stderr)
    weights = on_essay_scale(rows, counts, ratio)
    general_added = with_general_phrases(weights, counts, general, args.filter)
    with_jieba_words(weights, counts, args.jieba, args.filter)

    args.output.mkdir(parents=True, exist_ok=True)
    with open(args.output / "quillix_pinyin.dict.yaml", "w", encoding="utf-8", newline="\n") as out:
        out.write("# Quillix pinyin dictionary, generated at build time from Debian's Rime data.\n"
                  "---\nname: quillix_pinyin\nversion: \"1\"\nsort: by_weight\n"
                  "use_preset_vocabulary: true\n...\n\n")
        out.writelines(f"{text}\t{reading}\t{weight}\n" for (text, reading), weight in weights.items())
    write_phrases(args.output / "essay.txt", counts)
    write_phrases(args.output / "general_counts.txt", general_counts_of_raised(weights, counts, general_only))
    write_phrases(args.output / "language_model_phrases.txt", counts | general_added)
    with open(args.output / "running_text_runs.txt", "w", encoding="utf-8", newline="\n") as out:
        out.writelines(f"{run}\t{count * running_ratio * RUNNING_RUNS_WEIGHT:.1f}\n" for run, count in counted(args.running_runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
