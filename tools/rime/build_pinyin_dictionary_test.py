#!/usr/bin/env python3
"""Runs the dictionary builder on small Rime sources with the real OpenCC and
the bridge's own mainland filter (QUILLIX_FILTER_ROWS)."""

import os
import pathlib
import sqlite3
import subprocess
import sys
import tempfile
import unittest

BUILDER = pathlib.Path(__file__).with_name("build_pinyin_dictionary.py")
HEADER = "# a comment\n---\nname: x\nsort: by_weight\n...\n\n"


def write_general(path: pathlib.Path, rows: list[tuple[str, int, list[tuple[int, int]]]]) -> None:
    """A phrase database of (phrase, frequency, (initial, final) per syllable) rows."""
    with sqlite3.connect(path) as db:
        for length in sorted({len(phrase) for phrase, _, _ in rows}):
            columns = "".join(f", s{i} INTEGER, y{i} INTEGER" for i in range(length))
            db.execute(f"CREATE TABLE py_phrase_{length - 1} (phrase TEXT, freq INTEGER{columns})")
        for phrase, frequency, codes in rows:
            values = [phrase, frequency] + [code for pair in codes for code in pair]
            db.execute(f"INSERT INTO py_phrase_{len(phrase) - 1} VALUES ({', '.join('?' * len(values))})", values)
    db.close()


def build(simplified: str, traditional: str, essay: str, jieba: str = "", running_words: str = "",
          running_runs: str = "", runs_out: list | None = None,
          general: list | None = None, model_phrases_out: list | None = None,
          general_counts_out: list | None = None) -> tuple[list[list[str]], list[list[str]]]:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        write_general(root / "main.db", general or [])
        (root / "simp.dict.yaml").write_text(HEADER + simplified, encoding="utf-8")
        (root / "trad.dict.yaml").write_text(HEADER + traditional, encoding="utf-8")
        (root / "essay.txt").write_text(essay, encoding="utf-8")
        (root / "jieba.txt").write_text(jieba, encoding="utf-8")
        (root / "words.txt").write_text(running_words, encoding="utf-8")
        (root / "runs.txt").write_text(running_runs, encoding="utf-8")
        subprocess.run([sys.executable, str(BUILDER), "--simplified", str(root / "simp.dict.yaml"),
                        "--traditional", str(root / "trad.dict.yaml"), "--essay", str(root / "essay.txt"),
                        "--jieba", str(root / "jieba.txt"), "--general", str(root / "main.db"), "--filter", os.environ["QUILLIX_FILTER_ROWS"],
                        "--running-words", str(root / "words.txt"), "--running-runs", str(root / "runs.txt"),
                        "--opencc", os.environ.get("QUILLIX_OPENCC", "opencc"),
                        "--output", str(root / "out")], check=True, stderr=subprocess.DEVNULL)
        dictionary = (root / "out" / "quillix_pinyin.dict.yaml").read_text(encoding="utf-8")
        phrases = (root / "out" / "essay.txt").read_bytes().decode("utf-8")
        if model_phrases_out is not None:
            model_phrases_out += [line.split("\t") for line in
                                  (root / "out" / "language_model_phrases.txt").read_text(encoding="utf-8").splitlines()]
        if general_counts_out is not None:
            general_counts_out += [line.split("\t") for line in
                                   (root / "out" / "general_counts.txt").read_text(encoding="utf-8").splitlines()]
        if runs_out is not None:
            runs_out += [line.split("\t") for line in (root / "out" / "running_text_runs.txt").read_text().splitlines()]
    body = dictionary.split("\n...\n", 1)[1]
    return ([line.split("\t") for line in body.splitlines() if line],
            [line.split("\t") for line in phrases.splitlines()])


