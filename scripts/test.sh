#!/usr/bin/env bash
# Set-up and build, then every test, then a short run of every fuzz target
# (TESSERA_FUZZ_SECONDS each, 20 by default; 0 skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
ctest --output-on-failure -j2 --timeout 300
cd ..
fuzz_seconds="${TESSERA_FUZZ_SECONDS:-20}"
if [ "$fuzz_seconds" -gt 0 ]; then
  TESSERA_FUZZ_SEED="${TESSERA_FUZZ_SEED:-1}" bash scripts/fuzz.sh "$fuzz_seconds"
fi
