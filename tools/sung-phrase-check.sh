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

# "Stupnice" > "Major": from the end of the menu, Up reaches its last item ("Usadit všechny tóny
# na stupnici"), then, past the disabled "Usadit vybrané…", the submenu "Stupnice".
eclick 671 71
shot 06-scale-menu 0.3
xdotool key Up; sleep 0.2; xdotool key Up; sleep 0.2; xdotool key Right; sleep 0.4
shot 07-scale-submenu 0.2
xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.6
eclick 671 71
xdotool key Up; sleep 0.3
shot 08-snap-item 0.2
xdotool key Return; sleep 1
shot 09-snapped
# "Použít na klip".
eclick 1357 23
sleep 4
shot 10-applied
applied="$(find "$HOME" -name '*_zelvo*.wav' | head -1)"
echo "applied file: ${applied:-none}"
if [ -n "$applied" ]; then
    cp "$applied" "$out/applied.wav"
    aubiopitch -i "$work/phrase.wav" -p yin -u midi -B 2048 -H 256 >"$work/before.txt"
    aubiopitch -i "$applied" -p yin -u midi -B 2048 -H 256 >"$work/after.txt"
    python3 - "$work/sung.txt" "$work/before.txt" "$work/after.txt" <<'PY' | tee "$out/snapped.txt"
import statistics, sys
notes = [[float(v) for v in l.split()] for l in open(sys.argv[1]) if l.strip()]
def heard(path):
    frames = [[float(v) for v in l.split()[:2]] for l in open(path) if l.strip()]
    out = []
    for s, e, _ in notes:
        values = [m for t, m in frames if m > 1 and s + 0.3 * (e - s) < t < e - 0.3 * (e - s)]
        out.append(statistics.median(values) if values else None)
    return out
before, after = heard(sys.argv[2]), heard(sys.argv[3])
worse = 0
for i, (s, e, midi) in enumerate(notes):
    scale = round(midi)
    if before[i] is None or after[i] is None:
        print(f"note {i + 1:2d}: not measured")
        continue
    made_worse = abs(after[i] - scale) > abs(before[i] - scale) + 0.1
    worse += made_worse
    print(f"note {i + 1:2d} at {s:5.2f} s: sung {midi:.2f}, heard {before[i]:.2f} before, {after[i]:.2f} after "
          f"({(after[i] - scale) * 100:+.0f} ct from {scale}){'  WORSE' if made_worse else ''}")
print(f"{worse} of {len(notes)} notes made worse")
PY
fi
kill "$app" 2>/dev/null || true
echo "screenshots in $out"
