#!/usr/bin/env bash
# Sets up the machine if needed, then builds and runs every test of both builds:
# the native build (ASan + UBSan), the Windows build under Wine, and each fuzzer
# for a bounded time (QUALTRO_FUZZ_SECONDS, default 15).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Each set-up writes a log of its own: runs at the same time never share one.
setuplog="$(mktemp "${TMPDIR:-/tmp}/qualtro-setup.log.XXXXXX")" || exit 1
bash tools/setup.sh >"$setuplog" 2>&1 || { cat "$setuplog"; echo "setup failed (log: $setuplog)"; exit 1; }
jobs="${QUALTRO_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qualtro-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
passed=0; failed=0; status=0

tally() { # tally <ctest log>
  local line p f total
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then status=1; return; fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - f)); failed=$((failed + f))
}

echo "== native build (g++, ASan + UBSan)"
cmake --preset native -DQUALTRO_WERROR=ON >/dev/null && cmake --build --preset native -j "$jobs" || { echo "native build failed"; exit 1; }
ctest --preset native -j "$jobs" 2>&1 | tee build/native/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
tally build/native/ctest.log

echo "== windows build (mingw-w64, tests under Wine)"
cmake --preset windows -DQUALTRO_WERROR=ON >/dev/null && cmake --build --preset windows -j "$jobs" || { echo "windows build failed"; exit 1; }
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  # One display for the whole run; Xvfb picks a free number itself.
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do [ -s "$numfile" ] && break; sleep 0.05; done
  [ -s "$numfile" ] && export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
  rm -f "$numfile"
fi
# Create the Wine prefix once before the tests start in parallel.
build/windows/wine-run cmd /c exit >/dev/null 2>&1 || true
ctest --preset windows -j "$jobs" 2>&1 | tee build/windows/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
tally build/windows/ctest.log
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null

echo "== fuzzers"
if bash tools/fuzz.sh "${QUALTRO_FUZZ_SECONDS:-15}"; then :; else status=1; fi

echo "tests: $passed passed, $failed failed"
exit $status
