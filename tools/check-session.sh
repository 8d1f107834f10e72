# Sourced by the tools/*-check.sh scripts: a fresh home, a virtual display with openbox and a JACK
# dummy server of their own, all gone when the script exits. Expects $number (the display) to be
# set; leaves $work (a temporary folder holding the home) and $pids (to add the script's own).
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=":$number" HOME="$work/home" JACK_DEFAULT_SERVER="${JACK_DEFAULT_SERVER:-brenvo-check-$$}" JACK_NO_AUDIO_RESERVATION=1
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR XDG_CACHE_HOME
mkdir -p "$HOME"
Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
jackd --no-realtime -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
pids+=($!)
