#!/usr/bin/env bash
# bench.sh [native|windows] [FILTER]: runs every benchmark program of a Release build, so the numbers
# mean something: native (default) from the preset "bench" in build/bench, windows from the preset
# "windows-bench" in build/windows-bench under Wine (optimised as the shipped program is, unlike the
# test build); FILTER is passed on as --benchmark_filter. bench.sh wine [FILTER] runs bench_brix of
# both builds in turn, three times each (QUALTRO_BENCH_RUNS), and prints each program's BrixScript
# time natively and under Wine over Lua's native time (tools/bench_ratio.py).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
which="${1:-native}"
filter=()
[ $# -ge 2 ] && filter=(--benchmark_filter="$2")
jobs="${QUALTRO_JOBS:-$(nproc)}"
build_native() { cmake --preset bench >/dev/null && cmake --build --preset bench -j "$jobs" >/dev/null; }
build_windows() { cmake --preset windows-bench >/dev/null && cmake --build --preset windows-bench -j "$jobs" >/dev/null; }
if [ "$which" = wine ]; then
  build_native && build_windows || exit 1
  out="$(mktemp -d "${TMPDIR:-/tmp}/qualtro-bench.XXXXXX")" || exit 1
  args=(--benchmark_repetitions=3 --benchmark_format=json "${filter[@]}")
  native=() wine=()
  for run in $(seq "${QUALTRO_BENCH_RUNS:-3}"); do
    native+=("$out/native-$run.json") wine+=("$out/wine-$run.json")
    build/bench/tests/bench/bench_brix "${args[@]}" >"$out/native-$run.json" &&
      build/windows-bench/wine-run build/windows-bench/tests/bench/bench_brix.exe "${args[@]}" >"$out/wine-$run.json" ||
      { echo "bench_brix failed (outputs: $out)"; exit 1; }
  done
  python3 tools/bench_ratio.py "${native[@]}" -- "${wine[@]}"
  status=$?
  echo "(outputs: $out)"
  exit $status
elif [ "$which" = windows ]; then
  build_windows || exit 1
  for b in $(find build/windows-bench -type f -name 'bench_*.exe' | sort); do build/windows-bench/wine-run "$b" "${filter[@]}"; done
else
  build_native || exit 1
  for b in $(find build/bench -type f -name 'bench_*' -perm -u+x | sort); do "$b" "${filter[@]}"; done
fi
