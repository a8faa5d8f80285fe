#!/usr/bin/env bash
# bench.sh [native|windows]: runs every benchmark program of a build (default native, built without
# sanitizers in build/bench so the numbers mean something).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
which="${1:-native}"
jobs="${QUALTRO_JOBS:-$(nproc)}"
if [ "$which" = windows ]; then
  cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" >/dev/null || exit 1
  for b in $(find build/windows -type f -name 'bench_*.exe' | sort); do build/windows/wine-run "$b"; done
else
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUALTRO_TESTS=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null && cmake --build build/bench -j "$jobs" >/dev/null || exit 1
  for b in $(find build/bench -type f -name 'bench_*' -perm -u+x | sort); do "$b"; done
fi
