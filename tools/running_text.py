#!/usr/bin/env python3
"""Runs of Chinese text in HTML documents and manual pages.

Reads the prose of each document (leaving out scripts, styles and program
text in <pre> and <code> of HTML, and the unfilled blocks, examples and
macro definitions of a manual page's roff, which hold commands rather than
sentences) and splits it into clauses: maximal runs of CJK ideographs.
Punctuation, Latin letters, digits and blanks all end a clause, since none
of them is typed as pinyin.

Roff is read here rather than through a formatter: a formatter wraps its
output at a line width, cutting clauses at arbitrary characters, while in
the source a line break is only a blank.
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


# A manual page: "name.section", gzipped or not ("ls.1.gz", "smb.conf.5").
MANUAL_PAGE = re.compile(r"\.[1-9][a-z]*(\.gz)?$")
# Blocks of a manual page that hold no sentences: unfilled text and examples,
# macro definitions and tables' format lines, each up to its closing request.
ROFF_BLOCKS = {"nf": "fi", "EX": "EE", "de": ".", "am": ".", "ig": ".", "TS": "TE", "EQ": "EN", "PS": "PE"}
ROFF_REQUEST = re.compile(r"^[.'][ \t]*([A-Za-z]{1,2}|\.)?(.*)$")
# Escapes of roff: font and size changes, named and special characters,
# strings, and the zero-width and spacing marks. A font change inside a
# clause must not split it, so escapes without a glyph vanish.
ROFF_GLYPH_ESCAPES = re.compile(r"\\(\([a-zA-Z0-9]{2}|\[[^\]]*\]|\*(\(..|\[[^\]]*\]|.)|[-e ~0])")
ROFF_SILENT_ESCAPES = re.compile(r"\\(f(\(..|\[[^\]]*\]|.)|s[-+]?\d+|[&,/|^%c]|k.|[hvwoxXzZ]'[^']*')")
ROFF_COMMENT = re.compile(r'\\".*$')


def _roff_text(line: str) -> str:
    line = ROFF_COMMENT.sub("", line)
    line = ROFF_SILENT_ESCAPES.sub("", line)
    return ROFF_GLYPH_ESCAPES.sub(" ", line)


def roff_prose(source: str) -> str:
    """The text of a manual page's roff, one source line a line."""
    pieces: list[str] = []
    closing = None
    for line in source.splitlines():
        request = ROFF_REQUEST.match(line)
        name = request.group(1) if request else None
        if closing is not None:
            if request and name == closing:
                closing = None
            continue
        if request is None:
            pieces.append(_roff_text(line))
        elif name in ROFF_BLOCKS:
            closing = ROFF_BLOCKS[name]
        elif name == "so":
            return ""
        else:
            # A macro's arguments (a heading, a bold phrase) are text too.
            pieces.append(_roff_text(request.group(2)).replace('"', " "))
    return "\n".join(pieces)


def prose(path: pathlib.Path) -> str:
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        source = f.read()
    if MANUAL_PAGE.search(path.name):
        return roff_prose(source)
    parser = _Prose()
    parser.feed(source)
    parser.close()
    return "".join(parser.pieces)


def clauses(paths: Iterable[pathlib.Path]) -> Iterator[str]:
    # A page linked under a second name is read once.
    for path in dict.fromkeys(path.resolve() for path in paths):
        yield from CLAUSE.findall(prose(path))
