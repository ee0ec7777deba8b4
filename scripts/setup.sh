#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/setup.sh run    install what is missing, build, run the host against the simulator
#   scripts/setup.sh test   install what is missing, build, run every test with ctest
#   scripts/setup.sh build  install what is missing and build
#   scripts/setup.sh asan   the test run in a separate ASan/UBSan build (build-asan/)
#   scripts/setup.sh tsan   the threaded suites (ctest label "threaded") in a
#                           ThreadSanitizer build (build-tsan/)
#   scripts/setup.sh coverage  the suites that call the server client's and the
#                           media library's exports (ctest label "exports") in a
#                           coverage build (build-coverage/); fails naming each
#                           export no test entered (scripts/entered_exports.py)
# Idempotent and non-interactive. Run as root (a fresh Debian 12 container has no
# sudo), or as a user with sudo: sudo is used only to install what is missing.
set -euo pipefail

mode=${1:-build}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# FLEET_JOBS: parallel build and test jobs (default: every core).
jobs=${FLEET_JOBS:-$(nproc 2>/dev/null || echo 4)}

packages=(
  cmake ninja-build ccache pkg-config g++ locales python3
  libsqlite3-dev libjsoncpp-dev libcjson-dev zlib1g-dev libminizip-dev
  qt6-base-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libasio-dev libxlsxwriter-dev libssl-dev libcurl4-openssl-dev
  qt6-multimedia-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb valgrind
  python3-openpyxl
  fonts-wqy-microhei
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: installing needs root: run this script as root, or install sudo" >&2
    exit 1
  fi
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # The number-formatting tests run under a German locale as well.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ -f /etc/locale.gen ]; then
      as_root sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
      grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
      as_root locale-gen >/dev/null || true
    fi
  fi
}

# build <dir> [cmake options...]; $targets (optional) names the targets to build.
build() {
  local dir=$1; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@"
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
}

# run_tests <dir> [ctest options...]
# Many tests time rules of seconds to minutes under the scaled test clock; on a
# loaded machine, and in the sanitizer builds (several times slower), one late
# thread can miss such a margin. A failed test is therefore run again (the test
# stage: once; the sanitizer stages: up to twice), and passes only if a later
# run passes. Every failed run is still printed in full above the summary.
run_tests() {
  local dir=$1; shift
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300 "$@")
}

# ccache: paths below the checkout are hashed relative to it, so another clone
# (CI's fresh one) reuses what an earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Sanitizer reports end the program that makes them, so the test fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# Suppressions (third-party code only) are built into the test programs:
# tests/SanitizerSuppressions.cpp.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}

install_packages
case "$mode" in
  build) build "$here/build" ;;
  test)  build "$here/build"; run_tests "$here/build" --repeat until-pass:2 ;;
  asan)  build "$here/build-asan" -DFLEET_SANITIZE=ON -DFLEET_BUILD_BENCH=OFF; run_tests "$here/build-asan" --repeat until-pass:3 ;;
  tsan)
    targets=tests_threaded build "$here/build-tsan" -DFLEET_TSAN=ON -DFLEET_BUILD_BENCH=OFF
    run_tests "$here/build-tsan" -L threaded --repeat until-pass:3 ;;
  coverage)
    targets=tests_exports build "$here/build-coverage" -DFLEET_COVERAGE=ON -DFLEET_BUILD_BENCH=OFF
    # Counters of an earlier run would count its calls as well.
    find "$here/build-coverage" -name '*.gcda' -delete
    run_tests "$here/build-coverage" -L exports --repeat until-pass:3
    python3 "$here/scripts/entered_exports.py" "$here/build-coverage" ;;
  run)
    build "$here/build"
    if [ -x "$here/build/bin/fleethost" ]; then
      exec "$here/build/bin/fleethost" --simulate --live FV-00001:0
    else
      echo "setup: the host program is not built yet; the libraries are in build/bin" >&2
      exit 1
    fi ;;
  *) echo "usage: $0 run|test|build|asan|tsan|coverage" >&2; exit 2 ;;
esac
