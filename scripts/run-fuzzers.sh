#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a fixed time each, as many at once as there are cores,
# starting from its seed corpus in fuzz/corpus/<target>/ (only read). What the search finds stays in
# <build>/fuzz-work/: new inputs in corpus/<target>/, a failing input as artifacts/<target>-crash-... .
# Usage: run-fuzzers.sh BUILD_DIR SECONDS_EACH [TARGET...]
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-20}
shift $(( $# > 2 ? 2 : $# ))
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build_dir/fuzz-work"
mkdir -p "$work/artifacts"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for seeds in "$root"/fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
  done
fi

# Runs one target, its output in $work/<target>.log; its exit status in $work/<target>.status.
fuzz_one() {
  local target=$1 status=0
  # One process, no forks: the timings stay those of one core. -rss_limit_mb and -timeout make a
  # memory blow-up or a hang a finding too.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/fuzz/$target" "$work/corpus/$target" "$root/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$target-" > "$work/$target.log" 2>&1 || status=$?
  echo "$status" > "$work/$target.status"
}

# As many targets at once as there are cores, each on one.
failed=()
started=()
for target in "${targets[@]}"; do
  if [[ ! -x "$build_dir/fuzz/$target" ]]; then
    echo "== $target: not built in $build_dir/fuzz" >&2
    failed+=("$target")
    continue
  fi
  mkdir -p "$work/corpus/$target"
  rm -f "$work/$target.status"
  while (( $(jobs -rp | wc -l) >= $(nproc) )); do
    wait -n || true
  done
  fuzz_one "$target" &
  started+=("$target")
done
wait

for target in "${started[@]}"; do
  echo "== $target (${seconds} s)"
  if [[ "$(cat "$work/$target.status" 2>/dev/null)" != 0 ]]; then
    tail -n 60 "$work/$target.log" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" | tr '\n' ' '
  echo
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $work/artifacts/)" >&2
  exit 1
fi
echo "Every fuzz target ran ${seconds} s without a finding."
