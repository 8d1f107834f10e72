#!/usr/bin/env bash
# Touch-records automation in the real program as a user would, on a virtual display with openbox
# and a JACK dummy server of its own, and leaves screenshots to look at: in the demo song (whose
# bass track plays solo) recording is switched on with A, the song plays, the bass's saturation
# "Hlasitost" knob is dragged down to silence and held, playback stops. The recorded lane is shown,
# the song plays again from the start and the master's momentary loudness is read from the screen
# early and late; then the saved song is rendered offline beside a fresh demo song and their
# levels per second compared with sox.
#
#   tools/automation-record-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, sox and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

(cd "$work" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)
mkdir -p "$work/fresh"
(cd "$work/fresh" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)

start_brenvo "$work/Demo/Demo.brenvo"
shot() { sleep "${2:-0.5}"; import -window root "$out/$1.png"; }
click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
# Places in the 1600 x 860 design: the bass's header row and its first card's "Hlasitost" knob.
bass_x=91 bass_y=239 knob_x=151 knob_y=669

click $bass_x $bass_y
shot 01-bass-selected
xdotool key Home; sleep 0.3
xdotool key a; sleep 0.3
xdotool key space; sleep 1.5
xdotool mousemove --sync "$(sx $knob_x)" "$(sy $knob_y)"; sleep 0.2; xdotool mousedown 1
for i in $(seq 1 15); do xdotool mousemove --sync "$(sx $knob_x)" "$(sy $((knob_y + i * 10)))"; sleep 0.05; done
sleep 2.5; xdotool mouseup 1; sleep 1
shot 02-recording
xdotool key space; sleep 0.4
xdotool key a; sleep 0.3
shot 03-lane-recorded

xdotool key Home; sleep 0.3
xdotool key space; sleep 2.3
shot 04-playing-early 0
sleep 3.5
shot 05-playing-late 0
xdotool key space; sleep 0.3
xdotool key ctrl+s; sleep 2
kill "$app" 2>/dev/null || true

level() { sox "$1" -n trim "$2" 0.5 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'; }
"$build/bench/brenvo-dsp" render "$work/Demo/Demo.brenvo" "$work/recorded.wav" >/dev/null 2>&1
"$build/bench/brenvo-dsp" render "$work/fresh/Demo/Demo.brenvo" "$work/fresh.wav" >/dev/null 2>&1
for s in 2 3 4 6 8; do
    echo "at $s s: fresh $(level "$work/fresh.wav" $s) dB, recorded $(level "$work/recorded.wav" $s) dB"
done
echo "screenshots in $out"
