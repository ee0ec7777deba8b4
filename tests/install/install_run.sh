#!/usr/bin/env bash
# cmake --install into a fresh prefix, the prefix moved elsewhere (the tree
# must not depend on where it was installed, nor on the build folder), then the
# installed fleethost runs a short job against its built-in simulator.
#   install_run.sh <cmake> <build-dir>
set -euo pipefail
cmake=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/first" >"$work/install.log"
mv "$work/first" "$work/moved"
prefix=$work/moved

fail() { echo "install_run: $*" >&2; exit 1; }
dir=$prefix/lib/fleethost
for f in fleethost fleetdevice simfleet fleetsim devicelink_sim; do
  [ -L "$prefix/bin/$f" ] || fail "$prefix/bin/$f is not a link"
  [ -x "$dir/$f" ] || fail "$dir/$f missing"
done
for f in lang/english plugins/alertbase/libalertbase.so plugins/alertbase/language/english \
         plugins/alertplus/libalertplus.so plugins/termdesk/language/english Theme/Common/CommImg.ini \
         libbasekit.so libhubwire.so libstreamio.so libtermdesk.so libunitlink.so; do
  [ -e "$dir/$f" ] || fail "$dir/$f missing"
done
# Every library the programs and plug-ins load resolves inside the moved tree
# or to the system, never to the build folder.
for f in "$dir"/fleethost "$dir"/fleetdevice "$dir"/*.so "$dir"/plugins/*/*.so; do
  if ldd "$f" | grep -q "not found"; then ldd "$f" >&2; fail "$f has an unresolved library"; fi
  if ldd "$f" | grep -qF "$build"; then ldd "$f" >&2; fail "$f loads from the build folder"; fi
done
# The device kit stands alone: the device program reads its command line with
# the platform core, the kit loads nothing of it.
if ldd "$dir/libunitlink.so" | grep -q libplatformcore; then fail "libunitlink.so loads libplatformcore.so"; fi

"$prefix/bin/fleethost" --version | grep -q "^fleethost [0-9]" || fail "no --version"
"$prefix/bin/fleetdevice" --version | grep -q "^fleetdevice [0-9]" || fail "no --version"
out=$(XDG_DATA_HOME="$work/data" "$prefix/bin/fleethost" --simulate --duration 3 --quiet) ||
  fail "the installed fleethost failed: $out"
echo "$out"
grep -q "login:      ok" <<<"$out" || fail "no login"
grep -q "named by 2 alarm plug-ins" <<<"$out" || fail "the plug-ins were not loaded"
grep -q "errors:     0" <<<"$out" || fail "errors reported"
echo "install_run: installed tree runs"
