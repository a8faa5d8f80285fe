#!/usr/bin/env bash
# Sets up the machine if needed, builds the Windows program and the sample data,
# and runs the sample game under Wine (on the current display, or a private Xvfb).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh >"${TMPDIR:-/tmp}/qualtro-setup.log" 2>&1 || { cat "${TMPDIR:-/tmp}/qualtro-setup.log"; echo "setup failed"; exit 1; }
jobs="${QUALTRO_JOBS:-$(nproc)}"
cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" || exit 1
exe=$(find build/windows -name 'HiddenObjects.exe' | head -n 1)
if [ -z "$exe" ]; then
  echo "The game program is not built yet. Today this builds the libraries and runs the Windows"
  echo "test programs under Wine:"
  cd build/windows && ctest --output-on-failure -j "$jobs"
  exit $?
fi
data="${1:-build/windows/sample}"
[ -x build/windows/tools/make_sample_data.exe ] && build/windows/wine-run build/windows/tools/make_sample_data.exe "$data" >/dev/null
cd "$data/.." && exec "$root/build/windows/wine-run" "$root/$exe"
