#!/bin/sh
# The instructions DOSBox counts for chosen frames of a program (see count_frames.cpp):
#   bench/dos_count/count.sh PROGRAM FRAME...      (frames in increasing order)
# Needs g++-multilib (the DOS build's) and valgrind, installed here where missing. Builds into a
# temporary folder.
set -e
here=$(cd "$(dirname "$0")" && pwd); root=$(cd "$here/../.." && pwd)
"$root/scripts/setup.sh" dos bench
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# The programs' list as the build makes it (kPrograms).
cmake -DOUTPUT="$work/program_list.h" -P "$root/programs/programs.cmake"
# The DOS build's code generation (cmake/dos-toolchain.cmake, the dos preset's -O2, core/CMakeLists.txt
# and platforms/dos/CMakeLists.txt, whose page operations are -O3), -m32 for -m16.
flags="-m32 -march=i386 -mfpmath=387 -mno-sse -mpreferred-stack-boundary=2 -fno-exceptions -fno-rtti -fno-pie
  -O2 -ffp-contract=off -std=c++20 -I$root/core -I$root/platforms/common -I$root/programs -I$work -I$root"
for source in "$root"/core/*.cpp; do
  extra=""
  case $source in
    */rasteriser.cpp|*/render.cpp) extra=-fno-tree-slp-vectorize ;;
    */light.cpp) extra=-mtune=generic ;;
  esac
  g++ $flags $extra -ffreestanding -c "$source" -o "$work/$(basename "$source" .cpp).o"
done
g++ $flags -O3 -c "$here/flat_dos_pages.cpp" -o "$work/flat_dos_pages.o"
g++ $flags -c "$here/count_frames.cpp" -o "$work/count_frames.o"
g++ -m32 -no-pie "$work"/*.o -o "$work/count_frames"
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/dump" "$work/count_frames" "$@" >/dev/null 2>&1
for dump in "$work"/dump.*; do
  set -- $(grep '^desc: Trigger' "$dump" | sed 's/.*Client Request: //')
  total=$(grep '^totals:' "$dump" | awk '{print $2}')
  echo "frame $2: $((total - $4)) instructions (screen page CRC-32 $6)"
done | sort -k2 -n
