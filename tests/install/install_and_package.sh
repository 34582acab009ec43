#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed virtual-programmer tools on
# the example; then builds the Debian package, checks what it holds and runs lintian on it.
#   install_and_package.sh BUILD_DIR SOURCE_DIR [FORTIFIED]
# FORTIFIED (ON by default) is OFF for a Debug or sanitizer build, which has no fortified calls.
set -euo pipefail
build="$1"
source="$2"
fortified="${3:-ON}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_and_package: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/etchor bin/siphor bin/metror bin/probor bin/metror-calibrate bin/etchor-sim bin/siphor-sim \
         bin/metror-sim bin/probor-sim bin/metror-calibrate-sim bin/vcd-to-png bin/gangor bin/gangor-sim bin/numeror \
         bin/storor; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done
# Each installed name says which build it is.
for name in etchor siphor metror probor metror-calibrate; do
  [ "$("$prefix/bin/$name" --version)" = "$name version 1.1" ] || fail "$name --version: $("$prefix/bin/$name" --version)"
  [ "$("$prefix/bin/$name-sim" --version)" = "$name version 1.1 (virtual programmer)" ] ||
    fail "$name-sim --version: $("$prefix/bin/$name-sim" --version)"
done

out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex",vcd="$work/run.vcd" "$prefix/bin/etchor-sim" "$source/examples/blink.hex" 1 0 CONFIG)"
grep -qx "Device programmed correctly" <<<"$out" || fail "installed etchor-sim: $out"
# The installed vcd-to-png on that run's dump: its list needs python3 alone.
if [ -x /usr/bin/python3 ]; then
  out="$("$prefix/bin/vcd-to-png" "$work/run.vcd" --list 2>&1)" || fail "installed vcd-to-png: $out"
  grep -qE '^[0-9.]+ load_data=0x[0-9a-f]{4}$' <<<"$out" || fail "installed vcd-to-png lists no loaded word: $out"
fi
out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex" "$prefix/bin/siphor-sim" "$work/back.hex" 1 0)"
grep -qx "File written correctly." <<<"$out" || fail "installed siphor-sim: $out"
out="$(cd "$work" && PIC17SIM=chip="$work/chip.hex" "$prefix/bin/probor-sim" verify "$source/examples/blink.hex" 1 0 CONFIG)"
grep -qx "The device holds $source/examples/blink.hex" <<<"$out" || fail "installed probor-sim: $out"

# numeror's file, and gangor-sim running the etchor-sim beside it with a serial number from it.
out="$("$prefix/bin/numeror" "$work/parts.num" 1000 10 0x3ff0 2)" || fail "installed numeror: $out"
out="$(cd "$work" && PIC17SIM=ports=0x378,0x278,0 PIC17SIM_LPT1=chip="$work/one.hex" PIC17SIM_LPT2=chip="$work/two.hex" \
  "$prefix/bin/gangor-sim" --serial="$work/parts.num" "$source/examples/blink.hex" 1,2 0 2>/dev/null)" \
  || fail "installed gangor-sim: $out"
grep -qx "2 ports: 2 programmed, 0 failed" <<<"$out" || fail "installed gangor-sim: $out"
# storor: a store made, numbers loaded into it from numeror's file.
"$prefix/bin/numeror" "$work/store.num" 5000 10 0x3ff0 2 >/dev/null || fail "installed numeror"
out="$("$prefix/bin/storor" load "sqlite:$work/line.db" "$work/store.num")" || fail "installed storor: $out"
grep -q "^10 serial numbers loaded from" <<<"$out" || fail "installed storor: $out"

# metror-calibrate-sim runs the metror-sim beside it: its first run, on a port the virtual
# programmer does not have, comes back with metror's own refusal.
set +e
out="$(PIC17SIM=ports=0x378,0,0 "$prefix/bin/metror-calibrate-sim" --yes 2 2>&1)"
status=$?
set -e
[ "$status" -eq 3 ] && grep -q "Er, Don't think you \*have\* a port 2" <<<"$out" || fail "installed metror-calibrate-sim: $out"

