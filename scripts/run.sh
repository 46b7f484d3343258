#!/bin/sh
# Builds the desktop programs and tunnelcap, and runs one of them with the options given:
#   scripts/run.sh [PROGRAM] [OPTIONS...]
# PROGRAM is any of programs/programs.cmake's list (glowtunnel by default); the options are the
# program's (scripts/run.sh bandtunnel --fullscreen; see --help).
# The build goes to build-programs/, apart from the test command's folders.
set -eu
cd "$(dirname "$0")/.."
program=glowtunnel
case "${1:-}" in
-* | "") ;;
*) program=$1; shift ;;
esac
scripts/setup.sh build desktop
cmake --preset programs >/dev/null
# build-programs/programs.txt: the programs of the build, one a line.
if ! grep -qxF -- "$program" build-programs/programs.txt; then
    echo "run.sh: no program '$program' ($(paste -sd, build-programs/programs.txt | sed 's/,/, /g'))" >&2
    exit 2
fi
cmake --build --preset programs >&2
exec build-programs/bin/"$program" "$@"
