#!/bin/sh
# Builds everything and runs the whole test suite: with g++, with clang, and with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the page with emscripten, tested in headless
# Chromium; then the DOS programs, built with g++ -m16 and checked in DOSBox. Warnings are errors.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests web dos

for preset in default clang sanitize; do
    echo "== $preset" >&2
    cmake --preset "$preset" -DTUNNEL_WERROR=ON >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== web" >&2
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
cmake --preset web -DTUNNEL_WERROR=ON >/dev/null
# Built as a plain build of the folder, with nothing in the environment: the build finds what emcc
# needs (acorn for node) itself.
env -u NODE_PATH cmake --build build-web
ctest --preset web

echo "== dos" >&2
cmake --preset dos -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset dos
ctest --preset dos
