#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, -DFUZZ=ON, into BUILD_DIR, default build-fuzz/)
# and runs each from its seeds: `--seconds N` for N seconds each (CI runs 30), `--runs N` for
# N inputs each; then prints what each did (inputs, inputs per second, edges covered, time).
# Names after the option pick targets (fuzz_engine or engine); default: all. A crash, hang or
# failed check fails the run: its input is kept in BUILD_DIR/fuzz-findings/ and the log shown.
# What the fuzzer adds to a corpus goes to a temporary folder; the seeds in the tree stay.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: fuzz.sh --seconds N | --runs N [TARGET...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
case $2 in ''|*[!0-9]*|0) usage ;; esac
case $1 in
  --seconds) limit=(-max_total_time="$2") ;;
  --runs) limit=(-runs="$2") ;;
  *) usage ;;
esac
shift 2
targets=()
for t in "$@"; do targets+=("${t#fuzz_}"); done
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
for t in "${targets[@]}"; do
  [ -d "$root/fuzz/corpus/$t" ] || { echo "fuzz.sh: no target fuzz_$t (no fuzz/corpus/$t/)" >&2; exit 2; }
done

build=${BUILD_DIR:-$root/build-fuzz}
CC=${CC:-clang} CXX=${CXX:-clang++} BUILD_DIR="$build" "$root/scripts/build.sh" -DFUZZ=ON
findings="$build/fuzz-findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
rows=()
for t in "${targets[@]}"; do
  mkdir "$work/$t"
  log="$work/$t.log"
  start=$(date +%s.%N)
  # -timeout: one input that runs 10 s is a hang; the engine's inputs run in virtual time.
  if ! "$build/fuzz/fuzz_$t" "${limit[@]}" -timeout=10 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$findings/$t-" "$work/$t" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz.sh: fuzz_$t failed; its input is in $findings/:" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
  end=$(date +%s.%N)
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  rows+=("$(printf '%-18s %12s %10s %8s %9s %7s %9.1f' "fuzz_$t" "${inputs:-?}" "${speed:-?}" "${cov:-?}" \
    "${ft:-?}" "${corpus:-?}" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")")
done
printf '%-18s %12s %10s %8s %9s %7s %9s\n' target inputs inputs/s edges features corpus seconds
printf '%s\n' "${rows[@]}"
exit "$failed"
