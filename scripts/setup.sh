#!/bin/sh
# Installs the Debian packages that the named parts of the build need and that this machine lacks.
#   scripts/setup.sh build desktop tests package web dos windows bench ...
set -eu

packages() {
    case "$1" in
    # FFmpeg's libraries (with libx264, which Debian's libavcodec brings) for tunnelcap's video;
    # help2man for the man pages made from the programs' --help.
    build) echo cmake ninja-build g++ pkg-config libspng-dev libgif-dev zlib1g-dev libisal-dev \
        libavcodec-dev libavformat-dev libavutil-dev libswscale-dev help2man ;;
    # Xlib's headers for the hack's window (the library itself is SDL's).
    desktop) echo libsdl2-dev libx11-dev ;;
    # XScreenSaver, to run a hack under it; the ffmpeg command-line tools read back and compare the
    # videos and animations tunnelcap writes; libwebp's animation decoder reads the animated WebP,
    # which FFmpeg 5.1 cannot.
    tests) echo libgtest-dev libbenchmark-dev clang xvfb xauth xdotool x11-apps x11-utils openbox wmctrl python3 \
        xscreensaver ffmpeg libwebp-dev ;;
    # The Debian package (cpack's DEB generator: dpkg-shlibdeps, file, strip) and its checks.
    package) echo dpkg-dev file binutils lintian desktop-file-utils appstream man-db python3 ;;
    # /usr/bin/time for tunnelcap's figures; valgrind (callgrind) for the instruction counts.
    bench) echo time valgrind ;;
    # The page: emcc needs acorn visible to node; the browser test drives the system's Chromium
    # from Node.js 20 or later. A Node.js that came with its own npm is kept.
    web)
        echo emscripten node-acorn chromium
        command -v npm >/dev/null 2>&1 || echo nodejs npm
        ;;
    # g++ -m16 needs the 32-bit libstdc++ headers; DOSBox runs the checks, Python drives it.
    dos) echo g++-multilib dosbox python3 ;;
    # The Windows programs: MinGW-w64's cross compiler (its posix thread model, for std::mutex),
    # and Wine on Xvfb to run and test them, with openbox; xdotool, wmctrl and xwd type keys,
    # close windows and take screenshots. NSIS makes the installer; icoutils (icotool, wrestool)
    # draws the icons again (platforms/windows/icons) and reads the programs' resources back.
    windows) echo cmake ninja-build g++-mingw-w64-x86-64 wine wine64 xvfb xauth xdotool x11-apps x11-utils openbox wmctrl \
        python3 nsis icoutils ;;
    *) echo "setup.sh: unknown part '$1'" >&2; exit 2 ;;
    esac
}

wanted=""
for part in "$@"; do wanted="$wanted $(packages "$part")"; done

missing=""
for package in $wanted; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
    esac
done
[ -n "$missing" ] || exit 0

echo "Installing:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