# The package, from the same build. Run from the source tree, cpack still writes into the build tree.
out="$(cd "$source" && cpack --config "$build/CPackConfig.cmake" -G DEB 2>&1)" || fail "cpack: $out"
deb="$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$out")"
[ -f "$deb" ] || fail "cpack made no .deb: $out"
[ "$(dirname "$deb")" -ef "$build" ] || fail "cpack wrote $deb outside the build tree"
listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
has() { grep -qx -- "./usr/$1" <<<"$listing" || fail "package lacks /usr/$1"; }
doc=share/doc/pic17-programmer
for name in etchor siphor metror metror-calibrate probor gangor; do
  if [ "$name" = probor ] && [ ! -e "$build/probor" ]; then continue; fi  # probor once it is built
  for f in "bin/$name" "bin/$name-sim" "share/man/man1/$name.1.gz" "share/man/man1/$name-sim.1.gz" \
           "share/bash-completion/completions/$name" "share/bash-completion/completions/$name-sim"; do
    has "$f"
  done
done
for f in bin/numeror share/man/man1/numeror.1.gz share/bash-completion/completions/numeror \
         bin/storor share/man/man1/storor.1.gz share/bash-completion/completions/storor \
         share/man/man5/pic17-record.5.gz; do
  has "$f"
done
for page in "$source"/man/*.[1-9]; do
  name="$(basename "$page")"
  has "share/man/man${name##*.}/$name.gz"
  [ -f "$prefix/share/man/man${name##*.}/$name.gz" ] || fail "$name not installed"
done
for f in copyright changelog.Debian.gz README.md examples/blink.hex examples/program-and-compare.sh; do
  has "$doc/$f"
done
# A page reached through a -sim name reads as its tool's page.
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/etchor-sim.1.gz" 2>/dev/null | grep -q "etchor-sim" || fail "etchor-sim.1.gz does not render"
fi
has bin/vcd-to-png
# Completion loads only through bash-completion.
dpkg-deb -f "$deb" Recommends | grep -qw bash-completion || fail "the package does not recommend bash-completion"
echo "installed into a prefix and packaged: $(basename "$deb")"
dpkg-deb -f "$deb" Depends Recommends Suggests | sed 's/^/  /'

# The binaries as packaged carry the hardening of set-ID programs. Control-flow protection is
# not asked for: Debian's own start files are built without it, so no executable has it.
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
not_asked=(--nocfprotection)
[ "$fortified" = ON ] || not_asked+=(--nofortify)
if command -v hardening-check >/dev/null; then
  for f in "$unpacked"/usr/bin/*; do
    [ "$(head -c 4 "$f")" = $'\x7fELF' ] || continue
    report="$(hardening-check "${not_asked[@]}" "$f" 2>&1)" || fail "hardening-check: $report"
  done
  echo "hardening-check ${not_asked[*]}: every binary passes"
else
  echo "hardening-check not found (package devscripts): the binaries' hardening was not checked with it"
fi

if ! command -v lintian >/dev/null; then
  echo "lintian not found (package lintian): the package was not checked with it"
  exit 0
fi
report="$(lintian --display-info --fail-on none "$deb" 2>/dev/null)"
echo "lintian: $(grep -cE '^[EW]: ' <<<"$report") errors and warnings, $(grep -c '^I: ' <<<"$report") notes"
! grep -qE '^[EW]: ' <<<"$report" || fail "lintian found errors or warnings: $report"
hardening="$(grep ' hardening-' <<<"$report" || true)"
[ "$fortified" = ON ] || hardening="$(grep -v ' hardening-no-fortify-functions ' <<<"$hardening" || true)"
[ -z "$hardening" ] || fail "lintian finds binaries without hardening: $hardening"
