#!/bin/sh
# Builds the page and serves it on http://127.0.0.1:8000/ (another port if named).
#   scripts/serve-web.sh [port]
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build web
cmake --preset web >/dev/null
cmake --build --preset web
echo "Serving build-web/page on http://127.0.0.1:${1:-8000}/" >&2
cd build-web/page
exec python3 -m http.server "${1:-8000}" --bind 127.0.0.1
