#!/usr/bin/env python3
"""Runs of Chinese text in HTML documents.

Reads the prose of each document (leaving out scripts, styles and program
text in <pre> and <code>, which hold commands rather than sentences) and
splits it into clauses: maximal runs of CJK ideographs. Punctuation, Latin
letters, digits and blanks all end a clause, since none of them is typed as
pinyin.
"""

import gzip
import html.parser
import pathlib
import re
from collections.abc import Iterable, Iterator

CLAUSE = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff]+")
SKIPPED = {"script", "style", "pre", "code", "tt", "kbd", "samp"}


class _Prose(html.parser.HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.depth = 0
        self.pieces: list[str] = []

    def handle_starttag(self, tag, attrs):
        if tag in SKIPPED:
            self.depth += 1

    def handle_endtag(self, tag):
        if tag in SKIPPED and self.depth > 0:
            self.depth -= 1

    def handle_data(self, data):
        # A break between pieces keeps text of neighbouring elements apart.
        self.pieces.append(" " if self.depth else data)
        self.pieces.append(" ")


def prose(path: pathlib.Path) -> str:
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        parser = _Prose()
        parser.feed(f.read())
        parser.close()
    return "".join(parser.pieces)


def clauses(paths: Iterable[pathlib.Path]) -> Iterator[str]:
    for path in paths:
        yield from CLAUSE.findall(prose(path))
