#!/usr/bin/env bash
# Sets up the machine if needed, builds the Windows program and the sample data, and runs the
# sample game under Wine: on the current display, or on a private Xvfb when there is none.
#   tools/run.sh [FOLDER]   FOLDER receives Data_full_Win32/ and the log (default build/windows/sample)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash tools/setup.sh >"${TMPDIR:-/tmp}/qualtro-setup.log" 2>&1 || { cat "${TMPDIR:-/tmp}/qualtro-setup.log"; echo "setup failed"; exit 1; }
jobs="${QUALTRO_JOBS:-$(nproc)}"
cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" --target HiddenObjects make_sample_data || exit 1
exe="build/windows/HiddenObjects/src.v3/HiddenObjects.exe"
tool="build/windows/tools/make_sample_data.exe"
[ -f "$exe" ] && [ -f "$tool" ] || { echo "the game program or the sample data tool was not built"; exit 1; }
folder="${1:-build/windows/sample}"
mkdir -p "$folder"
# The data folder is Data_full_Win32\ in the program's working directory.
build/windows/wine-run "$tool" "$folder" >/dev/null || { echo "the sample data could not be written"; exit 1; }
cd "$folder" && exec "$root/build/windows/wine-run" "$root/$exe"
