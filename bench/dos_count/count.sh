#!/bin/sh
# The instructions DOSBox counts for chosen frames of a program (see count_frames.cpp):
#   bench/dos_count/count.sh PROGRAM FRAME...      (frames in increasing order)
# Needs g++-multilib (the DOS build's) and valgrind, installed here where missing. Builds the dos
# preset's count_frames, with the DOS build's code generation for 32-bit Linux, into a temporary
# folder.
set -e
here=$(cd "$(dirname "$0")" && pwd); root=$(cd "$here/../.." && pwd)
"$root/scripts/setup.sh" dos bench
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cmake -S "$root" --preset dos -B "$work/build" -DTUNNEL_TESTS=OFF >/dev/null
cmake --build "$work/build" --target count_frames >/dev/null
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/dump" "$work/build/bin/count_frames" "$@" >/dev/null 2>&1
for dump in "$work"/dump.*; do
  set -- $(grep '^desc: Trigger' "$dump" | sed 's/.*Client Request: //')
  total=$(grep '^totals:' "$dump" | awk '{print $2}')
  echo "frame $2: $((total - $4)) instructions (screen page CRC-32 $6)"
done | sort -k2 -n
