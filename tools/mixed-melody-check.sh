#!/usr/bin/env bash
# Tries note detection on a melody mixing held notes with slow wide vibratos and fast legato
# notes without one, as a user would, and leaves screenshots and listings:
#   - brenvo-dsp notes --notes on the take (held 64 at +-80 ct 4 Hz, 62 60 62 at 0.2 s, held 65
#     at +-1 semitone 3.5 Hz, 64 62 at 0.15 s, held 60 at +-60 ct 5 Hz), each found note listed
#     beside the one sung;
#   - the program on a virtual display with openbox and a JACK dummy server of its own: a new
#     song, the take imported by "Soubor" > "Importovat zvukový soubor…", its clip opened in the
#     note editor ("Upravit tóny zpěvu (Zelvo Tune)…").
#
#   tools/mixed-melody-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

(cd "$work" && "$build/bench/brenvo-dsp" sing-take mixed.wav 64:1.6:80@4 62:0.2 60:0.2 62:0.2 65:1.6:100@3.5 64:0.15 62:0.15 \
    60:1.2:60@5 >sung.txt 2>/dev/null)
"$build/bench/brenvo-dsp" notes "$work/mixed.wav" --notes 2>/dev/null | grep -E '^[0-9]' >"$work/found.txt" || true
{
    echo "sung (start, end, MIDI):"
    sed 's/^/    /' "$work/sung.txt"
    echo "found $(wc -l <"$work/found.txt") note(s) (start, end, sung pitch):"
    sed 's/^/    /' "$work/found.txt"
} | tee "$out/notes.txt"
cp "$work/mixed.wav" "$out/mixed.wav"

open_in_note_editor "$work/mixed.wav"
echo "screenshots in $out"
