#!/bin/sh
# Builds the desktop programs and runs one of them (glowtunnel unless another is named).
#   scripts/run.sh [glowtunnel|pulsetunnel|twintunnel|checkertunnel|bandtunnel]
set -eu
cd "$(dirname "$0")/.."
program=${1:-glowtunnel}
case "$program" in
glowtunnel | pulsetunnel | twintunnel | checkertunnel | bandtunnel) ;;
*) echo "run.sh: no program '$program' (glowtunnel, pulsetunnel, twintunnel, checkertunnel, bandtunnel)" >&2; exit 2 ;;
esac
scripts/setup.sh build desktop
# The programs alone: the tests' packages are the test command's business.
cmake --preset default -DTUNNEL_TESTS=OFF >/dev/null
cmake --build --preset default --target "$program"
exec build/bin/"$program"
