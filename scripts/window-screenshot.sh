#!/usr/bin/env bash
# The README's picture of the host's window: fleethost --gui against the
# built-in simulator (40 vehicles, three live panes), saved after 10 seconds.
# Runs under Xvfb when it is installed, else on Qt's offscreen platform.
#   scripts/window-screenshot.sh [file.png] [build-dir]
# Without a file name the picture goes to <build-dir>/fleethost-window.png; the
# README's picture is made by naming it: docs/images/fleethost-window.png.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${2:-$here/build}
out=${1:-$build/fleethost-window.png}
args=(--gui --simulate --vehicles 40 --live FV-00001:0 --live FV-00002:1 --live FV-00003:2
      --duration 10 --screenshot "$out")
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/fleethost" "${args[@]}" >/dev/null
else
  QT_QPA_PLATFORM=offscreen "$build/bin/fleethost" "${args[@]}" >/dev/null
fi
echo "window-screenshot: $out ($(stat -c %s "$out") bytes)"
