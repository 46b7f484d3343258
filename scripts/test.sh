#!/bin/sh
# Builds everything and runs the whole test suite, warnings as errors. Each build is a workflow of
# CMakePresets.json (configure, build, test; `cmake --workflow --preset NAME` runs one):
#   default, clang  g++ and clang++
#   sanitize        g++ under AddressSanitizer and UndefinedBehaviorSanitizer, with the window tests
#   release         the release build, its Debian package and what it installs (the package
#                   installed and removed when run as root)
#   web             the page with emscripten, tested in headless Chromium
#   dos             the DOS programs, built with g++ -m16 and checked in DOSBox
#   windows         the Windows programs, cross-built with MinGW-w64 and tested under Wine on Xvfb
#   downloads       every download: scripts/release.sh twice, from two fresh checkouts at different
#                   paths, the two compared byte for byte, each archive checked and tried
# No build needs another: they run side by side in five lanes, each lane's one after the other, and
# each build takes a fifth of the cores unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise. The
# sanitizer build, the longest, starts at once; the cross builds share a lane, their tests being
# few or one at a time; the downloads, which build everything twice again and share nothing with
# the other lanes, have a lane of their own. Each workflow's output goes to build-logs/NAME.log,
# shown whole if it fails.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests package web dos windows
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error

lanes="sanitize default,release clang web,dos,windows downloads"
# shellcheck disable=SC2086
set -- $lanes
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$((($(nproc) + $# - 1) / $#))}"
export CMAKE_BUILD_PARALLEL_LEVEL

rm -rf build-logs
mkdir build-logs

# run_lane A,B,...: the workflows one after the other; a line for each, with its time.
run_lane() {
    for preset in $(echo "$1" | tr , ' '); do
        start=$(date +%s)
        if cmake --workflow --preset "$preset" >"build-logs/$preset.log" 2>&1; then
            echo "== $preset: passed in $(($(date +%s) - start)) s" >&2
        else
            echo "== $preset: FAILED in $(($(date +%s) - start)) s" >&2
            touch "build-logs/$preset.failed"
        fi
    done
}

start=$(date +%s)
pids=""
for lane in $lanes; do
    run_lane "$lane" &
    pids="$pids $!"
done
for pid in $pids; do wait "$pid"; done

failed=""
for log in build-logs/*.failed; do
    [ -e "$log" ] || continue
    preset=$(basename "$log" .failed)
    echo "== $preset: build-logs/$preset.log" >&2
    cat "build-logs/$preset.log" >&2
    failed="$failed $preset"
done
if [ -n "$failed" ]; then
    echo "== failed:$failed" >&2
    exit 1
fi
echo "== all passed in $(($(date +%s) - start)) s" >&2
