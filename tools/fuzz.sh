#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets (clang) and runs each one for SECONDS
# (default 15) from the seed corpus the build wrote with the fixture writers. Fails on any crash,
# leak or hang.
# QUALTRO_FUZZ_BUILD picks another build folder (default build/fuzz).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
secs="${1:-15}"
jobs="${QUALTRO_JOBS:-$(nproc)}"
build="${QUALTRO_FUZZ_BUILD:-build/fuzz}"
cmake --preset fuzz -B "$build" -DQUALTRO_WERROR=ON >/dev/null && cmake --build "$build" -j "$jobs" >/dev/null || { echo "fuzz build failed"; exit 1; }
# The build wrote the seeds there (and writes them again whenever their writer changes).
corpus="$build/corpus"
[ -f "$corpus/.seeds_made" ] || { echo "fuzz seeds missing"; exit 1; }
status=0; n=0
for f in $(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$f"); n=$((n + 1))
  mkdir -p "$corpus/$name" "$build/artifacts/$name"
  if "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$build/artifacts/$name/" "$corpus/$name" >"$build/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED ($build/$name.log)"; tail -n 30 "$build/$name.log"; status=1
  fi
done
echo "fuzz: $n targets run"
exit $status
