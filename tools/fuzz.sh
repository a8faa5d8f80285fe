#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets (clang) and runs each one for SECONDS
# (default 15) from a seed corpus made by the fixture writers. Fails on any crash, leak or hang.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
secs="${1:-15}"
jobs="${QUALTRO_JOBS:-$(nproc)}"
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs" >/dev/null || { echo "fuzz build failed"; exit 1; }
corpus=build/fuzz/corpus
rm -rf "$corpus"; mkdir -p "$corpus"
[ -x build/fuzz/tools/make_fuzz_seeds ] && build/fuzz/tools/make_fuzz_seeds "$corpus" >/dev/null
status=0; n=0
for f in $(find build/fuzz -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$f"); n=$((n + 1))
  mkdir -p "$corpus/$name" "build/fuzz/artifacts/$name"
  if "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="build/fuzz/artifacts/$name/" "$corpus/$name" >"build/fuzz/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (build/fuzz/$name.log)"; tail -n 30 "build/fuzz/$name.log"; status=1
  fi
done
echo "fuzz: $n targets run"
exit $status
