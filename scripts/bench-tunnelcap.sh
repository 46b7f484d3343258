#!/bin/sh
# Measures tunnelcap: frames per second of a CRC, a GIF and a PNG run, and the peak memory of a long
# and a short raw run (memory must not grow with the number of frames).
#   scripts/bench-tunnelcap.sh [program]
set -eu
cd "$(dirname "$0")/.."
program=${1:-glowtunnel}
scripts/setup.sh build bench
cmake --preset default >/dev/null
cmake --build --preset default --target tunnelcap >/dev/null
tunnelcap=$PWD/build/bin/tunnelcap
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# measure LABEL FRAMES OPTIONS...: one line of frames per second and peak memory.
measure() {
    label=$1
    frames=$2
    shift 2
    /usr/bin/time -f '%e %M' -o "$scratch/time" "$tunnelcap" "$program" --frames "$frames" "$@" >/dev/null
    read -r seconds kilobytes <"$scratch/time"
    awk -v f="$frames" -v s="$seconds" -v k="$kilobytes" -v what="$label" 'BEGIN {
        printf "%-16s %7d frames in %6.2f s: %6.0f frames per second, peak memory %6d kB\n",
            what, f, s, (s > 0 ? f / s : 0), k
    }'
}

echo "tunnelcap $program" >&2
measure "--crc" 100000 --crc
measure "--gif" 600 --gif "$scratch/a.gif"
measure "--png" 600 --png "$scratch/f%04d.png"
measure "--raw /dev/null" 100000 --raw /dev/null
measure "--raw /dev/null" 1000 --raw /dev/null
