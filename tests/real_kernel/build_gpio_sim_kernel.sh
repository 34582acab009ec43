#!/usr/bin/env bash
# Builds the GPIO guest's kernel from Debian's kernel source package: OUT_DIR/bzImage, its
# configuration beside it as OUT_DIR/config. The source is unpacked into OUT_DIR/work and
# removed afterwards (1.5 GB), so only a change of the inputs builds again, from scratch.
# Under make it takes its jobs from make's jobserver; otherwise one per processor.
# Usage: build_gpio_sim_kernel.sh SOURCE.tar.xz CONFIG_FRAGMENT OUT_DIR
set -euo pipefail
source=$(realpath "$1") fragment=$(realpath "$2") out=$3
work=$out/work

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
tar -xJf "$source" -C "$work" --strip-components=1

make=${MAKE:-make}
jobs=()
# A -j of our own would leave the jobserver; an unnumbered -j from above would start every job
# of the kernel at once.
[[ ${MAKEFLAGS:-} == *--jobserver-auth=* ]] || jobs=(-j"$(nproc)")

"$make" -s -C "$work" ARCH=x86_64 KCONFIG_ALLCONFIG="$fragment" allnoconfig
# Kconfig drops a symbol whose dependencies are not met without a word.
dropped=$(grep -E '^CONFIG_[A-Z0-9_]+=' "$fragment" | grep -vxF -f "$work/.config" || true)
if [ -n "$dropped" ]; then
  echo "build_gpio_sim_kernel.sh: the configuration lost what $fragment asks for:" >&2
  echo "$dropped" >&2
  exit 1
fi
"$make" -s -C "$work" ARCH=x86_64 "${jobs[@]}" bzImage

cp "$work/.config" "$out/config.new"
cp "$work/arch/x86/boot/bzImage" "$out/bzImage.new"
mv "$out/config.new" "$out/config"
mv "$out/bzImage.new" "$out/bzImage"
