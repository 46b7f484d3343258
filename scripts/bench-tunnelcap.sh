#!/bin/sh
# Measures tunnelcap: frames per second of a CRC, a GIF, a PNG and the video runs, and the peak
# memory of long and short runs (memory must not grow with the number of frames), with the videos'
# sizes.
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

# measure LABEL FRAMES OPTIONS...: one line of frames per second and peak memory, and the size of
# the video if there is one.
measure() {
    label=$1
    frames=$2
    shift 2
    rm -f "$scratch"/v.*
    /usr/bin/time -f '%e %M %P' -o "$scratch/time" "$tunnelcap" "$program" --frames "$frames" "$@" >/dev/null
    read -r seconds kilobytes processor <"$scratch/time"
    size=$(cat "$scratch"/v.* 2>/dev/null | wc -c)
    awk -v f="$frames" -v s="$seconds" -v k="$kilobytes" -v p="$processor" -v b="$size" -v what="$label" 'BEGIN {
        printf "%-26s %6d frames in %6.2f s: %6.0f frames per second, peak memory %7d kB, %5s of a core",
            what, f, s, (s > 0 ? f / s : 0), k, p
        if (b > 0) printf ", %.1f MB", b / 1e6
        printf "\n"
    }'
}

echo "tunnelcap $program" >&2
measure "--crc" 100000 --crc
measure "--gif" 600 --gif "$scratch/a.gif"
measure "--png" 600 --png "$scratch/f%04d.png"
measure "--raw /dev/null" 100000 --raw /dev/null
measure "--raw /dev/null" 1000 --raw /dev/null
measure "--video .mkv" 7000 --video "$scratch/v.mkv"
measure "--video .mkv" 700 --video "$scratch/v.mkv"
measure "--video .mp4 -s3 -a" 7000 --scale 3 --aspect --video "$scratch/v.mp4"
measure "--video .mp4 -s3 -a" 700 --scale 3 --aspect --video "$scratch/v.mp4"
measure "--video .mp4 lossless" 7000 --quality lossless --video "$scratch/v.mp4"
measure "--video .mp4 -s3 -a 60" 7000 --rate 60 --scale 3 --aspect --video "$scratch/v.mp4"
