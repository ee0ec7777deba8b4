#!/usr/bin/env python3
"""Fails when the README or a page under docs/ promises work that is still to come.

Such sentences ("comes in a later part", "not built yet", "until the registry
lands") go stale the day the work lands, and a reader who trusts them is misled.
A page says what stands today; a limit says why it is one.

  check_docs.py [--root DIR]

Reads DIR/README.md and every DIR/docs/**/*.md (DIR: the repository root by
default). Line breaks and runs of blanks count as one blank, so a phrase split
over two lines is found too. Exit status 1 and one line per hit
("file:line: phrase: text") when a phrase is found.
"""
import argparse
import os
import re
import sys

# Phrases of work still to come; matched case-insensitively across line breaks.
PHRASES = [
    ("later part", r"\blater\s+parts?\b"),
    ("not built yet", r"\bnot\s+built\s+yet\b"),
    ("comes in a later", r"\bcomes?\s+in\s+(?:a\s+)?later\b"),
    ("until the ... lands", r"\buntil\s+the\s+(?:[^\s.;:]+\s+){0,6}?lands?\b"),
    ("not part of this build", r"\bnot\s+part\s+of\s+this\s+build\b"),
    ("not written yet", r"\bnot\s+written\s+yet\b"),
]


def pages(root):
    readme = os.path.join(root, "README.md")
    if os.path.isfile(readme):
        yield readme
    docs = os.path.join(root, "docs")
    for folder, dirs, files in os.walk(docs):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def hits(text):
    """(line number, phrase name, matched text) of every phrase in the text."""
    # One blank for every run of white space, with a map back to line numbers.
    flat, lines = [], []
    line, blank = 1, False
    for ch in text:
        if ch.isspace():
            if not blank:
                flat.append(" ")
                lines.append(line)
            blank = True
            if ch == "\n":
                line += 1
        else:
            flat.append(ch)
            lines.append(line)
            blank = False
    flat = "".join(flat)
    found = []
    for name, pattern in PHRASES:
        for m in re.finditer(pattern, flat, re.IGNORECASE):
            found.append((lines[m.start()], name, m.group(0)))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    bad = 0
    count = 0
    for path in pages(root):
        count += 1
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for line, name, matched in hits(text):
            print(f"{os.path.relpath(path, root)}:{line}: {name}: {matched}")
            bad += 1
    if count == 0:
        print(f"check_docs: no README.md or docs/*.md under {root}", file=sys.stderr)
        return 2
    if bad:
        print(f"check_docs: {bad} sentence(s) of work still to come; say what stands today", file=sys.stderr)
        return 1
    print(f"check_docs: {count} pages read, no stale phrase")
    return 0


if __name__ == "__main__":
    sys.exit(main())
