#!/usr/bin/env python3
"""Runs the dictionary builder on small Rime sources with the real OpenCC."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

BUILDER = pathlib.Path(__file__).with_name("build_pinyin_dictionary.py")
HEADER = "# a comment\n---\nname: x\nsort: by_weight\n...\n\n"


def build(simplified: str, traditional: str, essay: str) -> tuple[list[list[str]], list[list[str]]]:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "simp.dict.yaml").write_text(HEADER + simplified, encoding="utf-8")
        (root / "trad.dict.yaml").write_text(HEADER + traditional, encoding="utf-8")
        (root / "essay.txt").write_text(essay, encoding="utf-8")
        subprocess.run([sys.executable, str(BUILDER), "--simplified", str(root / "simp.dict.yaml"),
                        "--traditional", str(root / "trad.dict.yaml"), "--essay", str(root / "essay.txt"),
                        "--output", str(root / "out")], check=True)
        dictionary = (root / "out" / "quillix_pinyin.dict.yaml").read_text(encoding="utf-8")
        phrases = (root / "out" / "essay.txt").read_bytes().decode("utf-8")
    body = dictionary.split("\n...\n", 1)[1]
    return ([line.split("\t") for line in body.splitlines() if line],
            [line.split("\t") for line in phrases.splitlines()])


class BuildPinyinDictionaryTest(unittest.TestCase):
    def test_one_row_per_text_and_reading_with_the_highest_frequency(self):
        rows, _ = build("后\thou\t10\n你\tni\t70\n", "後\thou\t\n你\tni\t5\n", "後\t50\n")
        self.assertEqual(rows, [["后", "hou", "50"], ["你", "ni", "70"]])

    def test_traditional_rows_are_weighed_by_their_own_text(self):
        # 开 is a rare glyph in traditional text; 開 is the common one it stands for.
        rows, _ = build("开\tkai\t900\n", "开\tjian\t50%\n開\tkai\t\n", "开\t10\n開\t1000\n")
        self.assertEqual(rows, [["开", "kai", "1000"], ["开", "jian", "5"]])

    def test_a_replaced_character_keeps_only_readings_of_its_simplified_form(self):
        rows, _ = build("干\tgan\t900\n净\tjing\t90\n", "乾\tqian\t\n乾淨\tgan jing\t\n", "乾\t40\n乾淨\t30\n")
        self.assertIn(["干净", "gan jing", "30"], rows)
        self.assertNotIn("qian", [reading for _, reading, _ in rows])

    def test_phrase_list_is_simplified_merged_and_sorted_by_bytes(self):
        _, phrases = build("", "", "後來\t5\n后来\t7\n你好\t3\na\t1\n你\t2\n")
        self.assertEqual(phrases, [["a", "1"], ["你", "2"], ["你好", "3"], ["后来", "12"]])


if __name__ == "__main__":
    unittest.main()
