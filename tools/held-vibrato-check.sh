#!/usr/bin/env bash
# Tries note detection on held notes with a slow, wide vibrato as a user would, and leaves
# screenshots and listings:
#   - brenvo-dsp notes --notes on a 2 s note sung with 4 Hz +-0.8 semitone, 3.5 Hz +-0.5 semitone
#     and 3.8 Hz +-0.8 semitone vibratos, each found note listed beside the one sung;
#   - the program on a virtual display with openbox and a JACK dummy server of its own: a new
#     song, the 4 Hz note imported by "Soubor" > "Importovat zvukový soubor…", its clip opened in
#     the note editor ("Upravit tóny zpěvu (Zelvo Tune)…"), whose status line counts its notes.
#
#   tools/held-vibrato-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

for vibrato in 80@4 50@3.5 80@3.8; do
    name="held-$vibrato"
    (cd "$work" && "$build/bench/brenvo-dsp" sing-run "$name.wav" 2 64 --vibrato="$vibrato" >"$name-sung.txt" 2>/dev/null)
    "$build/bench/brenvo-dsp" notes "$work/$name.wav" --notes 2>/dev/null | grep -E '^[0-9]' >"$work/$name-found.txt" || true
    {
        echo "2 s at 64 with a vibrato of +-${vibrato%@*} ct at ${vibrato#*@} Hz: sung $(cat "$work/$name-sung.txt")"
        echo "  found $(wc -l <"$work/$name-found.txt") note(s):"
        sed 's/^/    /' "$work/$name-found.txt"
    } | tee -a "$out/notes.txt"
done
cp "$work/held-80@4.wav" "$out/held-4hz.wav"

open_in_note_editor "$work/held-80@4.wav"
echo "screenshots in $out"
