#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed virtual-programmer tools on
# the example; then builds the two Debian packages (the tools, and their virtual-programmer
# builds), checks what each holds and needs, installs both into a scratch root with dpkg and
# runs lintian on them. What is installed comes from the build's list of tools.
#   install_and_package.sh BUILD_DIR SOURCE_DIR TOOL_LIST [FORTIFIED]
# FORTIFIED (ON by default) is OFF for a Debug or sanitizer build, which has no fortified calls.
set -euo pipefail
build="$1"
source="$2"
tool_list="$3"
fortified="${4:-ON}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_and_package: $*" >&2; exit 1; }

version=""
tools=()
sim_tools=()
declare -A section
while read -r kind name sim _ man; do
  case "$kind" in
    version) version="$name" ;;
    tool)
      tools+=("$name")
      section[$name]="$man"
      [ "$sim" = sim ] && sim_tools+=("$name")
      ;;
  esac
done <"$tool_list"
[ -n "$version" ] && [ "${#tools[@]}" -gt 0 ] || fail "$tool_list lists no version or no tool"
is_sim_tool() { local t; for t in "${sim_tools[@]}"; do [ "$t" = "$1" ] && return 0; done; return 1; }

# Each installed name says which build it is.
check_versions() {  # check_versions BIN_DIR
  local name
  for name in "${tools[@]}"; do
    [ -x "$1/$name" ] || fail "$1/$name not installed"
    [ "$("$1/$name" --version)" = "$name version $version" ] || fail "$name --version: $("$1/$name" --version)"
    is_sim_tool "$name" || continue
    [ -x "$1/$name-sim" ] || fail "$1/$name-sim not installed"
    [ "$("$1/$name-sim" --version)" = "$name version $version (virtual programmer)" ] ||
      fail "$name-sim --version: $("$1/$name-sim" --version)"
  done
  [ -x "$1/vcd-to-png" ] || fail "$1/vcd-to-png not installed"
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_versions "$prefix/bin"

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
grep -qx "2 ports: 2 programmed" <<<"$out" || fail "installed gangor-sim: $out"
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

# tallor over the installed etchor-sim's record: the serial number after gangor-sim's two.
out="$(cd "$work" && PIC17SIM=chip="$work/three.hex" "$prefix/bin/etchor-sim" --serial="$work/parts.num" \
  --record="$work/runs.json" "$source/examples/blink.hex" 1 0 2>&1)" || fail "installed etchor-sim: $out"
out="$("$prefix/bin/tallor" "$work/runs.json")" || fail "installed tallor: $out"
grep -qx "Serial numbers: 1 used, 1002" <<<"$out" || fail "installed tallor: $out"

# The packages, from the same build. Run from the source tree, cpack still writes into the build tree.
out="$(cd "$source" && cpack --config "$build/CPackConfig.cmake" -G DEB 2>&1)" || fail "cpack: $out"
main=""
sim=""
while read -r deb; do
  [ -f "$deb" ] || fail "cpack names $deb, which is not there: $out"
  [ "$(dirname "$deb")" -ef "$build" ] || fail "cpack wrote $deb outside the build tree"
  case "$(dpkg-deb -f "$deb" Package)" in
    pic17-programmer) main="$deb" ;;
    pic17-programmer-sim) sim="$deb" ;;
    *) fail "cpack made a package of another name: $deb" ;;
  esac
