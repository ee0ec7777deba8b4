#!/usr/bin/env python3
"""Cases of scripts/check_docs.py: each text with the phrases it must report."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, sys.argv[1])
import check_docs  # noqa: E402

CASES = [
    # (text, [(line, phrase), ...])
    ("Uploads come in later parts.", [(1, "comes in a later"), (1, "later part")]),
    ("The setting dialogs are\nnot built yet.", [(2, "not built yet")]),
    ("A stand-in index until the\nvehicle registry lands.", [(1, "until the ... lands")]),
    ("one\ntwo\nThe local service is Not Part of\nthis build.", [(3, "not part of this build")]),
    ("a class not written yet keeps its slot", [(1, "not written yet")]),
    # Sentences that say what stands stay quiet.
    ("It runs until the window is closed; a later request supersedes it.", []),
    ("The plane lands until the end.", []),
    ("Each part of the kit is built.", []),
]


def main():
    failed = 0
    for text, expected in CASES:
        got = [(line, name) for line, name, _ in check_docs.hits(text)]
        if sorted(got) != sorted(expected):
            print(f"FAIL {text!r}: expected {expected}, got {got}")
            failed += 1
    # The program over a tree: exit 1 and the file and line of the hit.
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "docs", "sub"))
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write("# Title\n\nWhat stands.\n")
        with open(os.path.join(root, "docs", "sub", "page.md"), "w") as f:
            f.write("# Page\nThe map\ncomes in a later release.\n")
        run = subprocess.run([sys.executable, os.path.join(sys.argv[1], "check_docs.py"), "--root", root],
                             capture_output=True, text=True)
        if run.returncode != 1 or "docs/sub/page.md:3: comes in a later" not in run.stdout:
            print(f"FAIL tree run: rc {run.returncode}, output {run.stdout!r} {run.stderr!r}")
            failed += 1
        os.remove(os.path.join(root, "docs", "sub", "page.md"))
        run = subprocess.run([sys.executable, os.path.join(sys.argv[1], "check_docs.py"), "--root", root],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"FAIL clean tree: rc {run.returncode}, output {run.stdout!r}")
            failed += 1
    total = len(CASES) + 2
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
