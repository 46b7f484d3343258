#!/bin/sh
# Builds everything and runs the whole test suite: with g++, with clang, and with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the DOS programs, built with g++ -m16 and
# checked in DOSBox. Warnings are errors.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests dos

for preset in default clang sanitize; do
    echo "== $preset" >&2
    cmake --preset "$preset" -DTUNNEL_WERROR=ON >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== dos" >&2
cmake --preset dos -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset dos
ctest --preset dos
