#!/usr/bin/env bash
# bench.sh [native|windows] [FILTER]: runs every benchmark program of a build (default native, the
# Release preset "bench" in build/bench, so the numbers mean something); FILTER is passed on as
# --benchmark_filter.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
which="${1:-native}"
filter=()
[ $# -ge 2 ] && filter=(--benchmark_filter="$2")
jobs="${QUALTRO_JOBS:-$(nproc)}"
if [ "$which" = windows ]; then
  cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" >/dev/null || exit 1
  for b in $(find build/windows -type f -name 'bench_*.exe' | sort); do build/windows/wine-run "$b" "${filter[@]}"; done
else
  cmake --preset bench >/dev/null && cmake --build --preset bench -j "$jobs" >/dev/null || exit 1
  for b in $(find build/bench -type f -name 'bench_*' -perm -u+x | sort); do "$b" "${filter[@]}"; done
fi