class BuildPinyinDictionaryTest(unittest.TestCase):
    def assertRows(self, cases):
        for name, sources, expected in cases:
            with self.subTest(name):
                rows, _ = build(*sources)
                self.assertEqual(sorted(rows), sorted(expected))

    def test_every_weight_is_on_the_phrase_list_scale(self):
        # 你好, 我们 and 时间 are in both: ratios 2, 4 and 10, median 4.
        both = "你好\tni hao\t10\n我们\two men\t10\n时间\tshi jian\t10\n"
        counts = "你好\t20\n我们\t40\n时间\t100\n"
        self.assertRows([
            ("a listed text weighs its count", (both, "", counts),
             [["你好", "ni hao", "20"], ["我们", "wo men", "40"], ["时间", "shi jian", "100"]]),
            ("an unlisted text weighs its weight times the median ratio", (both + "等价\tdeng jia\t5\n", "", counts),
             [["你好", "ni hao", "20"], ["我们", "wo men", "40"], ["时间", "shi jian", "100"],
              ["等价", "deng jia", "20"]]),
            ("a count is shared among readings as the dictionary shares them",
             ("行\txing\t60\n行\thang\t40\n", "", "行\t1000\n"), [["行", "xing", "600"], ["行", "hang", "400"]]),
            ("a traditional row of a listed text weighs the simplified count",
             ("后\thou\t1\n来\tlai\t1\n", "後來\thou lai\t\n", "後來\t5\n后来\t7\n"),
             [["后", "hou", "1"], ["来", "lai", "1"], ["后来", "hou lai", "12"]]),
        ])

    def test_traditional_percentages_share_the_count_among_readings(self):
        rows, _ = build("", "行\thang\t10%\n行\txing\t90%\n", "行\t1000\n")
        self.assertEqual(sorted(rows), [["行", "hang", "100"], ["行", "xing", "900"]])

    def test_lue_and_nue_are_spelled_lve_and_nve_and_merged(self):
        self.assertRows([
            ("every source's lue becomes lve", ("略\tlue\t10\n", "略\tlve\t\n", "略\t30\n"), [["略", "lve", "30"]]),
            ("inside phrases too", ("策略\tce lue\t10\n疟疾\tnue ji\t5\n", "", ""),
             [["策略", "ce lve", "10"], ["疟疾", "nve ji", "5"]]),
            ("other ue syllables stay", ("学\txue\t10\n月\tyue\t10\n", "", ""), [["学", "xue", "10"], ["月", "yue", "10"]]),
        ])

    def test_rows_the_mainland_filter_refuses_are_dropped(self):
        self.assertRows([
            ("a character outside the standard list", ("後\thou\t10\n后\thou\t20\n", "", ""), [["后", "hou", "20"]]),
            ("a reading that is not modern", ("台\ttai\t60\n台\tyi\t40\n", "", "台\t100\n"), [["台", "tai", "100"]]),
            ("a phrase holding a refused reading", ("乾坤\tqian kun\t10\n乾净\tgan jing\t10\n", "", ""),
             [["乾坤", "qian kun", "10"]]),
        ])

    def test_words_only_jieba_holds_are_added_when_their_reading_is_sure(self):
        chars = "哈\tha\t10\n希\txi\t10\n人\tren\t10\n家\tjia\t10\n"
        added = lambda rows: [row for row in rows if len(row[0]) > 1]
        cases = [
            ("read from its characters", (chars, "", "", "哈希 3 nrt\n"), [["哈希", "ha xi", "3"]]),
            ("a word the sources hold stays as it is", (chars + "人家\tren jia\t7\n", "", "", "人家 900 n\n"),
             [["人家", "ren jia", "7"]]),
            ("a word the phrase list holds is not added", (chars, "", "人家\t5\n", "人家 900 n\n"), []),
            ("a character read two ways leaves it out", (chars + "行\txing\t60\n行\thang\t40\n", "", "", "行人 5 n\n"), []),
            ("unless one reading holds nearly all its count",
             (chars + "行\txing\t95\n行\thang\t5\n", "", "", "行人 5 n\n"), [["行人", "xing ren", "5"]]),
            ("or a phrase of the dictionary reads it", (chars + "行\txing\t60\n行\thang\t40\n银行\tyin hang\t9\n", "", "",
                                                       "银行家 5 n\n"), [["银行", "yin hang", "9"], ["银行家", "yin hang jia", "5"]]),
            ("weighed by the ratio of the frequencies the phrase list nearly all holds",
             (chars + "人家\tren jia\t7\n", "", "人家\t2000\n", "人家 1000 n\n哈希 3 nrt\n"),
             [["人家", "ren jia", "2000"], ["哈希", "ha xi", "6"]]),
        ]
        for name, sources, expected in cases:
            with self.subTest(name):
                self.assertEqual(added(build(*sources)[0]), expected)

    def test_junk_of_jieba_is_not_added(self):
        chars = "无\twu\t9\n效\txiao\t9\n地\tdi\t9\n几\tji\t9\n十\tshi\t9\n载\tzai\t9\n施\tshi\t9\n仁\tren\t9\n义\tyi\t9\n"
        for name, jieba in [("an adverb in 地 of a known word", "无效地 3 l\n"), ("a numeral compound", "几十载 2 m\n"),
                            ("a fragment tagged as a name", "施仁义 6 nr\n")]:
            with self.subTest(name):
                rows, _ = build(chars + "无效\twu xiao\t9\n", "", "", jieba)
                self.assertEqual([row for row in rows if len(row[0]) > 2], [])

    def test_a_replaced_character_keeps_only_readings_of_its_simplified_form(self):
        rows, _ = build("干\tgan\t900\n净\tjing\t90\n", "乾\tqian\t\n乾淨\tgan jing\t\n", "乾\t40\n乾淨\t30\n")
        self.assertIn(["干净", "gan jing", "30"], rows)
        self.assertNotIn("qian", [reading for _, reading, _ in rows])

    def test_running_text_counts_on_the_phrase_list_scale(self):
        # 你好 and 我们 are in both: ratios 10 and 30, median 20; words then
        # count once, collocations ten times. Words the phrase list
        # lacks are not added to it. Weighed sources leave decimal counts.
        runs = []
        rows, phrases = build("你好\tni hao\t1\n", "", "你好\t100\n我们\t300\n",
                              running_words="你好\t10\n我们\t10.00\n调试\t2\n哈希\t4\n", running_runs="我你好\t3.00\n",
                              runs_out=runs)
        self.assertEqual(phrases, [["你好", "300"], ["我们", "500"]])
        self.assertEqual(rows, [["你好", "ni hao", "300"]])
        self.assertEqual(runs, [["我你好", "600.0"]])

    def test_general_counts_hold_the_words_of_each_reading_running_text_raised_at_the_lists_own_count(self):
        # Running text raises 背景 (ratio median of 10 and 9: 9.5) and 好;
        # 北京 shares 背景's reading, 你好 shares none with a raised word, and
        # a single character is left out.
        counts = []
        _, phrases = build("背景\tbei jing\t1\n北京\tbei jing\t1\n你好\tni hao\t1\n好\thao\t1\n", "",
                           "背景\t100\n北京\t500\n你好\t50\n好\t9\n", running_words="背景\t10\n好\t1\n",
                           general_counts_out=counts)
        self.assertEqual(dict(phrases)["背景"], "195")
        self.assertEqual(counts, [["北京", "500"], ["背景", "100"]])

    def test_phrases_only_general_text_holds_are_added_on_the_phrase_list_scale(self):
        # Twenty words both hold at frequency 3000, each counted 100 in the
        # phrase list, put 3000 at 100, weighed a tenth of it in the
        # dictionary; (initial, final) codes: z 22, ao 28,
        # d 4, ian 36, sh 17, ui 53, zh 23, ch 3, ang 27, e 29, n 12, i 34,
        # h 7, l 10, ue 52.
        chars = ("早\tzao\t9\n点\tdian\t9\n睡\tshui\t9\n长\tzhang\t95\n长\tchang\t5\n得\tde\t9\n你\tni\t9\n好\thao\t9\n"
                 "略\tlve\t9\n")
        scale_words = [a + b for a in "天地人山水" for b in "日月星云"]
        essay = "".join(f"{word}\t100\n" for word in scale_words)
        scale = [(word, 3000, [(12, 34), (7, 28)]) for word in scale_words]
        zao_dian_shui = [(22, 28), (4, 36), (17, 53)]
        added = lambda rows: sorted(row for row in rows if len(row[0]) > 1)
        cases = [
            ("read as the database reads it", [("早点睡", 3000, zao_dian_shui)], [["早点睡", "zao dian shui", "10"]]),
            ("lue is spelled lve", [("略早点", 3000, [(10, 52)] + zao_dian_shui[:2])], [["略早点", "lve zao dian", "10"]]),
            ("two characters", [("早点", 3000, zao_dian_shui[:2])], []),
            ("below the floor", [("早点睡", 1999, zao_dian_shui)], []),
            ("longer than four characters", [("你早点睡好", 3000, [(12, 34)] + zao_dian_shui + [(7, 28)])], []),
            ("a phrase the sources hold keeps its weight", [("你好", 9000, [(12, 34), (7, 28)])], []),
            ("read two ways, the dictionary's reading",
             [("长得早", 3000, [(23, 27), (4, 29), (22, 28)]), ("长得早", 3000, [(3, 27), (4, 29), (22, 28)])],
             [["长得早", "zhang de zao", "10"]]),
            ("one character over and over", [("早早早", 3000, [(22, 28)] * 3)], []),
        ]
        for name, general, expected in cases:
            with self.subTest(name):
                model_phrases = []
                rows, phrases = build(chars + "你好\tni hao\t9\n", "", essay, general=scale + general,
                                      model_phrases_out=model_phrases)
                self.assertEqual(added(rows), sorted(expected + [["你好", "ni hao", "9"]]))
                # Only the language model's list holds them beside the phrase list.
                self.assertEqual(sorted(model_phrases), sorted(phrases + [[text, "100"] for text, _, _ in expected]))

    def test_phrase_list_is_simplified_merged_and_sorted_by_bytes(self):
        _, phrases = build("", "", "後來\t5\n后来\t7\n你好\t3\na\t1\n你\t2\n")
        self.assertEqual(phrases, [["a", "1"], ["你", "2"], ["你好", "3"], ["后来", "12"]])


if __name__ == "__main__":
    unittest.main()
