#!/usr/bin/env bash
# Opens the pitch-correction editor in the real program as a user would, on a virtual display
# with openbox and a JACK dummy server of its own: a sung clip on two tracks whose corrections
# share group 1, and a MIDI track. The song plays, the editor of "Zpěv" opens and follows the
# voice, "Míra" is dragged down and "Tvrdý" chosen, "Mapa hlasu" opens, the orb is set to
# "Střední" and cropped twice; screenshots of each step are left to look at. With "noglx" the
# display has no GLX and the editor draws its orb in software.
#
#   tools/tune-editor-check.sh BUILD_DIR OUT_DIR SUNG_WAV [DISPLAY_NUMBER] [WIDTHxHEIGHT] [noglx]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo and ImageMagick's import and compare. Not run by ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/window-geometry.sh"

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
sung="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
number="${4:-$((600 + RANDOM % 300))}"
size="${5:-1600x900}"
glx="${6:-}"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/jack-server-name.sh"
[ -n "${JACK_DEFAULT_SERVER:-}" ] || take_jack_server_name || { echo "Six runs already use a JACK server here." >&2; exit 1; }
export DISPLAY=":$number" HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR XDG_CACHE_HOME
mkdir -p "$HOME"
extra=()
[ "$glx" = noglx ] && extra=(-extension GLX)
Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp "${extra[@]}" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
jackd --no-realtime -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
pids+=($!)

(cd "$work" && "$build/bench/brenvo-dsp" tune-song "$sung" Tune/Tune.brenvo >/dev/null)

"$build/src/app/Brenvo" "$work/Tune/Tune.brenvo" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 100); do xdotool search --name '^Brenvo$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 6

shot() { sleep "${2:-0.6}"; import -window root "$out/$1.png"; }
# A point of the editor's 1180 x 762 design space on the screen.
ex() { awk -v o="$wx" -v s="$es" -v x="$1" 'BEGIN { printf "%d", o + s * x + 0.5 }'; }
ey() { awk -v o="$wy" -v s="$es" -v y="$1" 'BEGIN { printf "%d", o + s * y + 0.5 }'; }
eclick() { xdotool mousemove --sync "$(ex "$1")" "$(ey "$2")"; sleep 0.2; xdotool click 1; sleep 0.5; }
edrag() {
    local x y i
    x="$(ex "$1")" y="$(ey "$2")"
    xdotool mousemove --sync "$x" "$y"; sleep 0.2; xdotool mousedown 1; sleep 0.2
    for i in $(seq 1 10); do xdotool mousemove --sync "$x" $((y + $3 * i / 10)); sleep 0.05; done
    xdotool mouseup 1; sleep 0.5
}
menu_pick() { local i; for i in $(seq "$1"); do xdotool key Down; sleep 0.12; done; xdotool key Return; sleep 0.7; }
editor_geometry() {
    named_window_geometry "$1"
    es="$(awk -v w="$ww" -v h="$wh" 'BEGIN { s = h / 762; if (w / 1180 < s) s = w / 1180; print s }')"
}
open_editor() {
    # The track's header row, then the card's "Otevřít" button (main component at 1600 x 882).
    xdotool mousemove --sync "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.6
    xdotool mousemove --sync "$3" "$4"; sleep 0.2; xdotool click 1; sleep 1.5
}

shot 01-song
# Positions measured in the main component at 1600 x 900; the editor's own are in its design
# space, read from its window.
xdotool key space
open_editor 82 213 205 629
shot 02-editor-following
editor_geometry 'Zelvo Tune'
edrag 900 174 100
shot 03-mira-down
eclick 276 732
shot 04-tvrdy
eclick 892 23
sleep 1.5
shot 05-voice-map
xdotool key Escape
sleep 0.5
# "Střední" orb quality, then the orb twice a moment apart: animated frames differ.
eclick 993 732
menu_pick 2
sleep 1.5
orb() {
    local x y w
    x="$(ex 553)" y="$(ey 112)" w="$(awk -v s="$es" 'BEGIN { printf "%d", 240 * s }')"
    import -window root -crop "${w}x${w}+${x}+${y}" +repage "$out/$1.png"
}
shot 06-orb-stredni
orb 07-orb-a
sleep 0.7
orb 07-orb-b
echo "orb pixels that changed in 0.7 s: $(compare -metric AE "$out/07-orb-a.png" "$out/07-orb-b.png" null: 2>&1 || true)"
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
