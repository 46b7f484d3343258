#!/bin/sh
# Builds everything and runs the whole test suite: with g++, with clang, and with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the page with emscripten, tested in headless
# Chromium; then the DOS programs, built with g++ -m16 and checked in DOSBox; then the Windows
# programs, cross-built with MinGW-w64 and tested under Wine on Xvfb. Warnings are errors.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests web dos windows

for preset in default clang sanitize; do
    echo "== $preset" >&2
    cmake --preset "$preset" -DTUNNEL_WERROR=ON >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== web" >&2
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
cmake --preset web -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset web
ctest --preset web

echo "== dos" >&2
cmake --preset dos -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset dos
ctest --preset dos

echo "== windows" >&2
cmake --preset windows -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset windows
ctest --preset windows
