#!/usr/bin/env bash
# Tries note detection as a new user would on a phrase of the benchmarks' second singer, sung on
# syllables in a small room (its own feedback-delay room, "room2"): C4 on "a", "la", "ma", D4 on
# "na", E4 on "la", a trill D4/E4 of eight notes at 8 a second, D4 held; and leaves screenshots
# and listings:
#   - brenvo-dsp sing2-phrase sings it (VOICE, tenor, and SEED, 8, may change it); brenvo-dsp
#     notes --notes lists the notes found beside the sung;
#   - the program on a virtual display with openbox and a JACK dummy server of its own: a new
#     song, the take imported and opened in the note editor, the key set to C major by the
#     menu "Stupnice" ("Stupnice" > "Major"), "Usadit všechny tóny na stupnici" chosen there
#     and "Použít na klip" pressed; aubiopitch measures every sung note in the take and in the
#     file the clip then plays, beside its nearest note of C major.
#
#   tools/sung-phrase-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, aubio's tools and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

trill=""
for _ in 1 2 3 4; do trill="$trill 62:0.125 64:0.125"; done
# shellcheck disable=SC2086
(cd "$work" && "$build/bench/brenvo-dsp" sing2-phrase "${VOICE:-tenor}" "${SEED:-8}" room2 phrase.wav sung.txt \
    60:0.5 60:0.3:l 60:0.3:m 62:0.4:n 64:0.5:l $trill 62:0.8 | tee "$out/voice.txt")
"$build/bench/brenvo-dsp" notes "$work/phrase.wav" --notes 2>/dev/null | grep -E '^[0-9]' >"$work/found.txt" || true
{
    echo "sung $(wc -l <"$work/sung.txt") notes (start, end, MIDI) in a small room:"
    sed 's/^/    /' "$work/sung.txt"
    echo "found $(wc -l <"$work/found.txt") note(s) (start, end, sung pitch):"
    sed 's/^/    /' "$work/found.txt"
} | tee "$out/notes.txt"
cp "$work/phrase.wav" "$out/phrase.wav"

open_in_note_editor "$work/phrase.wav"

map_note_editor

snap_to_major_and_measure "$work/phrase.wav" "$work/sung.txt"
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
