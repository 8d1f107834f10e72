#!/usr/bin/env bash
# Tunes the master of the demo song to a reference as a user would, in the real program on a
# virtual display with openbox and a JACK dummy server of its own: plays the song, loads a
# brighter reference through the reference menu, chooses "Doladit master podle reference" three
# times, exports the song, saves it, quits, opens it again and exports it again. The two exports
# must hold the same samples (a null test by sox); prints how far the song as the preset alone
# has it lies from them, and leaves screenshots.
#
#   tools/master-tuning-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, sox, jq and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

song="$work/Demo/Demo.brenvo"
(cd "$work" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)
"$build/bench/brenvo-dsp" render "$song" "$work/demo.wav" >/dev/null
sox "$work/demo.wav" "$work/bright.wav" bass -15 treble +15 vol -12dB

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.8; }
# Points of the window's 1600 x 860 design: the master panel's reference button, the message
# card's "Rozumím" and the export dialog's "Exportovat…".
reference_x=1441 reference_y=543 understood_x=974 understood_y=480 export_x=998 export_y=620
reference_menu() { # reference_menu N: the Nth item of the reference button's menu
    click $reference_x $reference_y
    for _ in $(seq "$1"); do xdotool key Down; sleep 0.15; done
    xdotool key Return; sleep 0.8
}
export_song() { # export_song FILE SHOT
    xdotool key ctrl+e; sleep 1
    shot "$2-dialog"
    click $export_x $export_y
    choose 'Kam uložit hotovou hudbu' "$2-chooser" "$1"
    wait_until 120 test -s "$1" || echo "no export at $1"
    sleep 2
    shot "$2-done"
    xdotool key Escape; sleep 0.5
}
# RMS amplitude of a file, or of the difference of two, as sox measures it.
rms() { sox "$@" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
rms_difference() { rms -m -v 1 "$1" -v -1 "$2"; }
same_samples() { [ "$(sox "$1" -t raw - | md5sum)" = "$(sox "$2" -t raw - | md5sum)" ]; }
db() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == 0) print "-inf"; else printf "%.1f", 20 * log(a / b) / log(10) }'; }

start_brenvo "$song"
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
xdotool key space; sleep 12; xdotool key space; sleep 0.5
shot 01-played

reference_menu 1
choose 'Referenční skladba' 02-reference-chooser "$work/bright.wav"
sleep 2
for n in 1 2 3; do
    reference_menu 3
    shot "03-tuned-$n"
    click $understood_x $understood_y
done

export_song "$work/tuned.wav" 04-export-tuned
xdotool key ctrl+s; sleep 2
shot 05-saved
echo "stored with the song: $(jq -c '{masterPreset, masterEq}' "$song")"
check "the song stores its tuned EQ" test "$(jq -c '.masterEq | length' "$song")" = 3
kill "$app"; wait "$app" 2>/dev/null || true

start_brenvo "$song"
shot 06-reopened
export_song "$work/reopened.wav" 07-export-reopened

# The song as a program that drops the tuning opens it: the preset's own EQ.
jq 'del(.masterEq)' "$song" >"$work/Demo/Untuned.brenvo"
"$build/bench/brenvo-dsp" render "$work/Demo/Untuned.brenvo" "$work/untuned.wav" >/dev/null
"$build/bench/brenvo-dsp" render "$song" "$work/rendered.wav" >/dev/null

level="$(rms "$work/tuned.wav")"
same="$(rms_difference "$work/tuned.wav" "$work/reopened.wav")"
echo "export after tuning: RMS $level"
echo "reopened export minus it: RMS $same ($(db "$same" "$level") dB)"
echo "brenvo-dsp render of the saved song minus it: RMS $(rms_difference "$work/tuned.wav" "$work/rendered.wav")"
untuned="$(rms_difference "$work/tuned.wav" "$work/untuned.wav")"
echo "the song without its stored tuning minus it: RMS $untuned ($(db "$untuned" "$level") dB)"
check "the reopened song exports what the tuned song exported" same_samples "$work/tuned.wav" "$work/reopened.wav"
check "the tuning is audible" awk -v d="$untuned" -v l="$level" 'BEGIN { exit !(d > l / 1000) }'
kill "$app" 2>/dev/null || true
echo "screenshots in $out; $failures failed"
[ "$failures" = 0 ]
