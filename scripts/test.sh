#!/usr/bin/env bash
# Sets up the machine, builds Kestrin Dash and runs every test, with a throwaway PostgreSQL for the storage
# tests. KD_SANITIZE=1 builds and tests with ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
configuration=""
if [ "${KD_SANITIZE:-0}" = "1" ]; then configuration=sanitize; fi
build=$(bash scripts/configure.sh $configuration)
cmake --build "$build" -j "$(nproc)"
eval "$(bash scripts/services.sh start)"
trap 'bash scripts/services.sh stop' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
