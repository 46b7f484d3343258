#!/bin/sh
# Builds everything and runs the whole test suite: with g++, with clang, and with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests

for preset in default clang sanitize; do
    echo "== $preset" >&2
    cmake --preset "$preset" -DTUNNEL_WERROR=ON >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
