#!/bin/sh
# Builds everything and runs the whole test suite: with g++, with clang, and with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the release build, its Debian package and
# what it installs (the package installed and removed when run as root); then the page with
# emscripten, tested in headless Chromium; then the DOS programs, built with g++ -m16 and checked in
# DOSBox; then the Windows programs, cross-built with MinGW-w64 and tested under Wine on Xvfb.
# Warnings are errors.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop tests package web dos windows

for preset in default clang sanitize; do
    echo "== $preset" >&2
    cmake --preset "$preset" -DTUNNEL_WERROR=ON >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== release" >&2
cmake --preset release -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset release
ctest --preset release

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

echo "== windows" >&2
cmake --preset windows -DTUNNEL_WERROR=ON >/dev/null
cmake --build --preset windows
ctest --preset windows
