#!/bin/sh
# Builds every file a user downloads, from this checkout's commit, into dist/:
#   tunnel-VERSION-windows-x64.zip        the Windows programs and screen savers, README.txt, LICENSE.txt
#   tunnel-VERSION-windows-x64-setup.exe  their installer
#   tunnel_VERSION_amd64.deb              the Debian package
#   tunnel-VERSION-dos.zip                the DOS programs and README.TXT
#   tunnel-VERSION-web.zip                the page's folder, tunnel/, and README.txt on serving it
#   tunnel-VERSION.tar.gz                 the source, as git archive gives it
#   SHA256SUMS                            their digests, for sha256sum -c
# VERSION is the project's (CMakeLists.txt). Each build is made afresh in build-dist/ from the
# presets of CMakePresets.json (release, web, dos, windows) without their tests, with
# SOURCE_DATE_EPOCH the commit's time, which is also every archive's time: two runs from the same
# commit give the same bytes, wherever the checkout is (scripts/test.sh checks it).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh build desktop package web dos windows

if ! git rev-parse --verify -q HEAD >/dev/null; then
    echo "release.sh: not a git checkout with a commit: the release is made from one" >&2
    exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the checkout's files differ from its commit (git status): commit or stash them first" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
# The modes of what the builds make, which the .deb keeps (its folders, its ar members), whatever
# the user's umask: under 077 the package's folders would be drwx------.
umask 022
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL

# Everything is made in build-dist/, the files in build-dist/dist/, which takes dist/'s place only
# once all are there: a run that fails leaves dist/ as it was.
work=build-dist
out=$work/dist
rm -rf "$work"
mkdir -p "$work/stage" "$out"

# build PRESET: configures and builds the preset in $work/PRESET, its output in $work/PRESET.log.
build() {
    echo "release.sh: building $1" >&2
    if ! { cmake --preset "$1" -B "$work/$1" -DTUNNEL_TESTS=OFF -DTUNNEL_PACKAGE_TESTS=OFF &&
           NODE_PATH='' cmake --build "$work/$1"; } >"$work/$1.log" 2>&1; then
        tail -n 40 "$work/$1.log" >&2
        echo "release.sh: the $1 build failed: $work/$1.log" >&2
        exit 1
    fi
}
for preset in release web dos windows; do build "$preset"; done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/release/CMakeCache.txt")
[ -n "$version" ] || { echo "release.sh: no project version in $work/release/CMakeCache.txt" >&2; exit 1; }

# zip_folder NAME FOLDER: the zip NAME of the folder's files.
zip_folder() {
    python3 scripts/release_zip.py "$out/$1" "$2" "$SOURCE_DATE_EPOCH"
}
# crlf FILE: the text file with CRLF line ends.
crlf() {
    sed 's/\r*$/\r/' "$1"
}

# Windows: what `cmake --install` puts in a folder, and the installer.
cmake --install "$work/windows" --prefix "$work/stage/windows" >/dev/null
zip_folder "tunnel-$version-windows-x64.zip" "$work/stage/windows"
# (The target installer, built with the programs where makensis is: setup.sh windows installs it.)
if ! cmake --build "$work/windows" --target installer >>"$work/windows.log" 2>&1; then
    tail -n 20 "$work/windows.log" >&2
    echo "release.sh: the windows build made no installer (is NSIS's makensis there?): $work/windows.log" >&2
    exit 1
fi
cp "$work/windows/tunnel-$version-windows-x64-setup.exe" "$out/"

# The Debian package.
cpack -G DEB --config "$work/release/CPackConfig.cmake" -B "$work/packages" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log" >&2; exit 1; }
cp "$work/packages/tunnel_${version}_amd64.deb" "$out/"

# DOS: the .COM files and README.TXT, as `cmake --install` puts them in a folder.
cmake --install "$work/dos" --prefix "$work/stage/dos" >/dev/null
zip_folder "tunnel-$version-dos.zip" "$work/stage/dos"

# The page: its folder as tunnel/, and the note on serving it.
mkdir -p "$work/stage/web"
cp -R "$work/web/page" "$work/stage/web/tunnel"
crlf platforms/web/README.txt >"$work/stage/web/README.txt"
zip_folder "tunnel-$version-web.zip" "$work/stage/web"

# The source: git's tar of the commit (every entry with the commit's time), compressed without a
# name or time in gzip's header.
git archive --format=tar --prefix="tunnel-$version/" HEAD | gzip -9n >"$out/tunnel-$version.tar.gz"

(cd "$out" && LC_ALL=C ls | xargs sha256sum >../SHA256SUMS && mv ../SHA256SUMS .)
rm -rf dist
mv "$out" dist
ls -l dist
