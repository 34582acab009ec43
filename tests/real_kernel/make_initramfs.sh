#!/usr/bin/env bash
# A guest's initramfs: busybox, the named modules of an installed Debian kernel, each PROGRAM
# in /tools with the shared libraries it loads, and the files of FILES_DIR (the guest's /init,
# /machine.sh and its cases) at its root.
# Usage: make_initramfs.sh OUT.cpio FILES_DIR [--modules=DIR] [--module=NAME]... [PROGRAM]...
set -euo pipefail
out=$1 files=$2
shift 2
modules= module_names=() programs=()
for arg; do
  case $arg in
    --modules=*) modules=${arg#*=} ;;
    --module=*) module_names+=("${arg#*=}") ;;
    *) programs+=("$arg") ;;
  esac
done

root=$(mktemp -d)
chmod 755 "$root"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,run,etc,tools,modules}

# A binary and, when it is dynamic, every library it loads, at the same paths.
copy_with_libraries() {
  cp -L "$1" "$2"
  local lib libraries
  libraries=$(ldd "$1" 2>/dev/null | grep -o '/[^ ]*' || true)
  for lib in $libraries; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

copy_with_libraries "$(command -v busybox)" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
for program in "${programs[@]}"; do copy_with_libraries "$program" "$root/tools/$(basename "$program")"; done
for module in "${module_names[@]}"; do
  found=$(find "$modules/kernel/drivers" -name "$module.ko" -o -name "$module.ko.xz" | head -n 1)
  case $found in
    *.xz) xz -dc "$found" >"$root/modules/$module.ko" ;;
    *) cp "$found" "$root/modules/$module.ko" ;;
  esac
done
# Users for the cases: nobody, and lpuser in group lp.
printf 'root:x:0:0::/run:/bin/sh\nlpuser:x:1000:1000::/run:/bin/sh\nnobody:x:65534:65534::/run:/bin/sh\n' \
  >"$root/etc/passwd"
printf 'root:x:0:\nlp:x:7:lpuser\nlpuser:x:1000:\nnogroup:x:65534:\n' >"$root/etc/group"
cp -R "$files"/. "$root"/
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$out"
