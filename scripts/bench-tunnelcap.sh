#!/bin/sh
# Measures tunnelcap: frames per second of a CRC, a GIF, a PNG and the video runs, and the peak
# memory of long and short runs (memory must not grow with the number of frames), with the videos'
# sizes.
#   scripts/bench-tunnelcap.sh [program]
set -eu
cd "$(dirname "$0")/.."
program=${1:-glowtunnel}
# The ffmpeg command line (of the tests' packages) makes the GIFs and the upload to compare with.
scripts/setup.sh build tests bench
cmake --preset tunnelcap >/dev/null
cmake --build --preset tunnelcap --target tunnelcap >/dev/null
tunnelcap=$PWD/build-tunnelcap/bin/tunnelcap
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
measure "--animation .gif" 600 --animation "$scratch/a.gif"
measure "--png" 600 --png "$scratch/f%04d.png"
measure "--raw /dev/null" 100000 --raw /dev/null
measure "--raw /dev/null" 1000 --raw /dev/null
measure "--video .mkv" 7000 --video "$scratch/v.mkv"
measure "--video .mkv" 700 --video "$scratch/v.mkv"
measure "--video .mp4 3x" 7000 --size 3x --video "$scratch/v.mp4"
measure "--video .mp4 3x" 700 --size 3x --video "$scratch/v.mp4"
measure "--video .mp4 lossless" 7000 --quality lossless --video "$scratch/v.mp4"
measure "--video .mp4 3x 60" 7000 --rate 60 --size 3x --video "$scratch/v.mp4"

# The formats for posting and editing, at the page's own size, at 1080p and at 4K.
for target in page 1080p 4k; do
    case $target in
    page) shape=""; frames=700 ;;
    1080p) shape="--size 1080p"; frames=280 ;;
    4k) shape="--size 4k"; frames=140 ;;
    esac
    # shellcheck disable=SC2086
    {
        measure "--video .mp4 $target" $frames $shape --video "$scratch/v.mp4"
        measure "--video .webm $target" $frames $shape --video "$scratch/v.webm"
        measure "--video .webm lossless $target" $frames $shape --quality lossless --video "$scratch/v.webm"
        measure "--video .mov $target" $frames $shape --video "$scratch/v.mov"
        measure "--animation .gif $target" $frames $shape --animation "$scratch/v.gif"
        measure "--animation .apng $target" $frames $shape --animation "$scratch/v.apng"
        measure "--animation .webp $target" $frames $shape --animation "$scratch/v.webp"
        measure "--png $target" 70 $shape --png "$scratch/f%04d.png"
    }
done

# A GIF to post: 4 s of the program at 320x240 and 640x480, at each rate, beside the ffmpeg command
# line's best two-pass GIF (palettegen with every pixel counted, paletteuse without dithering and
# with only the rectangle that changed) of the very same frames, from a lossless video of them.
gif_sizes() {
    scale=$1
    for rate in 50 33 25 20; do
        "$tunnelcap" "$program" --length 4 --size "${scale}x" --rate "$rate" --animation "$scratch/t.gif"
        "$tunnelcap" "$program" --length 4 --size "${scale}x" --rate "$rate" --animation "$scratch/t.webp"
        "$tunnelcap" "$program" --length 4 --size "${scale}x" --rate "$rate" --animation "$scratch/t.apng"
        ffmpeg_rate=$rate
        [ "$rate" = 33 ] && ffmpeg_rate=100/3
        "$tunnelcap" "$program" --length 4 --size "${scale}x" --rate 50 --video "$scratch/t.mkv"
        ffmpeg -v error -y -i "$scratch/t.mkv" -filter_complex \
            "[0:v]fps=$ffmpeg_rate,split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none:diff_mode=rectangle" \
            "$scratch/ff.gif"
        printf '4 s at --size %sx, %s a second: GIF %d, WebP %d, APNG %d bytes; ffmpeg palettegen/paletteuse GIF %d bytes\n' \
            "$scale" "$rate" "$(wc -c <"$scratch/t.gif")" "$(wc -c <"$scratch/t.webp")" "$(wc -c <"$scratch/t.apng")" \
            "$(wc -c <"$scratch/ff.gif")"
    done
}
gif_sizes 1
gif_sizes 2

# A 30 s 1080p60 upload: tunnelcap alone, against tunnelcap to a lossless .mkv and the ffmpeg
# command line scaling (nearest) and padding it to 1920x1080, in H.264 at the same quality;
# interleaved, three times each.
for round in 1 2 3; do
    /usr/bin/time -f "one command, round $round: %e s, peak memory %M kB" \
        "$tunnelcap" "$program" --start 1:00 --length 30 --rate 60 --size 1080p --video "$scratch/one.mp4"
    /usr/bin/time -f "two commands, round $round: %e s" sh -c "
        '$tunnelcap' '$program' --start 1:00 --length 30 --rate 60 --aspect square --video '$scratch/two.mkv' &&
        ffmpeg -v error -y -i '$scratch/two.mkv' -vf 'scale=1440:1080:flags=neighbor,pad=1920:1080:240:0,setsar=1' \
            -c:v libx264 -crf 18 -preset medium -tune animation -pix_fmt yuv420p '$scratch/two.mp4'"
done
