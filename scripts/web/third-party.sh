#!/usr/bin/env bash
# Builds the game's third-party libraries for the browser from Debian's source packages, once, into a cache
# outside the clone keyed by the packages' versions and this script's recipe:
#   ${KD_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrin-dash-web}/<key>/prefix/{include,lib,lib/cmake}
# Prints the prefix on its last line. A second run with the same versions only checks the stamp.
# Usage: third-party.sh [-j JOBS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=env.sh
. "$here/env.sh"
jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then jobs="$2"; fi

cache_root="${KD_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrin-dash-web}"
mkdir -p "$cache_root"

# The source packages and what the build takes from them.
SOURCES=(libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer freetype box2d sqlite3 libsodium)

source_version() {
    apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -1
}

versions=""
for pkg in "${SOURCES[@]}"; do
    v="$(source_version "$pkg")"
    if [ -z "$v" ]; then
        echo "third-party: no source package '$pkg' known to apt (are the deb-src lines in place?)" >&2
        exit 1
    fi
    versions+="$pkg=$v"$'\n'
done
# The whole output is read before its first line is taken: emcc fails when the pipe closes early.
emcc_version="$(emcc --version 2>/dev/null | sed -n 1p)"
key="$( { printf '%s' "$versions"; echo "$emcc_version"; cat "$0"; } | sha256sum | cut -c1-16)"
dest="$cache_root/$key"
prefix="$dest/prefix"
if [ -f "$dest/done" ]; then
    echo "third-party: cached in $dest" >&2
    echo "$prefix"
    exit 0
fi

echo "third-party: building into $dest" >&2
rm -rf "$dest.partial"
mkdir -p "$dest.partial/src" "$dest.partial/prefix"
work="$dest.partial/src"
prefix_partial="$dest.partial/prefix"
printf '%s' "$versions" > "$dest.partial/versions"

# Fetches a source package unpacked into $work/<pkg>. Each file is checked against the SHA-256 in apt's
# signed index. The original tarball is enough when Debian's own files are missing on the mirror (none of
# these libraries needs Debian's patches for the browser).
fetch() {
    local pkg="$1" v get uri name size hash
    v="$(source_version "$pkg")"
    get="$work/$pkg.get"
    mkdir -p "$get"
    while read -r uri name size hash; do
        uri="${uri//\'/}"
        if curl -fsSL --retry 2 -o "$get/$name" "$uri"; then
            if [ "${hash%%:*}" = SHA256 ] && ! echo "${hash#SHA256:}  $get/$name" | sha256sum -c --quiet - >/dev/null; then
                echo "third-party: $name does not match its SHA-256 in apt's index" >&2
                exit 1
            fi
        else
            rm -f "$get/$name"
        fi
    done < <(apt-get source --print-uris -qq "$pkg=$v")
    local dsc orig
    dsc="$(find "$get" -maxdepth 1 -name '*.dsc' | head -1)"
    if [ -n "$dsc" ] && dpkg-source --no-check -x "$dsc" "$work/$pkg" >/dev/null 2>&1; then
        rm -rf "$get"
        return
    fi
    rm -rf "$work/$pkg"
    orig="$(find "$get" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -1)"
    [ -n "$orig" ] || { echo "third-party: no sources for $pkg" >&2; exit 1; }
    mkdir -p "$get/tree"
    tar -xf "$orig" -C "$get/tree"
    mv "$(find "$get/tree" -mindepth 1 -maxdepth 1 -type d | head -1)" "$work/$pkg"
    rm -rf "$get"
}

cmake_lib() {
    local src="$1" build="$2"
    shift 2
    emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-Os \
        -DCMAKE_CXX_FLAGS_RELEASE=-Os -DCMAKE_INSTALL_PREFIX="$prefix_partial" \
        -DCMAKE_PREFIX_PATH="$prefix_partial" -DCMAKE_FIND_ROOT_PATH="$prefix_partial" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
    cmake --install "$build" >>"$build.log" 2>&1 || { tail -40 "$build.log" >&2; exit 1; }
}

for pkg in "${SOURCES[@]}"; do fetch "$pkg"; done

# SDL2 without threads (no SharedArrayBuffer without cross-origin isolation).
cmake_lib "$work/libsdl2" "$work/build-sdl2" -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_SHARED=OFF \
    -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
echo "third-party: SDL2 done" >&2

# FreeType with the drivers an OpenType (CFF) or TrueType font needs: the module list FT_Init_FreeType
# registers is cut to them, so the linker leaves the other font formats (Type 1, CID, PFR, Type 42, Windows
# FNT, PCF, BDF), their gzip/LZW readers and the SDF and SVG renderers out.
sed -i -E '/(t1_driver|t1cid_driver|pfr_driver|t42_driver|winfnt_driver|pcf_driver|bdf_driver|sdf_renderer|svg_renderer)_class/d' \
    "$work/freetype/include/freetype/config/ftmodule.h"
cmake_lib "$work/freetype" "$work/build-freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON
cmake_lib "$work/box2d" "$work/build-box2d" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF
cmake_lib "$work/libsdl2-image" "$work/build-sdl2-image" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
    -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF \
    -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
    -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
cmake_lib "$work/libsdl2-ttf" "$work/build-sdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DFreetype_DIR="$prefix_partial/lib/cmake/freetype"
cmake_lib "$work/libsdl2-mixer" "$work/build-sdl2-mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_CMD=OFF
echo "third-party: SDL2 libraries, freetype, Box2D done" >&2

# The steps below chain with && : a subshell under || would ignore set -e.
# SQLite: the host makes the amalgamation, emcc compiles it single-threaded, without what the embedded
# backend never calls (JSON functions, UTF-16 and deprecated interfaces, tracing, progress and authoriser
# callbacks, shared cache, declared types); only omissions that leave the generated parser as it is.
(
    cd "$work/sqlite3" && mkdir -p host && cd host &&
        ../configure >configure.log 2>&1 && make -j "$jobs" sqlite3.c >make.log 2>&1 &&
        emcc -Os -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
            -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_JSON -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_SHARED_CACHE \
            -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_TCL_VARIABLE \
            -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_TRACE -DSQLITE_LIKE_DOESNT_MATCH_BLOBS \
            -DSQLITE_MAX_EXPR_DEPTH=0 -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -c sqlite3.c -o sqlite3.o &&
        emar rcs "$prefix_partial/lib/libsqlite3.a" sqlite3.o &&
        cp sqlite3.h sqlite3ext.h "$prefix_partial/include/"
) || { echo "third-party: SQLite failed (see $work/sqlite3/host/*.log)" >&2; exit 1; }
echo "third-party: SQLite done" >&2

# libsodium: Debian's tree has no configure script.
(
    cd "$work/libsodium" && { ./autogen.sh -s >autogen.log 2>&1 || ./autogen.sh >autogen.log 2>&1; } &&
        emconfigure ./configure --prefix="$prefix_partial" --disable-shared --enable-static \
            --without-pthreads --disable-ssp --disable-asm CFLAGS="-Os" >configure.log 2>&1 &&
        emmake make -j "$jobs" install >make.log 2>&1
) || { echo "third-party: libsodium failed (see $work/libsodium/*.log)" >&2; exit 1; }
echo "third-party: libsodium done" >&2


# Only the installed libraries are kept; the sources and build trees go.
rm -rf "$work"
touch "$dest.partial/done"
rm -rf "$dest"
mv "$dest.partial" "$dest"
echo "$prefix"
