#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed virtual-programmer tools on
# the example; then builds the Debian package and checks what it holds.
#   install_and_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_and_package: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/etchor bin/siphor bin/metror bin/probor bin/metror-calibrate bin/etchor-sim bin/siphor-sim \
         bin/metror-sim bin/probor-sim bin/metror-calibrate-sim; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done

out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex" "$prefix/bin/etchor-sim" "$source/examples/blink.hex" 1 0 CONFIG)"
grep -qx "Device programmed correctly" <<<"$out" || fail "installed etchor-sim: $out"
out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex" "$prefix/bin/siphor-sim" "$work/back.hex" 1 0)"
grep -qx "File written correctly." <<<"$out" || fail "installed siphor-sim: $out"
out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex" "$prefix/bin/probor-sim" verify "$source/examples/blink.hex" 1 0 CONFIG)"
grep -qx "The device holds $source/examples/blink.hex" <<<"$out" || fail "installed probor-sim: $out"

# metror-calibrate-sim runs the metror-sim beside it: its first run, on a port the virtual
# programmer does not have, comes back with metror's own refusal.
set +e
out="$(PIC17SIM=ports=0x378,0,0 "$prefix/bin/metror-calibrate-sim" --yes 2 2>&1)"
status=$?
set -e
[ "$status" -eq 3 ] && grep -q "Er, Don't think you \*have\* a port 2" <<<"$out" || fail "installed metror-calibrate-sim: $out"

# The package, from the same build.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null)
deb="$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || fail "cpack made no .deb"
listing="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for f in ./usr/bin/etchor ./usr/bin/siphor ./usr/bin/metror ./usr/bin/probor ./usr/bin/metror-calibrate \
         ./usr/bin/etchor-sim ./usr/bin/siphor-sim ./usr/bin/metror-sim ./usr/bin/probor-sim \
         ./usr/bin/metror-calibrate-sim; do
  grep -qx -- "$f" <<<"$listing" || fail "package lacks $f"
done
for page in "$source"/man/*.[17]; do
  [ -e "$page" ] || continue
  name="$(basename "$page")"
  section="${name##*.}"
  [ -f "$prefix/share/man/man$section/$name" ] || fail "$name not installed"
  grep -qx -- "./usr/share/man/man$section/$name" <<<"$listing" || fail "package lacks $name"
done
echo "installed into a prefix and packaged: $(basename "$deb")"
echo "$listing" | grep -E '^\./usr/(bin|share/man)/.' | sed 's/^/  /'
