#!/usr/bin/env bash
# Exports the demo song as MP3 320 at "Tišeji −16" in the real program as a user would, on a
# virtual display with openbox and a JACK dummy server of its own, and measures the file with
# independent tools: ffmpeg's ebur128 (loudness, sample and true peak) and mpg123's decode
# measured by sox (sample peak). The result card's figures are in the last screenshot; they must
# agree with these within 0.1 dB.
#
#   tools/mp3-export-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [hits]
#
# With "hits" the song is one clip of quiet noise with square-wave hits instead: its peaks hold
# the gain back and the encoder overshoots them, so the export encodes again with less gain.
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, ffmpeg, mpg123, sox and ImageMagick's import. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

song="$work/Demo/Demo.brenvo"
if [ "${4:-}" = hits ]; then
    sox -n -r 48000 -c 2 "$work/base.wav" synth 8 pinknoise vol 0.03
    sox -n -r 48000 -c 2 "$work/hit.wav" synth 0.00667 square 150 vol 0.6
    sox "$work/hit.wav" "$work/hits.wav" pad 0.25 0.24333 repeat 15
    sox -m -v 1 "$work/base.wav" -v 1 "$work/hits.wav" "$work/clip.wav" trim 0 8
    mkdir -p "$work/Demo"
    "$build/bench/brenvo-dsp" eq-song "$work/clip.wav" "$song" >/dev/null
else
    (cd "$work" && "$build/bench/brenvo-dsp" demo-song Demo/Demo.brenvo >/dev/null)
fi
target="$work/demo.mp3"

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
# Points of the export card at 1600 x 860: the row "MP3 320", the chip "Tišeji −16", "Exportovat…".
mp3_x=800 mp3_y=381 quiet_x=1013 quiet_y=554 export_x=998 export_y=620

start_brenvo "$song"
xdotool mousemove --sync $((origin_x + 300)) $((origin_y - 12)); xdotool click 1; sleep 0.5
xdotool key ctrl+e; sleep 1
click $mp3_x $mp3_y
click $quiet_x $quiet_y
shot 01-export-dialog
click $export_x $export_y
choose 'Kam uložit hotovou hudbu' 02-chooser "$target"
wait_until 180 test -s "$target" || echo "no export at $target"
sleep 2
shot 03-export-done

ffmpeg -hide_banner -nostats -i "$target" -af ebur128=peak=sample+true -f null - 2>&1 | sed -n '/Summary:/,$p' | sed 's/^/ffmpeg: /'
mpg123 -q -w "$work/decoded.wav" "$target"
echo "mpg123 + sox: $(sox "$work/decoded.wav" -n stats 2>&1 | grep 'Pk lev dB')"
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
