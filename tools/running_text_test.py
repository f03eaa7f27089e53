#!/usr/bin/env python3
"""Reading manual pages' roff as running text, and weighing sources."""

import collections
import gzip
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import running_text  # noqa: E402
import running_text_counts  # noqa: E402


def page_clauses(roff: str) -> list[str]:
    return running_text.CLAUSE.findall(running_text.roff_prose(roff))


class RoffProseTest(unittest.TestCase):
    def test_clauses_of_a_manual_page(self):
        cases = [
            ("a font change inside a clause keeps it whole", "使用\\fB命令\\fR来列出\n", ["使用命令来列出"]),
            ("a macro's arguments are text", '.SH "描述"\n.B 粗体的话\n', ["描述", "粗体的话"]),
            ("comments are dropped", '.\\" 注释的话\n正文 \\" 行尾注释\n', ["正文"]),
            ("unfilled blocks hold commands", ".nf\n示例命令\n.fi\n说明\n", ["说明"]),
            ("examples and macro definitions too", ".EX\n例子\n.EE\n.de XX\n定义\n..\n正文\n", ["正文"]),
            ("a named character ends a clause", "前面\\(em后面\n", ["前面", "后面"]),
            ("a line break is a blank", "第一行\n第二行\n", ["第一行", "第二行"]),
            ("a page that only points at another has no text", ".so man1/other.1\n文字\n", []),
        ]
        for name, roff, expected in cases:
            with self.subTest(name):
                self.assertEqual(page_clauses(roff), expected)

    def test_pages_are_told_from_html_and_read_once_under_two_names(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            with gzip.open(root / "ls.1.gz", "wt", encoding="utf-8") as page:
                page.write(".SH 名称\n列出\\fI目录\\fP内容\n")
            (root / "dir.1.gz").symlink_to(root / "ls.1.gz")
            (root / "page.html").write_text("<p>网页<code>代码</code>正文</p>", encoding="utf-8")
            self.assertEqual(list(running_text.clauses([root / "ls.1.gz", root / "dir.1.gz", root / "page.html"])),
                             ["名称", "列出目录内容", "网页", "正文"])


class SourceWeightsTest(unittest.TestCase):
    def test_no_source_dominates_and_the_total_is_kept(self):
        # Sizes 100 and 10000: shares as 10 to 100, not 1 to 100.
        small, large = running_text_counts.source_weights([100, 10000])
        self.assertAlmostEqual(100 * small + 10000 * large, 10100)
        self.assertAlmostEqual((10000 * large) / (100 * small), 10)
        self.assertEqual(running_text_counts.source_weights([50, 50]), [1.0, 1.0])

    def test_runs_seen_once_in_each_source_count_as_seen_twice(self):
        first = (collections.Counter({"你好": 1}), collections.Counter({"我你": 1, "好吗": 1}))
        second = (collections.Counter({"你好": 1}), collections.Counter({"我你": 1}))
        words, runs = running_text_counts.weighed([first, second])
        self.assertEqual(dict(words), {"你好": 2.0})
        self.assertEqual(runs, {"我你": 2.0})


if __name__ == "__main__":
    unittest.main()
