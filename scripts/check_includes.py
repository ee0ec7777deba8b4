#!/usr/bin/env python3
"""Checks that folders include each other only in the allowed directions.

Every quoted #include of a C/C++ file in the tree is resolved to a file of the
tree (beside the including file, from the repository root, or from one of the
few folders that serve as include roots of their own). The including and the
included file each belong to a part (the longest matching folder below); a
part may include itself and the parts listed for it in ALLOWED. Includes of
files outside the tree (system and package headers) are not checked.

A part outside a library may include only the library's exported headers
(exported(), written in docs/ARCHITECTURE.md as well): in basekit every header
but those whose name ends in "Internal.h"; in hubwire, streamio and unitlink only
their chief headers. hubwire/netcommon and hubwire/workers are static parts of
the client libraries and are not exported at all.

  check_includes.py [--root DIR] [--graph]

--graph prints the part-to-part includes that occur instead of checking.
Exit status 1 and one line per offending include when a rule is broken.
The same directions are written in docs/ARCHITECTURE.md.
"""
import argparse
import os
import re
import subprocess
import sys

# Areas, most specific first is not needed: the longest prefix wins.
PARTS = [
    "platform/core", "platform/ui", "platform/net",
    "outside/sockbench", "outside/taskbench", "outside/relaywire", "outside/framekit", "outside/geokit",
    "basekit/foundation/core", "basekit/foundation/text", "basekit/foundation/config",
    "basekit/foundation/switches", "basekit/foundation/theme", "basekit/foundation/records",
    "basekit/foundation/storage", "basekit/model", "basekit",
    "hubwire/netcommon", "hubwire/workers", "hubwire/client",
    "streamio", "plugin", "termdesk", "unitlink",
    "unitlink/base", "unitlink/session", "unitlink/link", "unitlink/upload", "unitlink/service", "unitlink/ptt",
    "sim", "host", "device", "tests", "bench", "lang",
]

PLATFORM = {"platform/core", "platform/ui", "platform/net"}
OUTSIDE = {"outside/sockbench", "outside/taskbench", "outside/relaywire", "outside/framekit", "outside/geokit"}
FOUNDATION = {"basekit/foundation/core", "basekit/foundation/records", "basekit/foundation/text",
              "basekit/foundation/config", "basekit/foundation/switches", "basekit/foundation/theme",
              "basekit/foundation/storage"}
BASEKIT = FOUNDATION | {"basekit/model", "basekit"}
NETWORK = {"hubwire/netcommon", "hubwire/workers"}
CLIENT = BASEKIT | NETWORK | {"streamio", "hubwire/client"}
UNITLINK = {"unitlink", "unitlink/base", "unitlink/session", "unitlink/link", "unitlink/upload",
            "unitlink/service", "unitlink/ptt"}
# The client libraries that export headers (netcommon and workers are static parts).
EXPORTING = BASEKIT | {"streamio", "hubwire/client"}


def below(*parts):
    # The foundation's concerns use the platform's core only; the theme, which
    # draws, also its UI layer.
    return {"platform/core"} | set(parts)


# part -> parts it may include (besides itself)
ALLOWED = {
    "platform/core": set(),
    "platform/net": {"platform/core"},
    "platform/ui": {"platform/core"},
    "outside/sockbench": PLATFORM,
    "outside/taskbench": PLATFORM,
    "outside/relaywire": PLATFORM,
    "outside/framekit": PLATFORM,
    "outside/geokit": PLATFORM,
    # The foundation's concerns, each above the ones it names; never the model.
    "basekit/foundation/core": below(),
    "basekit/foundation/records": below("basekit/foundation/core"),
    "basekit/foundation/text": below("basekit/foundation/core", "basekit/foundation/records"),
    "basekit/foundation/config": below("basekit/foundation/core", "basekit/foundation/records",
                                       "basekit/foundation/text"),
    "basekit/foundation/switches": below("basekit/foundation/core", "basekit/foundation/records",
                                         "basekit/foundation/text", "basekit/foundation/config"),
    "basekit/foundation/theme": below("platform/ui", "basekit/foundation/core", "basekit/foundation/records",
                                      "basekit/foundation/text", "basekit/foundation/config",
                                      "basekit/foundation/switches"),
    "basekit/foundation/storage": below("basekit/foundation/core", "basekit/foundation/records",
                                        "basekit/foundation/text", "basekit/foundation/config",
                                        "basekit/foundation/switches", "basekit/foundation/theme"),
    # The model imports two of the server client's exports (the dispatch flag and the
    # session): hubwire's exported header, nothing else of hubwire (exported()).
    "basekit/model": PLATFORM | FOUNDATION | {"outside/geokit", "hubwire/client"},
    "basekit": PLATFORM | FOUNDATION | {"basekit/model"},
    "hubwire/netcommon": PLATFORM | OUTSIDE,
    "hubwire/workers": PLATFORM | OUTSIDE | {"hubwire/netcommon"},
    # Below basekit, which links them: streamio shares only the header-only file
    # records of basekit/foundation/records (nothing of basekit is linked), and the
    # server client includes no basekit header at all.
    "streamio": PLATFORM | OUTSIDE | NETWORK | {"basekit/foundation/records"},
    "hubwire/client": PLATFORM | OUTSIDE | NETWORK | {"streamio"},
    "plugin": PLATFORM | OUTSIDE | EXPORTING,
    "termdesk": PLATFORM | OUTSIDE | EXPORTING | {"plugin"},
    # The device kit stands alone: the platform layers only, never the client libraries.
    # Inside it: the base (buffers, packets, the kit context) below the media
    # sessions, the sessions below the platform link, which runs the commands that
    # start them, and the uploads and the local service above both.
    "unitlink": PLATFORM,
    "unitlink/base": PLATFORM | {"unitlink"},
    "unitlink/session": PLATFORM | {"unitlink", "unitlink/base"},
    "unitlink/link": PLATFORM | {"unitlink", "unitlink/base", "unitlink/session"},
    "unitlink/upload": PLATFORM | {"unitlink", "unitlink/base", "unitlink/session", "unitlink/link"},
    "unitlink/service": PLATFORM | {"unitlink", "unitlink/base", "unitlink/session", "unitlink/link"},
    "unitlink/ptt": PLATFORM | {"unitlink", "unitlink/base"},
    "device": PLATFORM | UNITLINK,
    # A host program: the client libraries' exported headers, the plug-ins and
    # framekit (the host decodes live video it took from streamio). The
    # simulator only through its one start-up file (FILE_ALLOWED).
    "host": PLATFORM | EXPORTING | {"plugin", "termdesk", "outside/framekit"},
    "sim": PLATFORM | OUTSIDE | CLIENT | UNITLINK,
    # Tests, benchmarks and the language files may reach everything.
    "tests": None,
    "bench": None,
    "lang": None,
}

