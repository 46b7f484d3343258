#!/bin/sh
# Builds the five desktop programs and tunnelcap, and runs one of them with the options given:
#   scripts/run.sh [PROGRAM] [OPTIONS...]
# PROGRAM is glowtunnel (the default), pulsetunnel, twintunnel, checkertunnel or bandtunnel;
# the options are the program's (scripts/run.sh bandtunnel --fullscreen; see --help).
# The build goes to build-programs/, apart from the test command's folders.
set -eu
cd "$(dirname "$0")/.."
program=glowtunnel
case "${1:-}" in
glowtunnel | pulsetunnel | twintunnel | checkertunnel | bandtunnel) program=$1; shift ;;
-*) ;;
"") ;;
*) echo "run.sh: no program '$1' (glowtunnel, pulsetunnel, twintunnel, checkertunnel, bandtunnel)" >&2; exit 2 ;;
esac
scripts/setup.sh build desktop
cmake --preset programs >/dev/null
cmake --build --preset programs >&2
exec build-programs/bin/"$program" "$@"
