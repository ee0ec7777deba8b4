#!/usr/bin/env python3
"""Lists the exports of libhubwire.so and libstreamio.so that no test calls.

An export counts as called when a test source under tests/ names it in code:
comments and string literals do not count (the load tests keep plain lists of
names in strings, and the export-surface test reads a list file), except a
name handed to dlsym, which the test then calls through the pointer.

Usage: uncalled_exports.py [BUILD_DIR] [--quiet]
Prints each uncalled export and the count per library; exits 1 when any
library has an uncalled export, 2 when a library is not built.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARIES = ("libhubwire.so", "libstreamio.so")
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")

TOKEN = re.compile(
    r'//[^\n]*'                      # line comment
    r'|/\*.*?\*/'                    # block comment
    r'|R"([^(]*)\(.*?\)\1"'          # raw string
    r'|"(?:\\.|[^"\\\n])*"'          # string
    r"|'(?:\\.|[^'\\\n])*'",         # character
    re.S)
DLSYM = re.compile(r'dlsym\s*\([^,()]*,\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*\)')
WORD = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')


def find_library(build_dir, name):
    for folder, _dirs, files in os.walk(build_dir):
        if name in files:
            return os.path.join(folder, name)
    return None


def exports(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3 or parts[1] not in ("T", "W", "i"):
            continue
        name = parts[2].split("@")[0]
        if name.startswith("_"):  # C++ and runtime symbols are no API
            continue
        names.add(name)
    return names


def called_names(tests_dir):
    names = set()
    for folder, _dirs, files in os.walk(tests_dir):
        for f in files:
            if not f.endswith(SOURCE_SUFFIXES):
                continue
            with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
                text = src.read()
            names.update(DLSYM.findall(text))
            names.update(WORD.findall(TOKEN.sub(" ", text)))
    return names


def main(argv):
    quiet = "--quiet" in argv
    args = [a for a in argv if not a.startswith("--")]
    build_dir = os.path.abspath(args[0]) if args else os.path.join(ROOT, "build")
    called = called_names(os.path.join(ROOT, "tests"))
    status = 0
    for lib in LIBRARIES:
        path = find_library(build_dir, lib)
        if not path:
            print(f"{lib}: not built under {build_dir}", file=sys.stderr)
            status = 2
            continue
        missing = sorted(exports(path) - called)
        if not quiet:
            for name in missing:
                print(f"{lib}: {name}")
        print(f"{lib}: {len(missing)} exports no test calls")
        if missing and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