# Single files that may include a part more than their own part: the host's
# built-in simulator is started in one file beside the host's core, which
# reaches it only through that file's header.
FILE_ALLOWED = {
    "host/BuiltInSimulator.cpp": {"sim"},
}

# Libraries whose headers are split into exported and internal ones: a part of
# the library may include all of them, any other part only the exported ones.
LIBRARIES = {
    "basekit": lambda part: part == "basekit" or part.startswith("basekit/"),
    "hubwire": lambda part: part == "hubwire/client",
    "streamio": lambda part: part == "streamio",
    "unitlink": lambda part: part == "unitlink" or part.startswith("unitlink/"),
}
CHIEF_HEADERS = {
    "hubwire/client/HubwireApi.h",
    "streamio/StreamioApi.h",
    "unitlink/unitlink.h",
    "unitlink/ptt/kvoptt.h",
}


def library_of(part):
    for name, holds in LIBRARIES.items():
        if holds(part):
            return name
    return None


def exported(path):
    if path.startswith("basekit/"):
        return not path.endswith("Internal.h")
    return path in CHIEF_HEADERS


# Folders that are include roots of their own (CMake include directories).
EXTRA_ROOTS = ["unitlink", "sim/ptt", "sim/devicelink", "device", "outside"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|inc)$")


def part_of(path):
    best = None
    for p in PARTS:
        if path == p or path.startswith(p + "/"):
            if best is None or len(p) > len(best):
                best = p
    return best


def tracked_files(root):
    try:
        out = subprocess.check_output(["git", "ls-files", "-co", "--exclude-standard"], cwd=root, text=True)
        return [f for f in out.split("\n") if f]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for d, _, names in os.walk(root):
            if "/build" in d or "/.git" in d:
                continue
            for n in names:
                found.append(os.path.relpath(os.path.join(d, n), root))
        return found


def resolve(root, files, src, inc):
    here = os.path.dirname(src)
    for base in [here, ""] + EXTRA_ROOTS:
        cand = os.path.normpath(os.path.join(base, inc))
        if cand in files:
            return cand
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--graph", action="store_true")
    args = ap.parse_args()
    root = args.root
    all_files = tracked_files(root)
    files = set(all_files)
    edges = {}
    errors = []
    for src in sorted(all_files):
        if not SOURCE.search(src) or src.startswith("build"):
            continue
        sp = part_of(src)
        if sp is None:
            continue
        try:
            text = open(os.path.join(root, src), encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        for m in INCLUDE.finditer(text):
            target = resolve(root, files, src, m.group(1))
            if target is None:
                continue
            tp = part_of(target)
            if tp is None or tp == sp:
                continue
            edges.setdefault((sp, tp), []).append(src)
            allowed = ALLOWED.get(sp, set())
            if allowed is not None and src in FILE_ALLOWED:
                allowed = allowed | FILE_ALLOWED[src]
            line = text.count("\n", 0, m.start()) + 1
            if allowed is not None and tp not in allowed:
                errors.append(f"{src}:{line}: {sp} must not include {tp} ({m.group(1)})")
                continue
            lib = library_of(tp)
            if allowed is not None and lib is not None and library_of(sp) != lib and not exported(target):
                errors.append(f"{src}:{line}: {target} is internal to {lib}; include its exported header")
    if args.graph:
        for (a, b), srcs in sorted(edges.items()):
            print(f"{a} -> {b}  ({len(srcs)}: {srcs[0]})")
        return 0
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include(s) against the allowed directions (docs/ARCHITECTURE.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
