#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARGS...]
# Runs a Windows program under Wine with a private prefix and HOME, silent ALSA output,
# and an Xvfb display of its own when none is set. Exit status is the program's.
# QUALTRO_WINE_SOUND=1 (the run command, on a display with a sound device) keeps the machine's
# sound: the private HOME then has no silent ALSA set-up, only the user's own if there is one.
set -u
prefix="${QUALTRO_WINE_PREFIX:-$PWD/wineprefix}"
export WINEPREFIX="$prefix"
if [ "${QUALTRO_WINE_SOUND:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  mkdir -p "$prefix.sound-home"
  if [ -f "$HOME/.asoundrc" ]; then
    ln -sfn "$HOME/.asoundrc" "$prefix.sound-home/.asoundrc"
  else
    rm -f "$prefix.sound-home/.asoundrc"
  fi
  # A PulseAudio server asks for the user's cookie, looked up in HOME.
  if [ -z "${PULSE_COOKIE:-}" ] && [ -f "$HOME/.config/pulse/cookie" ]; then
    export PULSE_COOKIE="$HOME/.config/pulse/cookie"
  fi
  export HOME="$prefix.sound-home"
else
  mkdir -p "$prefix.home"
  export HOME="$prefix.home"
  [ -f "$HOME/.asoundrc" ] || printf 'pcm.!default {\n  type null\n}\nctl.!default {\n  type hw\n  card 0\n}\n' > "$HOME/.asoundrc"
fi
export WINEDEBUG="${QUALTRO_WINEDEBUG:--all}"
# No debugger: a program that crashes ends at once with its fault in the output, rather than
# waiting in winedbg and leaving a test run hanging.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
unset WINELOADERNOEXEC
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself (-displayfd), so parallel runs never share one.
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$numfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -s "$numfile" ]; then
    export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
  else
    echo "wine-run: Xvfb did not start" >&2
  fi
  rm -f "$numfile"
fi

# The first run creates the prefix; concurrent test runs wait for it.
if [ ! -f "$prefix/.qualtro-ready" ]; then
  (
    flock 9
    if [ ! -f "$prefix/.qualtro-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.qualtro-ready"
    fi
  ) 9>"$prefix.lock"
fi

wine "$@"
status=$?
exit $status
