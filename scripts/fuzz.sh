#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each in turn for
# SECONDS seconds (default 60) on a copy of its seed corpus.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# TESSERA_FUZZ_SEED fixes libFuzzer's seed (0, the default, takes a new one),
# so that a short smoke run repeats the same inputs from run to run;
# TESSERA_FUZZ_RUNS ends a target sooner, after that many inputs.
# Exits non-zero when a target finds something; the input that did it is kept
# as build-fuzz/findings/<target>/crash-* (reproduce: build-fuzz/fuzz/fuzz_<target> FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(text profile pack_image pack_payload request settings console typing judge_result)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DTESSERA_FUZZ=ON \
    -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
fi
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

status=0
for t in "${targets[@]}"; do
  work="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  [ -d "tests/fuzz/corpus/$t" ] && cp -n tests/fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  dict=()
  [ -f "tests/fuzz/dict/$t.dict" ] && dict=(-dict="tests/fuzz/dict/$t.dict")
  echo "== fuzz_$t for ${seconds}s"
  if ! build-fuzz/fuzz/fuzz_"$t" "$work" "${dict[@]}" -seed="${TESSERA_FUZZ_SEED:-0}" \
       -runs="${TESSERA_FUZZ_RUNS:--1}" -max_total_time="$seconds" -max_len=65536 \
       -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
       2>"build-fuzz/fuzz_$t.log"; then
    echo "fuzz_$t found a fault: see build-fuzz/fuzz_$t.log and $findings/" >&2
    tail -n 40 "build-fuzz/fuzz_$t.log" >&2
    status=1
  fi
  grep -h 'stat::number_of_executed_units' "build-fuzz/fuzz_$t.log" | sed "s/^/fuzz_$t /" || true
done
exit $status
