#!/usr/bin/env bash
# Configures a build folder with the one configuration that folder has, so that playing and testing share
# `build/` without rebuilding everything when the two commands alternate.
#
# usage: scripts/configure.sh [sanitize]
#   (none)     build/           optimised (-O2) without debug information
#   sanitize   build-sanitize/  the same with AddressSanitizer and UndefinedBehaviorSanitizer
# Prints the folder it configured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=()
case "${1:-}" in
  "") ;;
  sanitize)
    build=build-sanitize
    flags+=(-DKD_SANITIZE=ON)
    ;;
  *)
    echo "configure: unknown configuration '$1' (expected nothing or 'sanitize')" >&2
    exit 2
    ;;
esac
# Optimised without debug information: the suite builds in a fraction of the time on small machines.
# Compiled objects are cached outside the clone (ccache, keyed by each file's preprocessed text and flags), so
# a fresh clone on the same machine, as CI makes, rebuilds in a fraction of the time. Paths are taken
# relative to the clone, so clones in different folders share the cache.
if command -v ccache >/dev/null; then
  launcher="env;CCACHE_BASEDIR=$PWD;ccache"
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi
# KD_WERROR=ON (CI sets it) turns every warning into an error.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" \
  -DCMAKE_C_FLAGS_RELEASE="-O2" -DKD_WERROR="${KD_WERROR:-OFF}" "${flags[@]}" >&2
echo "$build"
