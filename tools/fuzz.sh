#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets (clang) and runs each one for SECONDS
# (default 15) from the seed corpus the build wrote with the fixture writers. Fails on any crash,
# leak or hang. Up to QUALTRO_JOBS (default: the cores) run at once.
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
# Fuzzers run side by side, as many at once as there are jobs; their results print in name order.
run_one() { # run_one FUZZER: runs it and leaves "ok" or "FAILED" in its .result file
  local f="$1" name; name=$(basename "$1")
  mkdir -p "$corpus/$name" "$build/artifacts/$name"
  if "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$build/artifacts/$name/" "$corpus/$name" >"$build/$name.log" 2>&1; then
    echo ok >"$build/$name.result"
  else
    echo FAILED >"$build/$name.result"
  fi
}
fuzzers=$(find "$build" -type f -name 'fuzz_*' -perm -u+x | sort)
running=0
for f in $fuzzers; do
  rm -f "$build/$(basename "$f").result"
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  run_one "$f" & running=$((running + 1))
done
wait
status=0; n=0
for f in $fuzzers; do
  name=$(basename "$f"); n=$((n + 1))
  if [ "$(cat "$build/$name.result" 2>/dev/null)" = ok ]; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED ($build/$name.log)"; tail -n 30 "$build/$name.log"; status=1
  fi
done
echo "fuzz: $n targets run"
exit $status
