#!/usr/bin/env bash
# Tries note detection on repeated and close notes, each sung anew with its own attack, as a user
# would, and leaves screenshots and listings:
#   - brenvo-dsp sing-take sings an alto (G4 G4 F4 E4 four times, the E4 27 to 47 ct sharp, each
#     note after a break of 36 to 64 ms where the level falls 12 to 40 dB), dry or, with ROOM
#     set (SECONDS@DB), in a room; brenvo-dsp notes --notes lists the notes found beside the sung;
#   - the program on a virtual display with openbox and a JACK dummy server of its own: a new
#     song, the take imported and opened in the note editor, the key set to C major by the
#     menu "Stupnice" ("Stupnice" > "Major"), "Usadit všechny tóny na stupnici" chosen there
#     and "Použít na klip" pressed; aubiopitch measures every sung note in the take and in the
#     file the clip then plays, beside its nearest note of C major.
#
#   tools/repeated-notes-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo and bench/brenvo-dsp. Needs Xvfb, openbox, jackd, xdotool,
# xwininfo, aubio's tools and ImageMagick. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

# Four bars of G4 G4 F4 E4, lengths, breaks and the E4's sharpness drawn once (awk's fixed seed).
notes="$(awk 'BEGIN {
    srand(71)
    for (bar = 0; bar < 4; ++bar)
        for (i = 0; i < 4; ++i) {
            midi = i < 2 ? 67 : i == 2 ? 65 : 64 + 0.27 + 0.2 * rand()
            vowel = bar % 2 == 0 ? "a" : "o"
            note = sprintf ("%.2f:%.3f:10@5.5:vowel=%s", midi, 0.25 + 0.15 * rand(), vowel)
            if (bar < 3 || i < 3)
                note = note sprintf (":break=%.3f@%.0f", 0.036 + 0.028 * rand(), 12 + 28 * rand())
            printf "%s ", note
        }
}')"
# shellcheck disable=SC2086
(cd "$work" && "$build/bench/brenvo-dsp" sing-take repeated.wav --formants=1.15 --tilt=0.8 ${ROOM:+--room=$ROOM} $notes >sung.txt 2>/dev/null)
"$build/bench/brenvo-dsp" notes "$work/repeated.wav" --notes 2>/dev/null | grep -E '^[0-9]' >"$work/found.txt" || true
{
    echo "sung $(wc -l <"$work/sung.txt") notes (start, end, MIDI)${ROOM:+ in a room of $ROOM}:"
    sed 's/^/    /' "$work/sung.txt"
    echo "found $(wc -l <"$work/found.txt") note(s) (start, end, sung pitch):"
    sed 's/^/    /' "$work/found.txt"
} | tee "$out/notes.txt"
cp "$work/repeated.wav" "$out/repeated.wav"

open_in_note_editor "$work/repeated.wav"

map_note_editor

snap_to_major_and_measure "$work/repeated.wav" "$work/sung.txt"
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