done < <(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$out")
[ -n "$main" ] && [ -n "$sim" ] || fail "cpack did not make both packages: $out"

# What each holds, files and links without the directories, as usr/...
dpkg-deb -c "$main" | awk '$1 !~ /^d/ {print substr($6, 3)}' | sort >"$work/main.list"
dpkg-deb -c "$sim" | awk '$1 !~ /^d/ {print substr($6, 3)}' | sort >"$work/sim.list"
holds() {  # holds main|sim PATH...: each PATH under /usr is in that package
  local package="$1" f
  shift
  for f; do grep -qx -- "usr/$f" "$work/$package.list" || fail "the $package package lacks /usr/$f"; done
}
doc=share/doc/pic17-programmer
completions=share/bash-completion/completions
for name in "${tools[@]}"; do
  s="${section[$name]}"
  holds main "bin/$name" "share/man/man$s/$name.$s.gz" "$completions/$name"
  if is_sim_tool "$name"; then
    holds sim "bin/$name-sim" "share/man/man$s/$name-sim.$s.gz" "$completions/$name-sim"
  fi
done
holds main "$completions/pic17-programmer" share/man/man5/pic17-record.5.gz share/man/man5/pic17-job.5.gz
for f in copyright changelog.Debian.gz README.md examples/blink.hex examples/program-and-compare.sh \
  examples/blink-job.toml examples/tray.sh; do
  holds main "$doc/$f"
done
holds sim bin/vcd-to-png share/man/man1/vcd-to-png.1.gz share/man/man7/pic17sim.7.gz \
  "$doc-sim/copyright" "$doc-sim/changelog.Debian.gz"
# A user with a programmer installs nothing of the virtual programmer.
stray="$(grep -E -- '(^|/)[^/]*-sim(\.[0-9]\.gz)?$|vcd-to-png|pic17sim' "$work/main.list" || true)"
[ -z "$stray" ] || fail "the main package holds the virtual programmer's $stray"
# Every page installed, and in one package; between them the packages hold what is installed,
# each file once.
for page in "$source"/man/*.[1-9]; do
  name="$(basename "$page")"
  f="share/man/man${name##*.}/$name.gz"
  [ -f "$prefix/$f" ] || fail "$name not installed"
  [ "$(cat "$work/main.list" "$work/sim.list" | grep -cx "usr/$f")" -eq 1 ] || fail "$name is not in one package"
done
(cd "$prefix" && find . ! -type d | cut -c3- | sort) >"$work/installed.list"
sort "$work/main.list" "$work/sim.list" | cut -c5- >"$work/packaged.list"
diff -u "$work/installed.list" "$work/packaged.list" >"$work/difference" ||
  fail "the packages hold other files than cmake --install installs (- installed, + packaged):" \
    "$(cat "$work/difference")"

# The -sim names use the main package's pages and completion, of the same version; python3 is
# the -sim package's alone, with matplotlib, which vcd-to-png draws with.
field() { dpkg-deb -f "$1" "$2"; }
listed() { grep -qE "(^|, )$2( |,|$)" <<<"$1"; }  # listed FIELD_VALUE PACKAGE
listed "$(field "$main" Recommends)" bash-completion || fail "the main package does not recommend bash-completion"
! listed "$(field "$main" Depends)" python3 || fail "the main package depends on python3: $(field "$main" Depends)"
# The GPIO port kind's library comes in with the hardware tools.
grep -qw libgpiod2 <<<"$(field "$main" Depends)" || fail "the main package does not depend on libgpiod2"
grep -qF "pic17-programmer (= $(field "$main" Version))" <<<"$(field "$sim" Depends)" ||
  fail "the -sim package does not depend on the main one of its version: $(field "$sim" Depends)"
listed "$(field "$sim" Depends)" python3 || fail "the -sim package does not depend on python3"
listed "$(field "$sim" Suggests)" python3-matplotlib || fail "the -sim package does not suggest python3-matplotlib"
echo "installed into a prefix and packaged: $(basename "$main") $(basename "$sim")"
for deb in "$main" "$sim"; do
  echo "  $(field "$deb" Package)"
  dpkg-deb -f "$deb" Depends Recommends Suggests | sed 's/^/    /'
done

# Both installed by dpkg into a scratch root of its own. The libraries and python3 are the
# host's, not in that root's database, so dependencies are not held against it; a file that
# both packages hold is refused all the same.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
out="$(PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-not-root --force-depends -i "$main" "$sim" 2>&1)" ||
  fail "dpkg -i: $out"
! grep -q "depends on pic17-programmer " <<<"$out" || fail "dpkg finds the -sim package's need unmet: $out"
check_versions "$root/usr/bin"
for name in "${sim_tools[@]}"; do
  s="${section[$name]}"
  [ -f "$root/usr/share/man/man$s/$name-sim.$s.gz" ] || fail "the page of $name-sim leads nowhere once installed"
  [ -f "$root/usr/share/bash-completion/completions/$name-sim" ] || fail "the completion of $name-sim leads nowhere"
done
# A page reached through a -sim name reads as its tool's page.
if command -v man >/dev/null; then
  man -l "$root/usr/share/man/man1/etchor-sim.1.gz" 2>/dev/null | grep -q "etchor-sim" || fail "etchor-sim.1.gz does not render"
fi

# The binaries as packaged carry the hardening of set-ID programs. Control-flow protection is
# not asked for: Debian's own start files are built without it, so no executable has it.
not_asked=(--nocfprotection)
[ "$fortified" = ON ] || not_asked+=(--nofortify)
if command -v hardening-check >/dev/null; then
  checked=0
  for f in "$root"/usr/bin/*; do
    [ "$(head -c 4 "$f")" = $'\x7fELF' ] || continue
    report="$(hardening-check "${not_asked[@]}" "$f" 2>&1)" || fail "hardening-check: $report"
    checked=$((checked + 1))
  done
  echo "hardening-check ${not_asked[*]}: all $checked binaries of both packages pass"
else
  echo "hardening-check not found (package devscripts): the binaries' hardening was not checked with it"
fi

if ! command -v lintian >/dev/null; then
  echo "lintian not found (package lintian): the packages were not checked with it"
  exit 0
fi
for deb in "$main" "$sim"; do
  report="$(lintian --display-info --fail-on none "$deb" 2>/dev/null)"
  echo "lintian $(basename "$deb"): $(grep -cE '^[EW]: ' <<<"$report") errors and warnings, $(grep -c '^I: ' <<<"$report") notes"
  ! grep -qE '^[EW]: ' <<<"$report" || fail "lintian found errors or warnings: $report"
  hardening="$(grep ' hardening-' <<<"$report" || true)"
  [ "$fortified" = ON ] || hardening="$(grep -v ' hardening-no-fortify-functions ' <<<"$hardening" || true)"
  [ -z "$hardening" ] || fail "lintian finds binaries without hardening: $hardening"
done
