#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz tree (cmake -DFLEET_FUZZ=ON with clang,
# target fuzz_programs; docs/ARCHITECTURE.md) over its corpus in the repository,
# one after the other, each for SECONDS (default 60).
#   scripts/run-fuzzers.sh BUILD_DIR [SECONDS] [NAME...]
# NAME picks programs by name (default: all). What a program finds new goes
# into BUILD_DIR/fuzz-corpus/<program>/ (the repository's corpus is only
# read); an input that fails is written there as crash-*, leak-* or timeout-*
# and the script ends with exit 1 after the remaining programs ran.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [NAME...]}" && pwd) || exit 2
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

# Program, corpus folder, extra libFuzzer options.
programs=(
  "fuzz_avparse hubwire/netcommon/fuzz/avparse_corpus"
  "fuzz_readers hubwire/netcommon/fuzz/readers_corpus"
  "fuzz_streamio_media tests/streamio/fuzz/corpus"
  "fuzz_framekit_frames tests/framekit/fuzz/corpus -rss_limit_mb=1024"
  "fuzz_status tests/basekit_status/fuzz/corpus"
  "fuzz_alarm_format tests/alarm/fuzz/corpus"
  "fuzz_unitlink_packet tests/unitlink/fuzz/corpus"
  "fuzz_unitlink_media tests/unitlink/fuzz/media_corpus"
  "fuzz_unitlink_ptt tests/unitlink/fuzz/ptt_corpus"
  "fuzz_unitlink_service tests/unitlink/fuzz/service_corpus"
)

failed=()
for entry in "${programs[@]}"; do
  read -r name corpus options <<<"$entry"
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  program="$build/bin/$name"
  if [ ! -x "$program" ]; then
    echo "=== $name: not built (cmake --build $build --target fuzz_programs)" >&2
    failed+=("$name")
    continue
  fi
  out="$build/fuzz-corpus/$name"
  mkdir -p "$out"
  echo "=== $name, $seconds s, corpus $corpus"
  # shellcheck disable=SC2086
  if ! (cd "$out" && "$program" -max_total_time="$seconds" -print_final_stats=1 $options "$out" "$here/$corpus" \
          >"$out/run.log" 2>&1); then
    failed+=("$name")
    tail -n 30 "$out/run.log"
  else
    grep -E "^stat::number_of_executed_units|^Done " "$out/run.log" | tail -n 2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== failed: ${failed[*]}" >&2
  exit 1
fi
echo "=== every program ran without a finding"
