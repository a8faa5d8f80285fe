#!/usr/bin/env bash
# Sets up the machine if needed, builds the Windows program (Release, as players get it) and the
# sample data, and runs the sample game under Wine: on the current display, or on a private Xvfb
# when there is none.
#   tools/run.sh [FOLDER]   FOLDER receives Data_full_Win32/ and the log (default BUILD/sample);
#                           a relative FOLDER is taken from where the command is run.
# QUALTRO_BUILD_DIR chooses the Windows build folder (default build/windows-release in the repository).
# Each step prints one line; its whole output goes to a log of this run, shown when it fails.
set -uo pipefail
here="$PWD"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
logs="$(mktemp -d "${TMPDIR:-/tmp}/qualtro-run.XXXXXX")" || { echo "no folder for the logs"; exit 1; }

step() { # step TEXT LOG COMMAND...
  local text=$1 log=$2
  shift 2
  printf '%s... ' "$text"
  if "$@" >"$log" 2>&1; then
    echo "done"
  else
    echo "failed"
    tail -n 40 "$log"
    echo "(whole log: $log)"
    exit 1
  fi
}

jobs="${QUALTRO_JOBS:-$(nproc)}"
build="${QUALTRO_BUILD_DIR:-build/windows-release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
folder="${1:-$build/sample}"
case "$folder" in /*) ;; *) folder="$here/$folder" ;; esac
exe="$build/HiddenObjects/src.v3/HiddenObjects.exe"
tool="$build/tools/make_sample_data.exe"

build_game() {
  cmake --preset windows-release -B "$build" && cmake --build "$build" -j "$jobs" --target HiddenObjects make_sample_data &&
    [ -f "$exe" ] && [ -f "$tool" ]
}

step "Setting up the machine (packages and the Windows libraries)" "$logs/setup.log" bash tools/setup.sh
step "Building HiddenObjects.exe and the sample data tool in $build" "$logs/build.log" build_game
mkdir -p "$folder" && folder="$(cd "$folder" && pwd)" || { echo "cannot make the folder $folder"; exit 1; }
# The data folder is Data_full_Win32\ in the program's working directory.
step "Writing the sample data to $folder/Data_full_Win32" "$logs/sample-data.log" "$build/wine-run" "$tool" "$folder"

# With a display and a sound device the game is heard; otherwise Wine's sound goes nowhere.
if [ -n "${DISPLAY:-}" ]; then
  pulse="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native"
  if [ -n "${PULSE_SERVER:-}" ] || [ -S "$pulse" ] || ls /dev/snd/pcm* >/dev/null 2>&1; then
    export QUALTRO_WINE_SOUND=1
  else
    echo "No sound device: the game runs silent."
  fi
else
  echo "No display: the game runs on a private Xvfb, silent (Ctrl+C ends it)."
fi
echo "Log: $folder/HiddenObjects.log"
echo "Options and profile: $build/wineprefix/drive_c/users/$(id -un)/AppData/Roaming/Zoveze Raravud HiddenObjects/"
echo "Starting the game..."
cd "$folder" && exec "$build/wine-run" "$exe"
