#!/usr/bin/env bash
# Sets up the machine, builds Kestrin Dash and runs every test, with a throwaway PostgreSQL for the storage
# tests. KD_SANITIZE=1 builds and tests with ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build
flags=()
if [ "${KD_SANITIZE:-0}" = "1" ]; then
  build=build-sanitize
  flags+=(-DKD_SANITIZE=ON)
fi
# Optimised without debug information: the suite builds in a fraction of the time on small machines.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2" -DCMAKE_C_FLAGS_RELEASE="-O2" "${flags[@]}"
cmake --build "$build" -j "$(nproc)"
eval "$(bash scripts/services.sh start)"
trap 'bash scripts/services.sh stop' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
