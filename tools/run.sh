#!/usr/bin/env bash
# Sets up the machine if needed, builds the Windows program and the sample data, and runs the
# sample game under Wine: on the current display, or on a private Xvfb when there is none.
#   tools/run.sh [FOLDER]   FOLDER receives Data_full_Win32/ and the log (default BUILD/sample)
# QUALTRO_BUILD_DIR chooses the Windows build folder (default build/windows).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh >"${TMPDIR:-/tmp}/qualtro-setup.log" 2>&1 || { cat "${TMPDIR:-/tmp}/qualtro-setup.log"; echo "setup failed"; exit 1; }
jobs="${QUALTRO_JOBS:-$(nproc)}"
build="${QUALTRO_BUILD_DIR:-build/windows}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --preset windows -B "$build" >/dev/null && cmake --build "$build" -j "$jobs" --target HiddenObjects make_sample_data || exit 1
exe="$build/HiddenObjects/src.v3/HiddenObjects.exe"
tool="$build/tools/make_sample_data.exe"
[ -f "$exe" ] && [ -f "$tool" ] || { echo "the game program or the sample data tool was not built"; exit 1; }
folder="${1:-$build/sample}"
mkdir -p "$folder" && folder="$(cd "$folder" && pwd)"
# The data folder is Data_full_Win32\ in the program's working directory.
toollog="${TMPDIR:-/tmp}/qualtro-sample-data.log"
"$build/wine-run" "$tool" "$folder" >"$toollog" 2>&1 || { cat "$toollog"; echo "the sample data could not be written"; exit 1; }
[ -n "${DISPLAY:-}" ] || echo "No display: the game runs on a private Xvfb (Ctrl+C ends it)."
echo "Log: $folder/HiddenObjects.log"
cd "$folder" && exec "$build/wine-run" "$exe"
