#!/usr/bin/env bash
# The guest's initramfs: busybox, the parport, parport_pc, ppdev and lp modules of an
# installed Debian kernel, the hardware build's etchor and siphor with the shared libraries
# they load, and the files of FILES_DIR (the guest's /init and its cases) at its root.
# Usage: make_initramfs.sh OUT.cpio MODULES_DIR BUILD_DIR FILES_DIR
set -euo pipefail
out=$1 modules=$2 build=$3 files=$4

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
for tool in etchor siphor; do copy_with_libraries "$build/$tool" "$root/tools/$tool"; done
for module in parport parport_pc ppdev lp; do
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
