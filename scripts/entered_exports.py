#!/usr/bin/env python3
"""Fails naming each export of libhubwire.so and libstreamio.so that no test entered.

Reads the counters of a coverage build (cmake -DFLEET_COVERAGE=ON, gcc's
--coverage; scripts/setup.sh coverage builds it in build-coverage/ and runs
the suites first). The exports are the functions in the dynamic symbol table
of each built library (nm -D --defined-only) that carry the library's prefix
(every export does; the coverage runtime linked into a coverage build adds
names of its own). An export counts as entered when gcov gives its function
a call count above zero in an object file of the library's sources: the
shared library itself or the static copy of the same sources that tests link
(<name>_testkit). An object file that no run reached has no counters and
counts zero for each of its functions.

Usage: entered_exports.py BUILD_DIR [--quiet]
Prints each export never entered and the count per library; exits 1 when any
was never entered, 2 when a library or its counters are missing.
"""
import json
import os
import subprocess
import sys

# Library file -> the prefix of its exports and the CMake targets whose
# objects are built from its sources.
LIBRARIES = {
    "libhubwire.so": ("HUBWIRE_", ("hubwire", "hubwire_testkit")),
    "libstreamio.so": ("STREAMIO_", ("streamio", "streamio_testkit")),
}


def find_file(build_dir, name):
    for folder, _dirs, files in os.walk(build_dir):
        if name in files:
            return os.path.join(folder, name)
    return None


def exports(path, prefix):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 3 or parts[1] not in ("T", "W", "i"):
            continue
        name = parts[2].split("@")[0]
        if name.startswith(prefix):
            names.add(name)
    return names


def note_files(build_dir, targets):
    """The .gcno files in the object folders CMakeFiles/<target>.dir."""
    folders = {t + ".dir" for t in targets}
    found = []
    for folder, dirs, files in os.walk(build_dir):
        if os.path.basename(folder) == "CMakeFiles":
            dirs[:] = [d for d in dirs if d in folders]
            continue
        found.extend(os.path.abspath(os.path.join(folder, f)) for f in files if f.endswith(".gcno"))
    return sorted(found)


def entered_functions(gcno_files):
    """Name -> highest call count over the objects (gcov's JSON form)."""
    counts = {}
    chunk = 50
    for i in range(0, len(gcno_files), chunk):
        part = gcno_files[i:i + chunk]
        # gcov says on stderr which objects have no counters yet.
        out = subprocess.run(["gcov", "--json-format", "--stdout"] + part, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             cwd=os.path.dirname(part[0])).stdout
        for line in out.splitlines():
            line = line.strip()
            if not line.startswith("{"):
                continue
            for f in json.loads(line).get("files", []):
                for fn in f.get("functions", []):
                    name = fn.get("name", "")
                    counts[name] = max(counts.get(name, 0), int(fn.get("execution_count", 0)))
    return counts


def main(argv):
    quiet = "--quiet" in argv
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build_dir = os.path.abspath(args[0])
    status = 0
    for lib, (prefix, targets) in LIBRARIES.items():
        path = find_file(build_dir, lib)
        if not path:
            print(f"{lib}: not built under {build_dir}", file=sys.stderr)
            status = 2
            continue
        notes = note_files(build_dir, targets)
        if not notes:
            print(f"{lib}: no coverage notes under {build_dir} (not a FLEET_COVERAGE build)", file=sys.stderr)
            status = 2
            continue
        names = exports(path, prefix)
        counts = entered_functions(notes)
        missing = sorted(n for n in names if counts.get(n, 0) == 0)
        for name in missing:
            print(f"{lib}: {name} was never entered")
        if not quiet or missing:
            print(f"{lib}: {len(names) - len(missing)} of {len(names)} exports entered")
        if missing and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
