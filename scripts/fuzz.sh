#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/fuzz_*.cpp) with clang in a build
# folder of its own and runs each for a few seconds on its seeds
# (fuzz/seeds/<name without "fuzz_">, and the seeds that
# fuzz/seeds/make_staged_seeds.py makes from the game's own files), so none
# of them can rot. Findings fail the run with the fuzzer's report; what the
# fuzzers find new goes to a scratch corpus, never into the seeds. The input
# of a finding is kept in the findings folder, which the log names, and the
# failure names the file, so a run that failed can be replayed:
#   build/fuzz/fuzz/<fuzzer> <file>
#
#   VELMORA_FUZZ_BUILD     build folder (build/fuzz)
#   VELMORA_FUZZ_SECONDS   seconds per fuzzer (5)
#   VELMORA_FUZZ_JOBS      build jobs, and fuzzers run at a time (the cores)
#   VELMORA_FUZZ_STAGE     stage tree the staged seeds come from
#                          (build/debug/stage, which ./test.sh builds)
#   VELMORA_FUZZ_FINDINGS  where the inputs of findings are kept
#                          (<build folder>/findings)
#   VELMORA_FUZZ_ONLY      names of the fuzzers to run, blank-separated
#                          (all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh --fuzz

BUILD=${VELMORA_FUZZ_BUILD:-build/fuzz}
SECONDS_EACH=${VELMORA_FUZZ_SECONDS:-5}
JOBS=${VELMORA_FUZZ_JOBS:-$(nproc)}

targets=()
for source in fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  if [ -n "${VELMORA_FUZZ_ONLY:-}" ] && [[ " $VELMORA_FUZZ_ONLY " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzzer named ${VELMORA_FUZZ_ONLY:-}" >&2; exit 1; }

# Line tables are all a fuzzer's report needs to name functions, files and
# lines; the full debug information of locals and types costs a fifth of
# each compile here and is read by nobody.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"

root=$(pwd)
build=$(cd "$BUILD" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Outside the scratch folder, which goes when the run ends.
mkdir -p "${VELMORA_FUZZ_FINDINGS:-$build/findings}"
findings=$(cd "${VELMORA_FUZZ_FINDINGS:-$build/findings}" && pwd)
echo "fuzz: inputs of findings go to $findings"
python3 fuzz/seeds/make_staged_seeds.py "$scratch/staged" "${VELMORA_FUZZ_STAGE:-build/debug/stage}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# The tests' suppressions too: the script engine keeps strings at 4-byte
# alignment on its own stack, which x86-64 reads correctly.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp}
# One fuzzer's run: its output goes to $scratch/<name>.log, and a failure
# leaves $scratch/<name>.failed holding what the findings folder held of it
# before the run, so the inputs it added can be named.
fuzz_one() {
  local name=$1
  local binary="$build/fuzz/$name"
  local corpus="$scratch/$name"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  local seeds="$root/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "$scratch/staged/${name#fuzz_}" ] && dirs+=("$scratch/staged/${name#fuzz_}")
  # A single allocation above 512 MB is a finding: no file of the game may
  # ask for that much at once (the largest picture allowed is 256 MB).
  # Crash, leak, timeout and out-of-memory inputs go to the findings folder
  # under the fuzzer's name. A fixed seed: a run that passed here passes
  # again on the same code, so a finding is a fault of the change, not of
  # the draw.
  local prefix="$findings/$name-"
  local before
  before=$(ls -1 "$findings" | grep -c "^$name-" || true)
  if ! (cd "$scratch" && "$binary" -seed=1 -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=512 \
          -artifact_prefix="$prefix" -print_final_stats=1 "${dirs[@]}") > "$scratch/$name.log" 2>&1; then
    echo "$before" > "$scratch/$name.failed"
  fi
  touch "$scratch/$name.ended"
}

for name in "${targets[@]}"; do
  [ -x "$build/fuzz/$name" ] || { echo "fuzz: $name was not built" >&2; exit 1; }
done
# The fuzzers run side by side, as many at a time as the build used jobs:
# each still gets its full time, and a two-core machine runs them in half
# the wall time it took one after another. Each one's lines are printed
# when the last of them has ended, in the order they were named.
echo "fuzz: ${#targets[@]} fuzzers, ${SECONDS_EACH}s each, $JOBS at a time"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait || true

failed=0
for name in "${targets[@]}"; do
  if [ ! -f "$scratch/$name.ended" ]; then
    failed=$((failed + 1))
    echo "fuzz: $name did not run to its end" >&2
    continue
  fi
  if [ -f "$scratch/$name.failed" ]; then
    failed=$((failed + 1))
    cat "$scratch/$name.log" >&2
    echo "fuzz: $name failed" >&2
    before=$(cat "$scratch/$name.failed")
    after=$(ls -1 "$findings" | grep -c "^$name-" || true)
    if [ "$after" -gt "$before" ]; then
      ls -1t "$findings" | grep "^$name-" | head -n $((after - before)) | while read -r file; do
        echo "fuzz: the input is kept in $findings/$file (replay: $build/fuzz/$name $findings/$file)" >&2
      done
    else
      echo "fuzz: $name left no input in $findings" >&2
    fi
    continue
  fi
  echo -n "fuzz: $name: "
  grep -E "^stat::(number_of_executed_units|new_units_added)" "$scratch/$name.log" | tr '\n' ' ' || true
  echo
done
[ "$failed" -eq 0 ] || { echo "fuzz: $failed of ${#targets[@]} fuzzers failed" >&2; exit 1; }
echo "fuzz: ${#targets[@]} fuzzers ran"
