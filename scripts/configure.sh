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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" \
  -DCMAKE_C_FLAGS_RELEASE="-O2" "${flags[@]}" >&2
echo "$build"
